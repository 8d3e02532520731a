// The in-memory host, the progress window: its thread stands in step with the host's clock.
// Modelled:
//   - the window shows once its delay has gone by on the clock, or at once when a box is shown
//     before then; every box shown while it is open is owned by it;
//   - once shown, it reads the counters as it shows them (ReadProgress) when it shows, at each
//     tick due as the clock moves, and under each box; never between two moves of the clock,
//     as the real thread never reads more often than its tick.
#include "support/memory_host.h"

namespace axsetup {

void MemoryHost::OpenProgressWindow(const ProgressTexts& texts, ProgressCounters& counters,
                                    unsigned delayMs) {
  if (windowCounters_) return;
  Window window;
  window.texts = texts;
  window.delayMs = delayMs;
  window.openedAt = clockMs;
  windows.push_back(window);
  windowCounters_ = &counters;
  WindowTick();
}

void MemoryHost::CloseProgressWindow() {
  if (!windowCounters_) return;
  windows.back().closed = true;
  windows.back().closedAt = clockMs;
  windows.back().doneAtClose = windowCounters_->done.load();
  windows.back().totalAtClose = windowCounters_->total.load();
  windowCounters_ = nullptr;
}

void MemoryHost::WindowTick(bool force) {
  if (!windowCounters_) return;
  Window& window = windows.back();
  if (!window.shown && (force || clockMs >= window.openedAt + window.delayMs)) {
    window.shown = true;
    window.shownAt = clockMs;
    nextTick_ = clockMs;
  }
  if (!window.shown || (!force && clockMs < nextTick_)) return;
  const ProgressView view = ReadProgress(*windowCounters_);
  window.positions.push_back(view.position);
  if (view.nameChanged) window.names.push_back(view.name);
  nextTick_ = clockMs + kProgressTickMs;
}

}  // namespace axsetup
