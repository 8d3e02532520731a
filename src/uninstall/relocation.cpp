// Relocation: the copy of the program that uninstalls its installation, and the program that
// waits for it.
#include "uninstall/relocation.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/collection.h"
#include "uninstall/outcome.h"
#include "uninstall/path_spelling.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// The user clicked Uninstall: say why nothing happens.
int RelocationFailed(Host& host, const RunState& state, HostError error) {
  Log(host, state, "relocation failed: " + DescribeError(host, error));
  const std::string why = host.ErrorText(error);
  ShowNotice(host, state, "无法开始卸载：" + (why.empty() ? DescribeError(host, error) : why));
  return kExitFailed;
}

// The copy's scan reads /S and /L only before /U; the quotes keep blanks and runs of them.
std::string CopyCommandLine(const RunState& state) {
  std::string line = "\"" + state.RelocatedCopyPath + "\"";
  if (state.SilentSwitch) line += " /S";
  if (!state.LogPath.empty()) line += " /L\"" + state.LogPath + "\"";
  return line + " /U\"" + state.UninstallDir + "\"";
}

// Queues path for removal at the restart, and logs it; true when it was queued.
bool QueueForRestart(Host& host, const RunState& state, const std::string& path) {
  const HostResult queued = host.DeleteAtRestart(path);
  Log(host, state,
      queued ? "queued for restart " + path
             : "not queued for restart " + path + ": " + DescribeError(host, queued.error));
  return bool(queued);
}

// Once the copy has ended, the names it and the waiting program used in the copy's directory
// dir go: a restart entry that named one of them would, once a cleanup of <Windows>\Temp removed
// dir and a user put a link under its name, delete a file of that name wherever the link led.
// What cannot be deleted now (the waiting program's own file) takes a fresh name nobody can
// guess, and only that is queued; the directory is queued again after it, so that the restart
// finds it empty. A file that can be neither deleted nor renamed stays for a later run's
// collection.
void SettleCopyDirectory(Host& host, const RunState& state, const std::string& dir) {
  for (const std::string& name :
       {GetProgramFileName(host), WaitingFileName(host), std::string(kOutcomeFileName)}) {
    const std::string path = dir + "\\" + name;
    if (host.GetAttributes(path) == kNoAttributes) continue;
    if (host.DeleteFile(path)) {
      Log(host, state, "deleted " + path);
      continue;
    }
    const std::string fresh = UnguessableName(host);
    const std::string renamed = dir + "\\" + fresh;
    if (fresh.empty() || !host.MoveFile(path, renamed)) {
      Log(host, state, "kept " + path + ": it can be neither deleted nor renamed");
      continue;
    }
    Log(host, state, "renamed " + path + " to " + renamed);
    QueueForRestart(host, state, renamed);
  }
  QueueForRestart(host, state, dir);
}

}  // namespace

int RelocateAndRestart(Host& host, RunState& state) {
  state.UninstallDir = GetProgramDir(host);
  state.CurrentArg = GetProgramPath(host);
  if (!host.FileExists(GetDefaultSettingsPath(host))) {
    Log(host, state, "no settings file " + GetDefaultSettingsPath(host) + ": nothing to do");
    return kExitFailed;
  }
  CollectEarlierCopies(host, state);
  // An elevated copy in the user's temporary directory could be replaced by any program the
  // user runs, and would then start elevated without a prompt.
  const bool elevated = host.IsElevated();
  const std::string base = elevated ? SystemTempDir(host) : GetTempDir(host);
  HostError error = 0;
  // A list of its own either way: the user's temporary directory may be shared by all users
  // (C:\Temp), and what it passes on would let them swap the copy or its result.
  const std::string dir = CreateFreshTempDir(
      host, base, elevated ? DirectoryAccess::daProtected : DirectoryAccess::daOwnUser, error);
  if (dir.empty()) return RelocationFailed(host, state, error);
  Log(host, state, std::string(elevated ? "protected " : "") + "relocation directory " + dir);
  state.RelocatedCopyPath = dir + "\\" + ExtractFileName(state.CurrentArg);
  if (const HostResult copy = host.CopyFile(state.CurrentArg, state.RelocatedCopyPath, true);
      !copy) {
    host.RemoveDirectory(dir);
    return RelocationFailed(host, state, copy.error);
  }
  Log(host, state, "copied " + state.CurrentArg + " to " + state.RelocatedCopyPath);
  // The directory alone, from the start: its files' names are known to everyone who reads the
  // queue, and are settled once the copy has ended (SettleCopyDirectory).
  const bool queuedAny = elevated && QueueForRestart(host, state, dir);
  // Taken while the installation is there: the copy queues the directory by its final path.
  const std::string installationFinalPath = host.GetFinalPath(state.UninstallDir);
  // The copy inherits the current directory, and a process's current directory cannot be
  // removed: neither may stay in the installation directory.
  host.SetCurrentDirectory(base);
  const std::string line = CopyCommandLine(state);
  Log(host, state, "started " + line);
  // Bound to this program: a deployment tool's time limit or Task Manager that ends it ends the
  // copy and its registration programs too, and the next run finds nothing left working.
  const StartResult run = host.StartProgram(line, kSwShowNa, kWaitForever, std::string(), true);
  if (!run) {
    host.DeleteFile(state.RelocatedCopyPath);
    // Its name stays taken while restart entries name it (see CollectCopyDirectory).
    if (!queuedAny) host.RemoveDirectory(dir);
    return RelocationFailed(host, state, run.error);
  }
  // Where it cannot be bound (a job of Windows 7's admits no other), the copy's own exclusion
  // keeps the next run out until it ends (TakeUninstallExclusion).
  Log(host, state,
      run.unbound ? "the copy ran unbound to this program (" + DescribeError(host, run.unbound) +
                        "): its own exclusion guarded the run"
                  : "the copy ran bound to this program, which guarded the run");
  if (!run.ended) {
    Log(host, state, "ran " + line + ": its end could not be awaited");
    return kExitFailed;
  }
  Log(host, state, "ran " + line + ": exit code " + std::to_string(run.exitCode));
  const int code = JudgeOutcome(host, state, dir, installationFinalPath);
  if (elevated) SettleCopyDirectory(host, state, dir);
  return code;
}

std::string WaitingProgramAside(Host& host, const CheckedDirectory& target) {
  const std::string own = GetProgramPath(host);
  const std::string copyDir = ExtractDirectory(own);
  if (!IsRelocationDir(host, copyDir)) return std::string();  // run as /U<dir>: nobody waits
  // Only inside the directory that was checked and is held, by the exact name.
  if (target.verdict != DirVerdict::dvOpen) return std::string();
  const std::string waiting = EntryPath(target.finalPath, GetProgramFileName(host));
  const std::uint32_t attributes = host.GetAttributes(waiting);
  if (attributes == kNoAttributes || (attributes & (kAttrDirectory | kAttrReparsePoint))) {
    return std::string();
  }
  // Only this program: anything else is the installation's own file, for the purge to judge.
  std::string bytes;
  if (!host.ReadFileBytes(own, kMaxProgramBytes, bytes) || !HasBytes(host, waiting, bytes)) {
    return std::string();
  }
  return copyDir + "\\" + WaitingFileName(host);
}

}  // namespace axsetup
