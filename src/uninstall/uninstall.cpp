// The uninstall sequence.
#include "uninstall/uninstall.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "registration/registration.h"
#include "uninstall/purge.h"
#include "uninstall/relocation.h"
#include "uninstall/shortcuts.h"

namespace axsetup {

int RunUninstall(Host& host, RunState& state, const std::string& dir) {
  const std::string question = "是否卸载 " + dir + " 中的所有内容？";
  if (!AskYesNo(host, state, question, "卸载提示")) return kExitDeclined;
  // One directory throughout: the menu-folder purge moves the current directory, and a
  // relative target resolved again afterwards would name another directory. A drive name
  // such as "C:" (a program in a drive root relocates with it) keeps its settings file at
  // that root and is refused below.
  const bool asGiven = IsFullyQualified(dir) || LooksLikeDriveName(dir);
  const std::string target = asGiven ? dir : host.GetFullPath(dir);
  if (target.empty()) {
    Log(host, state, "refused " + dir + ": the path cannot be resolved");
    ShowDriveNotice(host, state, dir);  // what cannot be resolved counts as a root
    return kExitFailed;
  }
  // Nothing there is no removal: most often a mistyped path, which the caller must hear of.
  // A root is left to the purge, which refuses it with its notice.
  if (host.GetAttributes(target) == kNoAttributes &&
      !LooksLikeDrive(host, dir, host.GetFullPath(dir))) {
    Log(host, state, "refused " + dir + ": no such directory");
    return kExitFailed;
  }
  // Named after the running program, so the relocated copy finds the installation's file.
  state.CurrentArg = target + "\\" + GetProgramBaseName(host) + ".ini";
  PurgeResult menu;
  menu.removed = true;
  const bool hasSettings = host.FileExists(state.CurrentArg);
  Log(host, state,
      (hasSettings ? "settings file " : "no settings file ") + state.CurrentArg +
          (hasSettings ? "" : ": no controls, menu folder or shortcut to remove"));
  if (hasSettings) {
    // Waiting lets the registration programs release the controls before the purge.
    UnregisterControls(host, state, state.CurrentArg, kUnregisterWaitMs);
    menu = RemoveShortcuts(host, state, state.CurrentArg);
  }
  // A root is refused under the name the user gave.
  const PurgeResult installation = PurgeDirectory(host, state, target, dir);
  const bool stays = installation.refused || installation.kept > 0 || !installation.removed ||
                     menu.refused || menu.kept > 0 || !menu.removed;
  return stays ? kExitFailed : kExitSuccess;
}

int RunUninstallMode(Host& host, RunState& state) {
  const int code = state.UninstallDir.empty() ? RelocateAndRestart(host, state)
                                              : RunUninstall(host, state, state.UninstallDir);
  Log(host, state, "exit code " + std::to_string(code));
  return code;
}

}  // namespace axsetup
