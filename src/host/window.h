// The host's progress window: a small window of this process that shows how far a long piece of
// work has come, and owns the boxes shown while it is up. Layering: plain C++, part of the host
// interface (see host/host.h); the Win32 side is host/win32_window.cpp.
//
// The work and the window run apart: the work only counts (ProgressCounters, no call to the
// host), and the window reads the counts on a timer of its own, so a file costs the work the
// same with the window as without it.
#pragma once

#include <atomic>
#include <string>

namespace axsetup {

// Written by the work, read by the window's thread. done and total are steps; total stays 0
// until the work knows how many there are. The name of the step being done goes across only
// when the window asks for it (nameWanted), a few times a second, or when the work stops to
// wait for the user; it is guarded by a flag held for a copy of the name alone.
class ProgressCounters {
 public:
  std::atomic<int> done{0};
  std::atomic<int> total{0};

  // A step begins: it counts, and its name goes across when asked for.
  void Step(const std::string& stepName) {
    done.fetch_add(1, std::memory_order_relaxed);
    if (nameWanted_.load(std::memory_order_acquire)) GiveName(stepName);
  }
  // The name of the step the work is at, given at once.
  void GiveName(const std::string& stepName) {
    Lock();
    name_ = stepName;
    fresh_ = true;
    nameWanted_.store(false, std::memory_order_relaxed);
    Unlock();
  }
  // The window's side: the name given since the last call, if any; asks for the next.
  bool TakeName(std::string& stepName) {
    Lock();
    const bool fresh = fresh_;
    if (fresh) stepName = name_;
    fresh_ = false;
    nameWanted_.store(true, std::memory_order_relaxed);
    Unlock();
    return fresh;
  }

 private:
  void Lock() {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() { busy_.clear(std::memory_order_release); }
  std::atomic<bool> nameWanted_{false};
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::string name_;
  bool fresh_ = false;
};

// What the window shows now, read from the counters by the window's thread.
struct ProgressView {
  int position = 0;          // of kProgressRange
  bool nameChanged = false;  // name holds a name that the work gave since the last reading
  std::string name;
};
constexpr int kProgressRange = 1000;

// Reads the counters and asks for the next name: called by the window on each tick.
inline ProgressView ReadProgress(ProgressCounters& counters) {
  ProgressView view;
  const int total = counters.total.load(std::memory_order_relaxed);
  const int done = counters.done.load(std::memory_order_relaxed);
  if (total > 0) {
    const int shown = done < total ? done : total;
    view.position = static_cast<int>(static_cast<long long>(shown) * kProgressRange / total);
  }
  view.nameChanged = counters.TakeName(view.name);
  return view;
}

// The window's texts, in the program's language.
struct ProgressTexts {
  std::string caption;
  std::string directoryLabel;  // above the directory
  std::string directory;
  std::string fileLabel;  // before the file being deleted
};

// How often the window reads the counters.
constexpr unsigned kProgressTickMs = 250;

class HostWindow {
 public:
  // Begins a progress window over counters, which must outlive it: it shows once delayMs have
  // gone by, or at once when a box is to be shown before then, and owns every box shown while it
  // is up. It has no close box and ignores a request to close; a logoff is not held up. Nothing
  // shows when it cannot be made (the system's progress bar cannot be loaded).
  virtual void OpenProgressWindow(const ProgressTexts& texts, ProgressCounters& counters,
                                  unsigned delayMs) = 0;
  // Ends it, shown or not, before this returns.
  virtual void CloseProgressWindow() = 0;

 protected:
  ~HostWindow() = default;
};

}  // namespace axsetup
