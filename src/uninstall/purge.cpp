// Directory purge.
#include "uninstall/purge.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/path_spelling.h"
#include "uninstall/progress.h"
#include "uninstall/restart_plan.h"

namespace axsetup {
namespace {

void LogRemoval(Host& host, const RunState& state, const std::string& full, HostResult removal) {
  Log(host, state,
      (removal ? "removed directory " : "directory stays ") + full +
          (removal ? std::string() : ": " + DescribeError(host, removal.error)));
}

}  // namespace

PurgeResult PurgeChecked(Host& host, const RunState& state, CheckedDirectory& dir,
                         const std::string& shownDir, const PurgeLast& last,
                         ProgressCounters* progress) {
  PurgeResult result;
  if (RefuseChecked(host, state, dir, shownDir.empty() ? dir.full : shownDir)) {
    result.refused = true;
    return result;
  }
  if (dir.verdict == DirVerdict::dvOutside) {
    Log(host, state, "refused " + dir.full + ": it lies outside its folder");
    result.removed = true;  // ignored like a value that leaves its folder
    return result;
  }
  RestartPlan plan;
  if (dir.verdict == DirVerdict::dvOpen) {
    plan.finalPath = dir.finalPath;
    // Every entry by the name it was listed under, inside the held directory.
    const auto purgeFile = [&](const DirEntry& entry) {
      const std::string exact = EntryPath(dir.finalPath, entry.name);
      const std::string path = dir.full + "\\" + entry.name;
      ProgressStep(progress, entry.name);
      if (entry.attributes & kAttrReadOnly) host.SetFileAttributes(exact, kAttrArchive);
      if (const HostResult deletion = host.DeleteFile(exact)) {
        ++result.deleted;
        Log(host, state, "deleted " + path);
      } else {
        Log(host, state, "kept " + path + ": " + DescribeError(host, deletion.error));
        ProgressStopsAt(progress, entry.name);
        QueueOrKeep(host, state, plan, dir.finalPath, entry, exact, path, result);
      }
    };
    std::vector<DirEntry> lastFound(last.names.size());  // an empty name: not listed
    // Listed in full first, so that the window knows how many files there are.
    std::vector<DirEntry> files;
    host.ListOpenDirectory(dir.held.id(), [&](const DirEntry& entry) {
      if (entry.attributes & kAttrDirectory) {
        ++result.subdirectories;
        return;
      }
      for (std::size_t i = 0; i < last.names.size(); ++i) {
        if (SameName(entry.name, last.names[i])) {
          lastFound[i] = entry;
          return;
        }
      }
      files.push_back(entry);
    });
    ProgressListed(progress,
                   files.size() + static_cast<std::size_t>(std::count_if(
                                      lastFound.begin(), lastFound.end(),
                                      [](const DirEntry& e) { return !e.name.empty(); })));
    for (const DirEntry& entry : files) purgeFile(entry);
    for (std::size_t i = 0; i < lastFound.size(); ++i) {
      if (lastFound[i].name.empty()) continue;
      if (i + 1 == lastFound.size() && !last.lastMovedTo.empty()) {
        const std::string exact = EntryPath(dir.finalPath, lastFound[i].name);
        const HostResult move = host.MoveFile(exact, last.lastMovedTo);
        Log(host, state,
            move ? "moved " + exact + " to " + last.lastMovedTo
                 : "not moved " + exact + ": " + DescribeError(host, move.error));
        if (move) continue;
      }
      purgeFile(lastFound[i]);
    }
  }
  // A process's current directory cannot be removed: leave it first. A program that ran from
  // the directory it purges and whose file went aside goes after it: Windows still names the
  // program by its old path.
  std::string current = GetProgramDir(host);
  if (plan.movedAside > 0 && SamePlace(host.GetFinalPath(current), dir.finalPath)) {
    current = plan.aside;
  }
  host.SetCurrentDirectory(current);
  HostResult removal;
  switch (dir.verdict) {
    case DirVerdict::dvOpen:
      removal = host.RemoveOpenDirectory(dir.held.id());
      dir.held.Close();
      break;
    case DirVerdict::dvLink:
      // Removing a link by its path leaves its target alone.
      removal = host.RemoveDirectory(dir.resolved);
      break;
    case DirVerdict::dvMissing:
      removal = HostResult{kErrorFileNotFound};
      break;
    default:
      removal = HostResult{267};  // ERROR_DIRECTORY: not a directory
      break;
  }
  result.removed = removal || dir.verdict == DirVerdict::dvMissing;
  if (dir.verdict == DirVerdict::dvMissing) {
    Log(host, state, "no directory " + dir.full);
  } else {
    LogRemoval(host, state, dir.full, removal);
  }
  // Queued by its final path: the name that was checked, whatever the user's spelling.
  if (!result.removed && dir.verdict == DirVerdict::dvOpen) {
    QueueRemovalAtRestart(host, state, plan, dir.finalPath, dir.full, removal, result);
  }
  FinishAside(host, state, plan);
  return result;
}

PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir) {
  CheckedDirectory checked = CheckDirectory(host, dir);
  return PurgeChecked(host, state, checked, shownDir.empty() ? dir : shownDir);
}

}  // namespace axsetup
