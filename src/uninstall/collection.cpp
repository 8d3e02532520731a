// Collection of what earlier relocations left.
#include "uninstall/collection.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/directory_check.h"
#include "uninstall/path_spelling.h"
#include "uninstall/redirection.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// A relocation makes its directory, copies and starts within this time.
constexpr FileTime kYoungAge = 60 * kFileTimeSecond;

// The most directories one run opens: what is left waits for the next run, so that no number
// of them holds an uninstall up for long.
constexpr std::size_t kMaxCollectedPerRun = 16;

// UnguessableName's shape: 32 hexadecimal digits.
bool IsUnguessableName(const std::string& name) {
  return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// What a relocation leaves in its directory, and the only entries collection deletes: the copy
// and the waiting program's file, each only with the running program's own bytes, the copy's
// result by its name alone, and the files given a fresh name to wait for the restart (the
// waiting program's, once the copy ended, and those the copy's purge moved aside), of any
// bytes. A directory holding anything else is left to its restart entries.
enum class Left { lProgram, lResult, lRenamed };
struct LeftByRelocation {
  std::string name;
  Left kind;
};

bool Known(Host& host, const std::string& name, Left& kind) {
  if (SameName(name, GetProgramFileName(host)) || SameName(name, WaitingFileName(host))) {
    kind = Left::lProgram;
  } else if (SameName(name, kOutcomeFileName)) {
    kind = Left::lResult;
  } else if (IsUnguessableName(name)) {
    kind = Left::lRenamed;
  } else {
    return false;
  }
  return true;
}

// Collects dir when it holds only what a relocation put there (Known), with at least one file
// of the running program's bytes: a user's own folder of that shape holding a file named
// "result" stays. Decided as the purge decides: dir is opened once without following a link,
// must lie inside temp once every link is resolved, and is listed, compared and deleted
// through that held directory. Only a directory that nobody else may change is read: a file
// that another user could open could be held with an opportunistic lock, and with it the read
// and the whole uninstall. The program's files are deleted first, so that a copy still running
// keeps everything. The directory itself stays, empty, in <Windows>\Temp, where its restart
// entry removes it: removed now, its name would be free for anyone to make again, as a link.
// In the user's temporary directory nothing was queued, and it is removed.
void CollectCopyDirectory(Host& host, const RunState& state, const std::string& dir,
                          const std::string& temp, const std::string& own) {
  CheckedDirectory checked = CheckDirectory(host, dir, temp);
  if (checked.verdict != DirVerdict::dvOpen) return;
  if (OthersMayRedirect(host, checked.finalPath, LastFolder::lfAside)) return;
  std::vector<LeftByRelocation> left;
  bool foreign = false;
  host.ListOpenDirectory(checked.held.id(), [&](const DirEntry& entry) {
    // A read-only file would stay after the others went: all of it or nothing.
    const bool plainFile =
        !(entry.attributes & (kAttrDirectory | kAttrReparsePoint | kAttrReadOnly));
    Left kind = Left::lResult;
    if (!plainFile || !Known(host, entry.name, kind) ||
        (kind == Left::lProgram && entry.size != own.size())) {
      foreign = true;
      return;
    }
    // A renamed file of the program's size may be the waiting program's: compared below.
    if (kind == Left::lRenamed && entry.size == own.size()) kind = Left::lProgram;
    left.push_back({entry.name, kind});
  });
  if (foreign) return;
  bool ownBytes = false;
  for (LeftByRelocation& file : left) {
    if (file.kind != Left::lProgram) continue;
    const bool same = HasBytes(host, EntryPath(checked.finalPath, file.name), own);
    if (same) {
      ownBytes = true;
    } else if (IsUnguessableName(file.name)) {
      file.kind = Left::lRenamed;
    } else {
      return;
    }
  }
  if (!ownBytes) return;
  for (const bool programs : {true, false}) {
    for (const LeftByRelocation& file : left) {
      if ((file.kind == Left::lProgram) != programs) continue;
      if (!host.DeleteFile(EntryPath(checked.finalPath, file.name))) return;  // still running
      Log(host, state, "deleted " + dir + "\\" + file.name);
    }
  }
  if (SameName(temp, SystemTempDir(host))) {
    Log(host, state, "left for its restart entry " + dir);
  } else if (host.RemoveOpenDirectory(checked.held.id())) {
    Log(host, state, "removed directory " + dir);
  }
}

// The relocation directories in <Windows>\Temp that restart entries name, the latest first:
// an earlier one has most likely been emptied by a run since, and whatever a run does not
// reach goes at the restart anyway. Every user may add folders there, so its listing is never
// read: only administrators can write the queue, and a folder a user planted is never opened,
// whatever its name, owner or age.
std::vector<std::string> QueuedRelocationDirs(Host& host, const std::string& temp,
                                              const std::string& base) {
  std::vector<std::string> names;
  std::vector<std::string> queue = host.PendingDeletionsAtRestart();
  std::reverse(queue.begin(), queue.end());
  for (std::string path : queue) {
    path = WithoutTrailingBackslashes(path);
    if (path.rfind("\\\\?\\", 0) == 0) path = path.substr(4);
    if (!SameName(ExtractDirectory(path), temp)) continue;
    const std::string name = ExtractFileName(path);
    if (!IsRelocationDirName(name, base)) continue;
    const bool seen = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return SameName(n, name); });
    if (!seen) names.push_back(name);
  }
  return names;
}

}  // namespace

void CollectEarlierCopies(Host& host, const RunState& state) {
  std::string own;
  if (!host.ReadFileBytes(GetProgramPath(host), kMaxProgramBytes, own)) return;
  const std::string base = GetProgramBaseName(host);
  const std::string system = SystemTempDir(host);
  const FileTime now = host.SystemTimeNow();
  std::size_t opened = 0;
  for (const std::string& temp : TempDirs(host)) {
    std::vector<std::string> dirs;
    const auto take = [&](const DirEntry& entry) {
      // A junction would lead the deletion out of the temporary directory.
      if ((entry.attributes & (kAttrDirectory | kAttrReparsePoint)) != kAttrDirectory) return;
      if (!IsRelocationDirName(entry.name, base)) return;
      // Another relocation may be between making its directory and starting its copy.
      if (entry.created > now || now - entry.created < kYoungAge) return;
      dirs.push_back(temp + "\\" + entry.name);
    };
    if (SameName(temp, system)) {
      // Each one's entry alone, by its exact name: its age, without opening it.
      for (const std::string& name : QueuedRelocationDirs(host, temp, base)) {
        if (dirs.size() + opened >= kMaxCollectedPerRun) break;
        host.ListDirectory(temp + "\\" + name, [&](const DirEntry& entry) {
          if (SameName(entry.name, name)) take(entry);
        });
      }
    } else {
      host.ListDirectory(temp + "\\*.*", take);
    }
    for (const std::string& dir : dirs) {
      if (opened == kMaxCollectedPerRun) {
        Log(host, state, "more earlier copies left for a later run");
        return;
      }
      ++opened;
      CollectCopyDirectory(host, state, dir, temp, own);
    }
  }
}

}  // namespace axsetup
