// The uninstall sequence.
#include "uninstall/uninstall.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "registration/registration.h"
#include "uninstall/exclusion.h"
#include "uninstall/named_folders.h"
#include "uninstall/outcome.h"
#include "uninstall/path_spelling.h"
#include "uninstall/progress.h"
#include "uninstall/purge.h"
#include "uninstall/relocation.h"
#include "uninstall/shortcuts.h"
#include "uninstall/uninstall_entries.h"

namespace axsetup {
namespace {

// Something of the purge stays past the next restart. A directory pending deletion goes at the
// latest then: whoever holds it ends.
bool StaysForGood(const PurgeResult& purge) {
  return purge.refused || purge.kept > 0 ||
         (!purge.removed && !purge.removalQueued && !purge.pending);
}

// What stays of the directory, the first few by name, and how the user finishes the work.
std::string StaysNotice(const std::string& dir, const std::vector<std::string>& stays) {
  constexpr std::size_t kNamed = 3;
  std::string names;
  for (std::size_t i = 0; i < stays.size() && i < kNamed; ++i) {
    names += (i == 0 ? "[" : "、[") + stays[i] + "]";
  }
  if (stays.size() > kNamed) names += " 及另外 " + std::to_string(stays.size() - kNamed) + " 项";
  return "未能删除 [" + dir + "] 中的 " + names +
         "，该目录已保留。删除它们后，可在“程序和功能”中再次运行卸载。";
}

int RunUninstallSeeing(Host& host, RunState& state, const std::string& dir, bool& pending) {
  const std::string question = "是否卸载 " + dir + " 中的所有内容？";
  if (!AskYesNo(host, state, question, "卸载提示")) return kExitDeclined;
  // One directory throughout: the menu-folder purge moves the current directory, and a
  // relative target resolved again afterwards would name another directory. A drive name
  // such as "C:" (a program in a drive root relocates with it) is refused below.
  const bool asGiven = IsFullyQualified(dir) || LooksLikeDriveName(dir);
  const std::string target = asGiven ? dir : host.GetFullPath(dir);
  if (target.empty()) {
    Log(host, state, "refused " + dir + ": the path cannot be resolved");
    ShowDriveNotice(host, state, dir);  // what cannot be resolved counts as a root
    return kExitFailed;
  }
  // Checked and held before anything is done: a refused target is left exactly as it was, its
  // controls registered and its shortcuts in place. A root is refused under the name the
  // user gave.
  CheckedDirectory checked = CheckDirectory(host, target);
  if (RefuseChecked(host, state, checked, dir)) return kExitFailed;
  // Nothing there is no removal: most often a mistyped path, which the caller must hear of.
  if (checked.verdict == DirVerdict::dvMissing) {
    Log(host, state, "refused " + dir + ": no such directory");
    return kExitFailed;
  }
  // From here on the work is done: a long one shows its window until it ends.
  UninstallProgress progress(host, state, dir);
  // A link's settings and entries are someone else's: only the link itself goes.
  const bool held = checked.verdict == DirVerdict::dvOpen;
  // From here on the directory is named by its final path, as the purge names it, which the
  // hold keeps in place: never by the user's spelling again ("C:\\App " is "C:\\App", and a
  // link on its way may be led elsewhere meanwhile). Named after the running program, so
  // the relocated copy finds the installation's file.
  state.CurrentArg = (held ? PlainPath(checked.finalPath) : checked.resolved) + "\\" +
                     GetProgramBaseName(host) + ".ini";
  // Found before the purge and before the waiting program's file moves: the entries name that
  // file, and a short spelling of it resolves only while it is there.
  std::vector<UninstallEntry> entries;
  if (held) entries = FindUninstallEntries(host, state, checked.finalPath);
  PurgeResult menu;
  menu.removed = true;
  const bool hasSettings = held && host.FileExists(state.CurrentArg);
  if (held) {
    Log(host, state,
        (hasSettings ? "settings file " : "no settings file ") + state.CurrentArg +
            (hasSettings ? "" : ": no controls, menu folder or shortcut to remove"));
  }
  if (hasSettings) {
    // Waiting lets the registration programs release the controls before the purge.
    UnregisterInstalledControls(host, state, state.CurrentArg, progress.counters());
    menu = RemoveShortcuts(host, state, state.CurrentArg, progress.counters());
  }
  // What starts and steers the uninstall goes last, the program (the bare /U waits from it,
  // so it is moved aside) last of all: an uninstall cut off before then leaves an installation
  // whose entry in Programs and Features starts an uninstall that finishes the work.
  PurgeLast last;
  if (held) {
    last.names = {GetProgramBaseName(host) + ".ini", GetProgramFileName(host)};
    last.lastMovedTo = WaitingProgramAside(host, checked);
    last.keep = StaysForGood(menu);
    if (hasSettings) last.subDirs = ReadNamedFolders(host, state, state.CurrentArg);
  }
  // Through the same held directory that was checked.
  const PurgeResult installation =
      PurgeChecked(host, state, checked, dir, last, progress.counters());
  pending = installation.pending;
  const bool entriesStay = !RemoveUninstallEntries(
      host, state, entries,
      installation.removed || installation.removalQueued || installation.pending);
  if (StaysForGood(installation) || StaysForGood(menu) || entriesStay) {
    // A user who answered Yes and was told of nothing would think it all gone.
    if (state.NoticesShown == 0 && !installation.stays.empty()) {
      ShowNotice(host, state, StaysNotice(dir, installation.stays));
    }
    return kExitFailed;
  }
  const bool restart = installation.removalQueued || menu.removalQueued ||
                       installation.queued > 0 || menu.queued > 0 || installation.pending;
  return restart ? kExitRestartRequired : kExitSuccess;
}

}  // namespace

int RunUninstall(Host& host, RunState& state, const std::string& dir) {
  bool pending = false;
  return RunUninstallSeeing(host, state, dir, pending);
}

int RunUninstallMode(Host& host, RunState& state) {
  const bool relocates = state.UninstallDir.empty();
  // Before the question, and held until the outcome is written.
  const UninstallExclusion exclusion = TakeUninstallExclusion(
      host, state, relocates ? GetProgramDir(host) : state.UninstallDir, relocates);
  int code = kExitAnotherRunning;
  bool pending = false;
  if (!exclusion.busy()) {
    code = relocates ? RelocateAndRestart(host, state)
                     : RunUninstallSeeing(host, state, state.UninstallDir, pending);
  }
  Log(host, state, ExitCodeLine(code, true));
  if (!relocates) ReportOutcome(host, state, code, pending);  // a copy's last act
  return code;
}

}  // namespace axsetup
