// Uninstall sequence and relocation.
#include "uninstall/uninstall.h"

#include "host/hex_text.h"
#include "locations/locations.h"
#include "registration/registration.h"
#include "uninstall/purge.h"
#include "uninstall/shortcuts.h"

namespace axsetup {
namespace {

constexpr int kFreshNameAttempts = 100;

// Creates a directory inside the temporary directory under a name that did not exist, so
// nothing anyone planted there beforehand can be started in place of the copy. Empty when no
// name could be created.
std::string CreateFreshTempDir(Host& host) {
  const std::string base = GetTempDir(host) + "\\" + GetProgramBaseName(host) + "-";
  const std::uint32_t seed = host.UniqueNumber();
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const std::string dir = base + HexDigits(seed + attempt * 7919u, 8);
    if (host.CreateDirectory(dir)) return dir;
  }
  return std::string();
}

}  // namespace

void RelocateAndRestart(Host& host, RunState& state) {
  state.UninstallDir = GetProgramDir(host);
  state.CurrentArg = GetProgramPath(host);
  if (!host.FileExists(GetDefaultSettingsPath(host))) return;
  const std::string dir = CreateFreshTempDir(host);
  if (dir.empty()) return;
  state.RelocatedCopyPath = dir + "\\" + ExtractFileName(state.CurrentArg);
  if (!host.CopyFile(state.CurrentArg, state.RelocatedCopyPath, true)) {
    host.RemoveDirectory(dir);
    return;
  }
  // The directory is quoted so that it reaches the copy unchanged, runs of blanks included.
  host.StartProgram("\"" + state.RelocatedCopyPath + "\" /U\"" + state.UninstallDir + "\"",
                    kSwShowNa, 0);
}

void RunUninstall(Host& host, RunState& state, const std::string& dir) {
  const std::string question = "是否卸载 " + dir + " 中的所有内容？";
  if (host.MessageBox(question, "卸载提示", kMbYesNoWarning) != kIdYes) return;
  // One directory throughout: the menu-folder purge moves the current directory, and a
  // relative target resolved again afterwards would name another directory. A drive name
  // such as "C:" (a program in a drive root relocates with it) keeps its settings file at
  // that root and is refused below.
  const bool asGiven = IsFullyQualified(dir) || LooksLikeDriveName(dir);
  const std::string target = asGiven ? dir : host.GetFullPath(dir);
  if (target.empty()) {
    ShowDriveNotice(host, dir);  // what cannot be resolved counts as a root
    return;
  }
  // Named after the running program, so the relocated copy finds the installation's file.
  state.CurrentArg = target + "\\" + GetProgramBaseName(host) + ".ini";
  if (host.FileExists(state.CurrentArg)) {
    // Waiting lets the registration programs release the controls before the purge.
    UnregisterControls(host, state.CurrentArg, kUnregisterWaitMs);
    RemoveShortcuts(host, state.CurrentArg);
  }
  // A root is refused under the name the user gave it.
  if (LooksLikeDrive(host, dir, target)) {
    ShowDriveNotice(host, dir);
    return;
  }
  PurgeDirectory(host, target);
}

void RunUninstallMode(Host& host, RunState& state) {
  if (state.UninstallDir.empty()) {
    RelocateAndRestart(host, state);
  } else {
    RunUninstall(host, state, state.UninstallDir);
  }
}

}  // namespace axsetup
