// Boxes and the log.
#include "driver/messages.h"

namespace axsetup {

void Log(Host& host, const RunState& state, const std::string& text) {
  if (state.LogPath.empty()) return;
  // One line a call, written at once: a line break inside (a command line may hold one) would
  // split it. CRLF, so that Notepad shows one line a line.
  std::string line = host.LocalTimeText() + " " + text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  (void)host.AppendToFile(state.LogPath, line + "\r\n");
}

void ShowNotice(Host& host, const RunState& state, const std::string& text) {
  Log(host, state, "notice: " + text);
  if (!state.SilentSwitch) host.MessageBox(text, "提示信息", kMbOk);
}

bool AskYesNo(Host& host, const RunState& state, const std::string& text,
              const std::string& caption) {
  if (state.SilentSwitch) {
    Log(host, state, "question: " + text + " answer: yes (silent)");
    return true;
  }
  const bool yes = host.MessageBox(text, caption, kMbYesNoWarning) == kIdYes;
  Log(host, state, "question: " + text + (yes ? " answer: yes" : " answer: no"));
  return yes;
}

std::string DescribeError(Host& host, HostError error) {
  const std::string text = host.ErrorText(error);
  return "error " + std::to_string(error) + (text.empty() ? std::string() : ": " + text);
}

}  // namespace axsetup
