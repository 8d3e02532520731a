// Directory purge.
#include "uninstall/purge.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/link_rule.h"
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
    // Every file through the held directory, by the name it was listed under, and only while
    // that name still reaches the entry listed: a swap after the listing acts on nothing. A
    // link listed as one is deleted by its exact name, which removes the link itself.
    const auto purgeFile = [&](const DirEntry& entry) {
      const std::string exact = EntryPath(dir.finalPath, entry.name);
      const std::string path = dir.full + "\\" + entry.name;
      ProgressStep(progress, entry.name);
      const bool link = KindOfEntry(entry) == EntryKind::ekLink;
      if (link && (entry.attributes & kAttrReadOnly)) host.SetFileAttributes(exact, kAttrArchive);
      const HostResult deletion =
          link ? host.DeleteFile(exact) : host.DeleteEntry(dir.held.id(), entry);
      if (deletion) {
        ++result.deleted;
        Log(host, state, "deleted " + path);
        return true;
      }
      if (deletion.error == kErrorEntryChanged) {
        ++result.kept;
        Log(host, state, "kept " + path + ": it is no longer the entry listed");
        return false;
      }
      Log(host, state, "kept " + path + ": " + DescribeError(host, deletion.error));
      ProgressStopsAt(progress, entry.name);
      const int keptBefore = result.kept;
      MoveTo moveTo;
      if (!link) {
        moveTo = [&](const std::string& target) {
          return host.MoveEntry(dir.held.id(), entry, target);
        };
      }
      QueueOrKeep(host, state, plan, dir.finalPath, entry, exact, path, result, moveTo);
      return result.kept == keptBefore;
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
    // What starts the uninstall again goes only once nothing else stays past the restart: a
    // file kept, a sub-directory, something the caller kept, or a directory someone stands in
    // that could not be queued. Otherwise it stays, and the entry's line can finish the work.
    bool wayBack =
        last.keep || result.kept > 0 || result.subdirectories > 0 ||
        (!host.HeldForRemoval(dir.held.id()) && !MayQueueRemoval(host, plan, dir.finalPath));
    for (std::size_t i = 0; i < lastFound.size(); ++i) {
      if (lastFound[i].name.empty()) continue;
      const std::string exact = EntryPath(dir.finalPath, lastFound[i].name);
      if (wayBack) {
        ++result.kept;
        Log(host, state,
            "kept " + dir.full + "\\" + lastFound[i].name +
                ": something else stays, and the uninstall must start again");
        continue;
      }
      if (i + 1 == lastFound.size() && !last.lastMovedTo.empty()) {
        const HostResult move = host.MoveEntry(dir.held.id(), lastFound[i], last.lastMovedTo);
        Log(host, state,
            move ? "moved " + exact + " to " + last.lastMovedTo
                 : "not moved " + exact + ": " + DescribeError(host, move.error));
        if (move) continue;
      }
      // The settings file kept keeps the program's file too.
      if (!purgeFile(lastFound[i])) wayBack = true;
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
  // A removal that took without POSIX semantics leaves the name while someone else holds the
  // directory (a folder watcher): it is pending deletion, and goes when they let go, at the
  // latest at the restart. Windows then refuses every open of it; Wine opens it as before.
  if (removal && dir.verdict == DirVerdict::dvOpen && !NameIsFree(host, dir.finalPath)) {
    result.removed = false;
    result.pending = true;
    removal = HostResult{kErrorDeletePending};
    Log(host, state, "directory pending deletion " + dir.full + ": someone else still holds it");
  }
  // Queued by its final path: the name that was checked, whatever the user's spelling.
  if (!result.removed && dir.verdict == DirVerdict::dvOpen) {
    QueueRemovalAtRestart(host, state, plan, dir.finalPath, dir.full, removal, result);
  }
  FinishAside(host, state, plan);
  return result;
}

bool NameIsFree(Host& host, const std::string& path) {
  const OpenedDirectory opened = host.OpenDirectory(path);
  const HeldDirectory held(host, opened.id);
  return !opened && (opened.error == kErrorFileNotFound || opened.error == kErrorPathNotFound);
}

PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir) {
  CheckedDirectory checked = CheckDirectory(host, dir);
  return PurgeChecked(host, state, checked, shownDir.empty() ? dir : shownDir);
}

}  // namespace axsetup
