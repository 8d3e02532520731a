// The outcome the copy hands back to the waiting program.
#include "uninstall/outcome.h"

#include "driver/messages.h"
#include "host/held_directory.h"
#include "host/held_file.h"
#include "locations/locations.h"
#include "uninstall/path_spelling.h"
#include "uninstall/purge.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// A path without its \\?\ prefix and its trailing backslashes, as the restart queue and a
// final path may spell the same directory.
std::string QueueSpelling(std::string path) {
  if (path.rfind("\\\\?\\", 0) == 0) path = path.substr(4);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

constexpr char kPendingLine[] = "pending\r\n";

// What a directory pending deletion shows: on Windows every open refused with
// STATUS_DELETE_PENDING; under Wine it opens, empty, and goes when its holder lets go.
bool SeenPending(Host& host, const std::string& dir) {
  const OpenedDirectory opened = host.OpenDirectory(dir);
  const HeldDirectory held(host, opened.id);
  if (!opened) return opened.error == kErrorDeletePending;
  if (opened.attributes & kAttrReparsePoint) return false;
  bool empty = true;
  host.ListOpenDirectory(held.id(), [&](const DirEntry&) { empty = false; });
  return empty;
}

bool IsQueuedForRestart(Host& host, const std::string& finalPath) {
  if (finalPath.empty()) return false;
  for (const std::string& path : host.PendingDeletionsAtRestart()) {
    if (SameName(QueueSpelling(path), QueueSpelling(finalPath))) return true;
  }
  return false;
}

// The exit code the copy left in its directory dir as its last act, read through dir held
// open; false when there is none (a copy killed or crashed before its end leaves none) or it
// is not one that an uninstall ends with; pending when the copy saw the installation directory
// pending deletion. Read once: the file is then deleted, so that the directory holds only what
// its restart entries name.
bool ReadOutcome(Host& host, const std::string& dir, int& code, bool& pending) {
  const OpenedDirectory opened = host.OpenDirectory(dir);
  const HeldDirectory held(host, opened.id);
  if (!opened || (opened.attributes & kAttrReparsePoint) || opened.finalPath.empty()) return false;
  const std::string path = EntryPath(opened.finalPath, kOutcomeFileName);
  std::string text;
  if (!host.ReadFileBytes(path, 32, text)) return false;
  host.DeleteFile(path);
  for (const int known : {kExitSuccess, kExitDeclined, kExitFailed, kExitRestartRequired}) {
    const std::string line = std::to_string(known) + "\r\n";
    if (text == line || (known == kExitRestartRequired && text == line + kPendingLine)) {
      code = known;
      pending = text.size() > line.size();
      return true;
    }
  }
  return false;
}

}  // namespace

// The exit code the waiting program ends with: the copy's reported outcome when what is seen
// agrees with it (0 only with the installation directory's name free, 3010 only with it free,
// queued for the restart, or, where the copy saw it pending deletion, refusing opens as such
// or empty), else kExitFailed. The copy's own exit code proves nothing: Wine reports 0 for a
// process killed from outside, Windows whatever code ended it.
int JudgeOutcome(Host& host, const RunState& state, const std::string& copyDir,
                 const std::string& installationFinalPath) {
  int reported = 0;
  bool pending = false;
  if (!ReadOutcome(host, copyDir, reported, pending)) {
    Log(host, state, "the copy reported no outcome: the uninstall did not finish");
    return kExitFailed;
  }
  bool agrees = true;
  if (reported == kExitSuccess || reported == kExitRestartRequired) {
    agrees =
        NameIsFree(host, state.UninstallDir) ||
        (reported == kExitRestartRequired && (IsQueuedForRestart(host, installationFinalPath) ||
                                              (pending && SeenPending(host, state.UninstallDir))));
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

void ReportOutcome(Host& host, const RunState& state, int exitCode, bool pending) {
  const std::string copyDir = ExtractDirectory(GetProgramPath(host));
  if (!IsRelocationDir(host, copyDir)) return;  // run as /U<dir>: nobody waits
  const OpenedFile file = host.OpenFileToAppend(copyDir + "\\" + kOutcomeFileName);
  if (!file) {
    Log(host, state, "outcome not reported: " + DescribeError(host, file.error));
    return;
  }
  const HeldFile held(host, file.id);
  const std::string text = std::to_string(exitCode) + "\r\n" +
                           (pending && exitCode == kExitRestartRequired ? kPendingLine : "");
  const HostResult written = host.AppendToOpenFile(held.id(), text);
  if (!written) {
    Log(host, state, "outcome not reported: " + DescribeError(host, written.error));
  }
}

}  // namespace axsetup
