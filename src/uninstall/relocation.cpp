// Relocation: the copy of the program that uninstalls its installation, and the program that
// waits for it.
#include "uninstall/relocation.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "host/held_file.h"
#include "host/hex_text.h"
#include "locations/locations.h"
#include "uninstall/purge.h"

namespace axsetup {
namespace {

constexpr int kFreshNameAttempts = 100;
constexpr int kFreshNameDigits = 8;
// Far more than the program's own size: a larger file is not a copy of it.
constexpr std::uint64_t kMaxProgramBytes = 64ull << 20;
// A relocation makes its directory, copies and starts within this time.
constexpr FileTime kYoungAge = 60 * kFileTimeSecond;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The shape CreateFreshTempDir gives: "<base>-" and eight hexadecimal digits, in either case.
bool IsRelocationDirName(const std::string& name, const std::string& base) {
  const std::size_t prefix = base.size() + 1;
  if (name.size() != prefix + static_cast<std::size_t>(kFreshNameDigits)) return false;
  if (!SameName(name.substr(0, base.size()), base) || name[base.size()] != '-') return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (!IsHexDigit(name[i])) return false;
  }
  return true;
}

// The temporary directories a relocation may have used, each once.
std::vector<std::string> TempDirs(Host& host) {
  std::vector<std::string> dirs = {GetTempDir(host)};
  const std::string system = SystemTempDir(host);
  if (!system.empty() && !SameName(system, dirs[0])) dirs.push_back(system);
  return dirs;
}

// The name the waiting program's file takes in the copy's directory, beside the copy.
std::string WaitingFileName(Host& host) { return "waiting-" + GetProgramFileName(host); }

// Where the copy leaves its outcome for the waiting program, in its own directory.
constexpr const char* kOutcomeFileName = "result";

// What a relocation leaves in its directory, and the only entries collection deletes: the copy
// and the waiting program's file, each only with the running program's own bytes, and the
// copy's result, by its name alone. A directory holding anything else is left to its restart
// entries.
struct LeftByRelocation {
  std::string name;
  bool ownBytes;
};
std::vector<LeftByRelocation> LeftByRelocationNames(Host& host) {
  return {
      {GetProgramFileName(host), true}, {WaitingFileName(host), true}, {kOutcomeFileName, false}};
}

// Whether the file at path has exactly the bytes own.
bool HasBytes(Host& host, const std::string& path, const std::string& own) {
  std::string bytes;
  return host.ReadFileBytes(path, kMaxProgramBytes, bytes) && bytes == own;
}

// Collects dir when it holds only what a relocation put there (LeftByRelocationNames), with at
// least one file of the running program's bytes: a user's own folder of that shape holding a
// file named "result" stays. Decided as the purge decides: dir is opened once without
// following a link, must lie inside temp once every link is resolved, and is listed, compared
// and deleted through that held directory. Its files are deleted; the directory itself stays,
// empty, in <Windows>\Temp, where an elevated relocation queued its removal and that of the
// names inside it for the restart: removed, its name would be free for anyone to make again,
// as a link, for the restart to follow. In the user's temporary directory nothing was queued,
// and it is removed.
void CollectCopyDirectory(Host& host, const RunState& state, const std::string& dir,
                          const std::string& temp, const std::string& own) {
  CheckedDirectory checked = CheckDirectory(host, dir, temp);
  if (checked.verdict != DirVerdict::dvOpen) return;
  const std::vector<LeftByRelocation> known = LeftByRelocationNames(host);
  std::vector<std::string> names;
  std::vector<std::string> programs;
  bool foreign = false;
  host.ListOpenDirectory(checked.held.id(), [&](const DirEntry& entry) {
    // A read-only file would stay after the others went: all of it or nothing.
    const bool plainFile =
        !(entry.attributes & (kAttrDirectory | kAttrReparsePoint | kAttrReadOnly));
    const auto left = std::find_if(known.begin(), known.end(), [&](const LeftByRelocation& k) {
      return SameName(entry.name, k.name);
    });
    if (!plainFile || left == known.end() || (left->ownBytes && entry.size != own.size())) {
      foreign = true;
      return;
    }
    names.push_back(entry.name);
    if (left->ownBytes) programs.push_back(entry.name);
  });
  if (foreign || programs.empty()) return;
  for (const std::string& name : programs) {
    if (!HasBytes(host, EntryPath(checked.finalPath, name), own)) return;
  }
  for (const std::string& name : names) {
    if (!host.DeleteFile(EntryPath(checked.finalPath, name))) return;  // still running
    Log(host, state, "deleted " + dir + "\\" + name);
  }
  if (SameName(temp, SystemTempDir(host))) {
    Log(host, state, "left for its restart entry " + dir);
  } else if (host.RemoveOpenDirectory(checked.held.id())) {
    Log(host, state, "removed directory " + dir);
  }
}

// Creates a directory under base with a name that did not exist, so that nothing planted there
// beforehand can be started in place of the copy; protected when asked. Empty when no name
// could be created, with the last error in error.
std::string CreateFreshTempDir(Host& host, const std::string& base, bool protectedAccess,
                               HostError& error) {
  const std::string stem = base + "\\" + GetProgramBaseName(host) + "-";
  const std::uint32_t seed = host.UniqueNumber();
  error = kErrorPathNotFound;
  if (base.empty()) return std::string();
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const std::string dir = stem + HexDigits(seed + attempt * 7919u, kFreshNameDigits);
    const HostResult made = host.CreateDirectory(
        dir, protectedAccess ? DirectoryAccess::daProtected : DirectoryAccess::daInherited);
    if (made) return dir;
    error = made.error;
    if (error != kErrorAlreadyExists) break;  // another name would fail the same way
  }
  return std::string();
}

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

// Whether dir is a directory that a relocation made: its name has the shape and it sits
// directly in one of the temporary directories.
bool IsRelocationDir(Host& host, const std::string& dir) {
  if (!IsRelocationDirName(ExtractFileName(dir), GetProgramBaseName(host))) return false;
  const std::string parent = ExtractDirectory(dir);
  for (const std::string& temp : TempDirs(host)) {
    if (SameName(parent, temp)) return true;
  }
  return false;
}

// A path without its \\?\ prefix and its trailing backslashes, as the restart queue and a
// final path may spell the same directory.
std::string Plain(std::string path) {
  if (path.rfind("\\\\?\\", 0) == 0) path = path.substr(4);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Plainly absent: what cannot be opened for another reason may still be there.
bool IsGone(Host& host, const std::string& dir) {
  const OpenedDirectory opened = host.OpenDirectory(dir);
  const HeldDirectory held(host, opened.id);
  return !opened && (opened.error == kErrorFileNotFound || opened.error == kErrorPathNotFound);
}

bool IsQueuedForRestart(Host& host, const std::string& finalPath) {
  if (finalPath.empty()) return false;
  for (const std::string& path : host.PendingDeletionsAtRestart()) {
    if (SameName(Plain(path), Plain(finalPath))) return true;
  }
  return false;
}

// The exit code the copy left in its directory dir as its last act, read through dir held
// open; false when there is none (a copy killed or crashed before its end leaves none) or it
// is not one that an uninstall ends with. Read once: the file is then deleted, so that the
// directory holds only what its restart entries name.
bool ReadOutcome(Host& host, const std::string& dir, int& code) {
  const OpenedDirectory opened = host.OpenDirectory(dir);
  const HeldDirectory held(host, opened.id);
  if (!opened || (opened.attributes & kAttrReparsePoint) || opened.finalPath.empty()) return false;
  const std::string path = EntryPath(opened.finalPath, kOutcomeFileName);
  std::string text;
  if (!host.ReadFileBytes(path, 16, text)) return false;
  host.DeleteFile(path);
  for (const int known : {kExitSuccess, kExitDeclined, kExitFailed, kExitRestartRequired}) {
    if (text == std::to_string(known) + "\r\n") {
      code = known;
      return true;
    }
  }
  return false;
}

// The exit code the waiting program ends with: the copy's reported outcome when what is seen
// agrees with it (0 only with the installation directory gone, 3010 only with it gone or
// queued for the restart), else kExitFailed. The copy's own exit code proves nothing: Wine
// reports 0 for a process killed from outside, Windows whatever code ended it.
int JudgeOutcome(Host& host, const RunState& state, const std::string& copyDir,
                 const std::string& installationFinalPath) {
  int reported = 0;
  if (!ReadOutcome(host, copyDir, reported)) {
    Log(host, state, "the copy reported no outcome: the uninstall did not finish");
    return kExitFailed;
  }
  bool agrees = true;
  if (reported == kExitSuccess || reported == kExitRestartRequired) {
    agrees = IsGone(host, state.UninstallDir) ||
             (reported == kExitRestartRequired && IsQueuedForRestart(host, installationFinalPath));
  }
  if (!agrees) {
    Log(host, state,
        "the copy reported exit code " + std::to_string(reported) + ", but " + state.UninstallDir +
            (reported == kExitSuccess ? " is still there"
                                      : " is there and not queued for restart"));
    return kExitFailed;
  }
  return reported;
}

}  // namespace

void ReportOutcome(Host& host, const RunState& state, int exitCode) {
  const std::string copyDir = ExtractDirectory(GetProgramPath(host));
  if (!IsRelocationDir(host, copyDir)) return;  // run as /U<dir>: nobody waits
  const OpenedFile file = host.OpenFileToAppend(copyDir + "\\" + kOutcomeFileName);
  if (!file) {
    Log(host, state, "outcome not reported: " + DescribeError(host, file.error));
    return;
  }
  const HeldFile held(host, file.id);
  const HostResult written = host.AppendToOpenFile(held.id(), std::to_string(exitCode) + "\r\n");
  if (!written) {
    Log(host, state, "outcome not reported: " + DescribeError(host, written.error));
  }
}

std::string SystemTempDir(Host& host) {
  const std::string windows = GetWindowsDir(host);
  return windows.empty() ? std::string() : WithTrailingBackslash(windows) + "Temp";
}

std::string ProtectedRelocationDir(Host& host) {
  const std::string dir = ExtractDirectory(GetProgramPath(host));
  if (!IsRelocationDirName(ExtractFileName(dir), GetProgramBaseName(host))) return std::string();
  if (!SameName(ExtractDirectory(dir), SystemTempDir(host))) return std::string();
  if (!host.IsElevated() || host.OthersMayChange(dir)) return std::string();
  return dir;
}

std::string CreateProtectedRunDir(Host& host, const std::string& parent) {
  HostError error = 0;
  return CreateFreshTempDir(host, parent, true, error);
}

void CollectEarlierCopies(Host& host, const RunState& state) {
  std::string own;
  if (!host.ReadFileBytes(GetProgramPath(host), kMaxProgramBytes, own)) return;
  const std::string base = GetProgramBaseName(host);
  const FileTime now = host.SystemTimeNow();
  for (const std::string& temp : TempDirs(host)) {
    std::vector<std::string> dirs;
    host.ListDirectory(temp + "\\*.*", [&](const DirEntry& entry) {
      // A junction would lead the deletion out of the temporary directory.
      if ((entry.attributes & (kAttrDirectory | kAttrReparsePoint)) != kAttrDirectory) return;
      if (!IsRelocationDirName(entry.name, base)) return;
      // Another relocation may be between making its directory and starting its copy.
      if (entry.created > now || now - entry.created < kYoungAge) return;
      dirs.push_back(temp + "\\" + entry.name);
    });
    for (const std::string& dir : dirs) CollectCopyDirectory(host, state, dir, temp, own);
  }
}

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
  const std::string dir = CreateFreshTempDir(host, base, elevated, error);
  if (dir.empty()) return RelocationFailed(host, state, error);
  Log(host, state, std::string(elevated ? "protected " : "") + "relocation directory " + dir);
  state.RelocatedCopyPath = dir + "\\" + ExtractFileName(state.CurrentArg);
  if (const HostResult copy = host.CopyFile(state.CurrentArg, state.RelocatedCopyPath, true);
      !copy) {
    host.RemoveDirectory(dir);
    return RelocationFailed(host, state, copy.error);
  }
  Log(host, state, "copied " + state.CurrentArg + " to " + state.RelocatedCopyPath);
  bool queuedAny = false;
  if (elevated) {
    // In order, so that the directory is empty when its turn comes; the waiting program's
    // file and the copy's outcome are named now, since an entry queued later would come after
    // the directory's. The entries name only a place where nobody but administrators can make
    // a link.
    const std::string entries[] = {state.RelocatedCopyPath, dir + "\\" + WaitingFileName(host),
                                   dir + "\\" + kOutcomeFileName, dir};
    for (const std::string& entry : entries) {
      const HostResult queued = host.DeleteAtRestart(entry);
      queuedAny = queuedAny || queued;
      Log(host, state,
          queued ? "queued for restart " + entry
                 : "not queued for restart " + entry + ": " + DescribeError(host, queued.error));
    }
  }
  // Taken while the installation is there: the copy queues the directory by its final path.
  const std::string installationFinalPath = host.GetFinalPath(state.UninstallDir);
  // The copy inherits the current directory, and a process's current directory cannot be
  // removed: neither may stay in the installation directory.
  host.SetCurrentDirectory(base);
  const std::string line = CopyCommandLine(state);
  Log(host, state, "started " + line);
  const StartResult run = host.StartProgram(line, kSwShowNa, kWaitForever, std::string());
  if (!run) {
    host.DeleteFile(state.RelocatedCopyPath);
    // Its name stays taken while restart entries name it (see CollectCopyDirectory).
    if (!queuedAny) host.RemoveDirectory(dir);
    return RelocationFailed(host, state, run.error);
  }
  if (!run.ended) {
    Log(host, state, "ran " + line + ": its end could not be awaited");
    return kExitFailed;
  }
  Log(host, state, "ran " + line + ": exit code " + std::to_string(run.exitCode));
  return JudgeOutcome(host, state, dir, installationFinalPath);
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
