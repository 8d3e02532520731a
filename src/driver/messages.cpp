// Boxes and the log.
#include "driver/messages.h"

#include "host/held_file.h"
#include "locations/locations.h"

namespace axsetup {

namespace {

// The owners, besides the running user, that an elevated run may write a log of: SYSTEM and
// Administrators (an elevated administrator's files are the group's).
const char* const kTrustedOwners[] = {"S-1-5-18", "S-1-5-32-544"};

bool IsOwnLog(Host& host, const RunState& state, const OpenedFile& file) {
  // A link opened itself, or a directory.
  if (file.attributes & (kAttrReparsePoint | kAttrDirectory)) return false;
  // The same bytes under another name: writing here would write that file.
  if (file.linkCount != 1) return false;
  // Reached through a link (Wine opens a file link's target), or the folder changed since.
  if (state.LogFinalPath.empty() || !SameName(file.finalPath, state.LogFinalPath)) return false;
  if (!host.IsElevated()) return true;
  // Made beforehand by someone else, who may read what the uninstall says, or swap it later.
  for (const char* trusted : kTrustedOwners) {
    if (file.owner == trusted) return true;
  }
  return !file.owner.empty() && file.owner == host.GetUserSid();
}

std::string LogFinalPath(Host& host, const std::string& path) {
  const std::size_t sep = path.rfind('\\');
  if (sep == std::string::npos) return std::string();
  std::string dir = path.substr(0, sep);
  if (!dir.empty() && dir.back() == ':') dir += '\\';
  const std::string dirFinal = host.GetFinalPath(dir);
  if (dirFinal.empty()) return std::string();
  // A short name of an existing log, expanded as the final path shows it.
  const std::string longPath = host.GetLongPath(path);
  const std::string& named = longPath.empty() ? path : longPath;
  return WithTrailingBackslash(dirFinal) + named.substr(named.rfind('\\') + 1);
}

}  // namespace

void SetLogPath(Host& host, RunState& state, const std::string& path) {
  state.LogPath = host.GetFullPath(path);
  state.LogFinalPath = LogFinalPath(host, state.LogPath);
}

void Log(Host& host, const RunState& state, const std::string& text) {
  if (state.LogPath.empty()) return;
  // One line a call, written at once: a line break inside (a command line may hold one) would
  // split it. CRLF, so that Notepad shows one line a line.
  std::string line = host.LocalTimeText() + " " + text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // Opened for each line, so that the file is never held while the uninstall deletes.
  const OpenedFile file = host.OpenFileToAppend(state.LogPath);
  if (!file) return;
  const HeldFile held(host, file.id);
  if (IsOwnLog(host, state, file)) (void)host.AppendToOpenFile(held.id(), line + "\r\n");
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
