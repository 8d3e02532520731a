// The uninstall's progress window.
#include "uninstall/progress.h"

namespace axsetup {

ProgressTexts UninstallProgressTexts(const std::string& dir) {
  // Its caption is neither the question's nor the notices': a test and a user tell them apart.
  ProgressTexts texts;
  texts.caption = "卸载进度";
  texts.directoryLabel = "正在卸载以下目录中的所有内容：";
  texts.directory = dir;
  texts.fileLabel = "正在删除：";
  return texts;
}

UninstallProgress::UninstallProgress(Host& host, const RunState& state, const std::string& dir)
    : host_(host) {
  if (IsSilentRun(state)) return;
  host_.OpenProgressWindow(UninstallProgressTexts(dir), counters_, kProgressDelayMs);
  open_ = true;
}

UninstallProgress::~UninstallProgress() {
  if (open_) host_.CloseProgressWindow();
}

void ProgressListed(ProgressCounters* progress, std::size_t files) {
  if (!progress) return;
  progress->Step(std::string());
  progress->total.store(progress->done.load(std::memory_order_relaxed) + static_cast<int>(files),
                        std::memory_order_relaxed);
}

}  // namespace axsetup
