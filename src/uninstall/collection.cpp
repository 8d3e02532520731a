// Collection of what earlier relocations left.
#include "uninstall/collection.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/directory_check.h"
#include "uninstall/path_spelling.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// A relocation makes its directory, copies and starts within this time.
constexpr FileTime kYoungAge = 60 * kFileTimeSecond;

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

}  // namespace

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

}  // namespace axsetup
