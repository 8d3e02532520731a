// Boxes and the log.
#include "driver/messages.h"

#include <utility>

#include "locations/locations.h"
#include "uninstall/path_spelling.h"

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

// The usage after the settings file's name, which the program's own name gives.
const char kUsageAfterSettingsName[] =
    ".ini 中 [RegActiveX] 列出的控件\n"
    "/K\t注销这些控件（与 /R 同用时先注销）\n"
    "/U\t卸载本程序所在的安装（经临时目录中的副本）\n"
    "/U<目录>\t询问后卸载该目录中的所有内容\n"
    "/S\t静默：不显示任何对话框，询问按“是”处理\n"
    "/L<文件>\t将运行记录追加到该文件\n"
    "/?\t显示本说明，不做其他事\n"
    "/M /H<整数>\t接受，无作用\n"
    "/S、/L、/? 须在 /U 之前；/U 之后的内容都属于目录。\n\n"
    "退出代码：\n"
    "0\t完成；卸载时：已全部删除\n"
    "3010\t已删除；正在使用的文件在下次重新启动时删除\n"
    "1602\t用户选择了“否”，未做任何更改\n"
    "1603\t有内容未能删除，日志说明原因\n"
    "1618\t同一安装的另一次卸载正在运行，未做任何操作\n"
    "1\t意外错误（/H 的值不是整数），未做任何操作";

}  // namespace

void SetLogPath(Host& host, RunState& state, const std::string& path) {
  CloseLog(host, state);
  state.LogPath = host.GetFullPath(path);
  state.LogFinalPath.clear();
  const std::size_t sep = state.LogPath.rfind('\\');
  if (sep == std::string::npos) return;
  std::string dir = state.LogPath.substr(0, sep);
  if (!dir.empty() && dir.back() == ':') dir += '\\';
  const std::string folder = host.GetFinalPath(dir);
  if (folder.empty()) return;
  // A short name of an existing log, expanded as the final path shows it.
  const std::string longPath = host.GetLongPath(state.LogPath);
  const std::string& named = longPath.empty() ? state.LogPath : longPath;
  const std::string name = named.substr(named.rfind('\\') + 1);
  state.LogFinalPath = WithTrailingBackslash(folder) + name;
  // Made, when missing, only in the folder just found, and through an open of it: no folder
  // swapped meanwhile can have it made elsewhere.
  const OpenedFile file = host.OpenFileToAppendIn(folder, name);
  if (!file) return;
  if (!IsOwnLog(host, state, file)) {
    host.CloseFile(file.id);
    return;
  }
  state.LogFile = file.id;
}

void CloseLog(Host& host, RunState& state) {
  if (state.LogFile != 0) host.CloseFile(std::exchange(state.LogFile, 0));
}

void Log(Host& host, const RunState& state, const std::string& text) {
  if (state.LogFile == 0) return;
  // One line a call, written at once: a line break inside (a command line may hold one) would
  // split it. CRLF, so that Notepad shows one line a line.
  std::string line = host.LocalTimeText() + " " + text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  (void)host.AppendToOpenFile(state.LogFile, line + "\r\n");
}

void ShowNotice(Host& host, const RunState& state, const std::string& text) {
  Log(host, state, "notice: " + text);
  if (IsSilentRun(state)) return;
  ++state.NoticesShown;
  host.MessageBox(text, "提示信息", kMbOk);
}

bool AskYesNo(Host& host, const RunState& state, const std::string& text,
              const std::string& caption) {
  if (IsSilentRun(state)) {
    Log(host, state, "question: " + text + " answer: yes (silent)");
    return true;
  }
  const bool yes = host.MessageBox(text, caption, kMbYesNoWarning) == kIdYes;
  Log(host, state, "question: " + text + (yes ? " answer: yes" : " answer: no"));
  return yes;
}

std::string ExitCodeLine(int code, bool uninstall) {
  const char* meaning = "";
  switch (code) {
    case kExitSuccess:
      meaning = uninstall ? "removed" : "done";
      break;
    case kExitUnexpectedFailure:
      meaning = "an unexpected failure; nothing was done";
      break;
    case kExitDeclined:
      meaning = "the user answered No; nothing was changed";
      break;
    case kExitFailed:
      meaning = "something stays; the lines above say what";
      break;
    case kExitAnotherRunning:
      meaning = "another uninstall of this installation runs; nothing was done";
      break;
    case kExitRestartRequired:
      meaning = "removed; files in use go at the next restart";
      break;
  }
  return "exit code " + std::to_string(code) + ": " + meaning;
}

void ShowUsage(Host& host, const RunState& state) {
  if (IsSilentRun(state)) return;
  const std::string text = "用法：" + GetProgramFileName(host) +
                           " [/S] [/L<日志文件>] /R | /K | /U[<目录>]\n\n/R\t注册 " +
                           GetProgramBaseName(host) + kUsageAfterSettingsName;
  host.MessageBox(text, "使用说明", kMbOk);
}

std::string DescribeErrorName(Host& host, HostError error) {
  struct Named {
    HostError error;
    const char* name;
  };
  static const Named kNames[] = {{5, "ERROR_ACCESS_DENIED"},
                                 {19, "ERROR_WRITE_PROTECT"},
                                 {32, "ERROR_SHARING_VIOLATION"},
                                 {33, "ERROR_LOCK_VIOLATION"},
                                 {1224, "ERROR_USER_MAPPED_FILE"}};
  for (const Named& named : kNames) {
    if (named.error == error) return "error " + std::to_string(error) + " " + named.name;
  }
  return DescribeError(host, error);
}

std::string DescribeError(Host& host, HostError error) {
  const std::string text = host.ErrorText(error);
  return "error " + std::to_string(error) + (text.empty() ? std::string() : ": " + text);
}

}  // namespace axsetup
