// The in-memory host, screen and programs: a scripted user answers the boxes, and started
// programs run for their configured time on the host's clock. Modelled:
//   - a program starts only from an existing file, in an existing directory (the caller's
//     current one when it names none), which it records; it runs for its configured time on the
//     host's clock, and waiting for it moves the clock, up to the bound; a wait for one whose
//     end cannot be awaited (unawaitable) reports it not ended;
//   - a silent run's box is a fault of the program under test.
#include <algorithm>

#include "support/memory_host.h"

namespace axsetup {
namespace {

// The program a command line starts, then every path it names in quotes after it.
std::vector<std::string> CommandLinePaths(const std::string& line) {
  std::vector<std::string> paths;
  std::size_t next = 0;
  if (!line.empty() && line[0] != '"') {
    next = std::min(line.find(' '), line.size());
    paths.push_back(line.substr(0, next));
  }
  for (;;) {
    const auto open = line.find('"', next);
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) break;
    paths.push_back(line.substr(open + 1, close - open - 1));
    next = close + 1;
  }
  return paths;
}

}  // namespace

int MemoryHost::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  if (windowCounters_) WindowTick(true);  // a box is shown over the window
  boxes.push_back(Box{text, caption, style, windowCounters_ != nullptr});
  if (afterBox) afterBox(text);
  if (failOnBox) reportFault("a box in a silent run: [" + caption + "] " + text);
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (style & 0xF) == 0x4 ? 7 : 1;  // IDNO for a question, IDOK otherwise
}

StartResult MemoryHost::StartProgram(const std::string& line, int showState, unsigned waitMs,
                                     const std::string& directory, bool endsWithThis) {
  const std::vector<std::string> paths = CommandLinePaths(line);
  const Node* program = paths.empty() ? nullptr : Find(paths[0]);
  if (!startSucceeds) return StartResult{kErrorAccessDenied, false, 0};
  if (!program || program->directory) return StartResult{kErrorFileNotFound, false, 0};
  if (!directory.empty() && !DirExists(Canonical(directory))) return StartResult{267, false, 0};
  started.push_back(
      Started{line, showState, waitMs, directory.empty() ? currentDir : directory, endsWithThis});
  Record("Start " + line);
  if (afterStart) afterStart(line);
  const std::string programKey = Canonical(paths[0]);
  unsigned runs = 0;
  std::uint32_t exitCode = 0;
  for (const auto& [path, ms] : runTimes) {
    if (Canonical(path) == programKey) runs = ms;
  }
  for (const auto& [path, code] : exitCodes) {
    if (Canonical(path) == programKey) exitCode = code;
  }
  StartResult result;
  if (endsWithThis) result.unbound = bindingError;
  if (runs > 0) {
    Running process{line, {}, clockMs + runs};
    for (const std::string& path : paths) process.holds.push_back(Canonical(path));
    running_.push_back(process);
    if (waitMs > 0) Elapse(std::min(waitMs, runs));
  }
  const bool awaitable =
      std::none_of(unawaitable.begin(), unawaitable.end(),
                   [&](const std::string& path) { return Canonical(path) == programKey; });
  if (awaitable && waitMs > 0 && (runs == 0 || waitMs >= runs)) {
    result.ended = true;
    result.exitCode = exitCode;
  }
  return result;
}

}  // namespace axsetup
