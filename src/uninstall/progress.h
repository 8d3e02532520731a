// The progress window of a long uninstall, from the Yes to the end of its work. Plain C++.
// The steps: each control's unregistration (up to its wait), each menu folder and each
// shortcut, then the listing of the installation's directory, then each of its files. Their
// number is known once the directory is listed; until then the bar stays empty.
#pragma once

#include <cstddef>
#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// How long an uninstall runs before its window shows. Half a second: one that ends sooner
// never flashes a window (about 2,400 files under Wine), and one that goes on shows it well
// within the two seconds after which a user looks for a sign of work.
constexpr unsigned kProgressDelayMs = 500;

// The window's texts for the uninstall of dir, named as the question names it.
ProgressTexts UninstallProgressTexts(const std::string& dir);

// Opens the window (never in a silent run, IsSilentRun) and closes it when it ends; the work steps
// the counters, which nobody reads without a window.
class UninstallProgress {
 public:
  UninstallProgress(Host& host, const RunState& state, const std::string& dir);
  ~UninstallProgress();
  UninstallProgress(const UninstallProgress&) = delete;
  UninstallProgress& operator=(const UninstallProgress&) = delete;
  // What the work steps; nullptr without a window.
  ProgressCounters* counters() { return open_ ? &counters_ : nullptr; }

 private:
  Host& host_;
  ProgressCounters counters_;
  bool open_ = false;
};

// A step of the work begins, named; nothing without a window.
inline void ProgressStep(ProgressCounters* progress, const std::string& name) {
  if (progress) progress->Step(name);
}
// The directory was listed, with files still to delete: that is a step, and the files are the
// rest of the work.
void ProgressListed(ProgressCounters* progress, std::size_t files);
// The work stops at name to wait for the user: the window shows it under the box.
inline void ProgressStopsAt(ProgressCounters* progress, const std::string& name) {
  if (progress) progress->GiveName(name);
}

}  // namespace axsetup
