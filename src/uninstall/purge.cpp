// Directory purge.
#include "uninstall/purge.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/messages.h"
#include "host/entry_deletion.h"
#include "locations/locations.h"
#include "uninstall/link_rule.h"
#include "uninstall/named_folders.h"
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

// A line about one entry: what, its path, and why where there is a reason.
void LogEntry(Host& host, const RunState& state, const char* what, const std::string& path,
              const char* why = nullptr) {
  std::string line = what + path;
  if (why) line += std::string(": ") + why;
  Log(host, state, line);
}

// A name this run marked for deletion that is still there: someone holds it with delete
// sharing. It goes when they let go, and the restart takes it at the latest; no notice: the
// user can do nothing about it. True when it waits for the restart.
bool QueuePending(Host& host, const RunState& state, RestartPlan& plan,
                  const std::string& finalPath, const DirEntry& entry, const std::string& exact,
                  const std::string& path, PurgeResult& result) {
  if (KindOfEntry(entry) != EntryKind::ekLink && MayQueueRemoval(host, plan, finalPath)) {
    if (host.DeleteAtRestart(exact)) {
      ++result.queued;
      LogEntry(host, state, "queued for restart ", path, "pending deletion, someone holds it");
      return true;
    }
  }
  ++result.kept;
  LogEntry(host, state, "kept ", path, "pending deletion, and it may not be queued");
  return false;
}

}  // namespace

bool PurgeEntry(Host& host, const RunState& state, RestartPlan& plan, DirId dir,
                const std::string& finalPath, const std::string& shownDir, const DirEntry& entry,
                PurgeResult& result, ProgressCounters* progress, EntryFate& fate,
                const EntryDeletion* deleted) {
  const std::string exact = EntryPath(finalPath, entry.name);
  const std::string path = shownDir + "\\" + entry.name;
  ProgressStep(progress, entry.name);
  const bool link = KindOfEntry(entry) == EntryKind::ekLink;
  if (link && !(entry.attributes & kAttrDirectory) && (entry.attributes & kAttrReadOnly)) {
    host.SetFileAttributes(exact, WithoutReadOnly(entry.attributes));
  }
  // A link goes as itself, never its target: a directory link through a handle that shows it,
  // a file link by its exact name.
  const EntryDeletion deletion =
      deleted ? *deleted
      : !link ? host.DeleteEntry(dir, entry)
              : EntryDeletion{entry.attributes & kAttrDirectory ? host.RemoveLinkEntry(dir, entry)
                                                                : host.DeleteFile(exact)};
  fate = EntryFate::efOther;
  if (deletion) {
    ++result.deleted;
    fate = EntryFate::efDeleted;
    LogEntry(host, state, "deleted ", path);
    return true;
  }
  // A name the system says is free is gone, whoever removed it.
  if (deletion.error == kErrorFileNotFound || deletion.error == kErrorPathNotFound) {
    ++result.deleted;
    fate = EntryFate::efGone;
    LogEntry(host, state, "gone ", path, "it went since the listing");
    return true;
  }
  // A settings file that waits so lets the program's file go: it would start nothing.
  if (deletion.error == kErrorDeletePending) {
    fate = EntryFate::efPending;
    return QueuePending(host, state, plan, finalPath, entry, exact, path, result);
  }
  if (deletion.error == kErrorEntryChanged || deletion.error == kErrorReadOnlyLinks) {
    ++result.kept;
    LogEntry(host, state, "kept ", path,
             deletion.error == kErrorEntryChanged
                 ? "it is no longer the entry listed"
                 : ("read-only with " + std::to_string(deletion.names) +
                    " names: clearing the bit would change the other names")
                       .c_str());
    return false;
  }
  ProgressStopsAt(progress, entry.name);
  const int keptBefore = result.kept;
  MoveTo moveTo;
  if (!link) {
    moveTo = [&](const std::string& target) { return host.MoveEntry(dir, entry, target); };
  }
  QueueOrKeep(host, state, plan, finalPath, entry, exact, path, deletion.error, result, moveTo);
  return result.kept == keptBefore;
}

void PurgeEntries(Host& host, const RunState& state, RestartPlan& plan,
                  std::vector<ListedFolder>& folders, PurgeResult& result,
                  ProgressCounters* progress) {
  // The files go through the host as one batch; each link keeps its own way, in its place.
  std::vector<HeldEntry> files;
  for (ListedFolder& folder : folders) {
    folder.fates.assign(folder.entries.size(), EntryFate::efOther);
    for (const DirEntry& entry : folder.entries) {
      if (KindOfEntry(entry) != EntryKind::ekLink) files.push_back(HeldEntry{folder.dir, entry});
    }
  }
  std::size_t at = 0;    // the folder of the first entry not yet purged
  std::size_t next = 0;  // that entry
  const auto purge = [&](const EntryDeletion* deletion) {
    ListedFolder& folder = folders[at];
    const int kept = result.kept;
    const int queued = result.queued;
    PurgeEntry(host, state, plan, folder.dir, folder.finalPath, folder.shown, folder.entries[next],
               result, progress, folder.fates[next], deletion);
    folder.kept += result.kept - kept;
    folder.queued += result.queued - queued;
    ++next;
  };
  // Up to the next file, or to the end: the links on the way go.
  const auto purgeLinks = [&] {
    for (; at < folders.size(); ++at, next = 0) {
      while (next < folders[at].entries.size()) {
        if (KindOfEntry(folders[at].entries[next]) != EntryKind::ekLink) return;
        purge(nullptr);
      }
    }
  };
  // Each result comes in order: after the links before it, it is the next entry.
  host.DeleteEntries(files, [&](std::size_t, const EntryDeletion& deletion) {
    purgeLinks();
    purge(&deletion);
  });
  purgeLinks();
}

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
  // By name and file number: what this run deleted (a name still listed is pending deletion:
  // someone holds it with delete sharing), and what it has accounted for otherwise (queued,
  // kept, or one of the last names). A file made again under a deleted name has another number;
  // a late file under another name may reuse a freed number where the volume's numbers carry no
  // sequence (Wine's come from inodes). Looked up only for what is still listed at the end.
  using Listed = std::pair<std::string, std::uint64_t>;
  std::vector<Listed> marked;
  std::vector<Listed> gone;              // their open found no file: gone, unless still listed
  std::vector<std::uint64_t> accounted;  // sub-directories as listed too
  std::vector<std::string> keptNames;    // exactly as listed: the entry there now may be another
  const auto holds = [](const auto& items, const auto& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
  };
  // True when it waits for the restart.
  const auto queuePending = [&](const DirEntry& entry, const std::string& exact,
                                const std::string& path) {
    accounted.push_back(entry.fileId);
    return QueuePending(host, state, plan, dir.finalPath, entry, exact, path, result);
  };
  // The directory as it is now against what this run did: a name it deleted that is still
  // listed is pending deletion and queued where the restart may take it; anything else new
  // stays, and so keeps the way back.
  const auto judgeListing = [&] {
    host.ListOpenDirectory(dir.held.id(), [&](const DirEntry& entry) {
      if (holds(accounted, entry.fileId)) return;
      const std::string path = dir.full + "\\" + entry.name;
      if (entry.attributes & kAttrDirectory) {
        accounted.push_back(entry.fileId);
        ++result.subdirectories;
        LogEntry(host, state, "kept ", path, "a folder made after the listing");
      } else if (holds(marked, Listed(entry.name, entry.fileId))) {
        --result.deleted;  // not yet
        queuePending(entry, EntryPath(dir.finalPath, entry.name), path);
      } else if (holds(gone, Listed(entry.name, entry.fileId))) {
        // Still there: a link to nothing, as Wine lists one, which its open follows.
        accounted.push_back(entry.fileId);
        --result.deleted;
        ++result.kept;
        LogEntry(host, state, "kept ", path, "listed, but its name reaches no file");
      } else if (!holds(keptNames, entry.name)) {
        accounted.push_back(entry.fileId);
        ++result.kept;
        LogEntry(host, state, "kept ", path, "it came after the listing");
      }
    });
  };
  if (dir.verdict == DirVerdict::dvOpen) {
    plan.finalPath = dir.finalPath;
    // Every file through the held directory, by the name it was listed under, and only while
    // that name still reaches the entry listed: a swap after the listing acts on nothing. A
    // link listed as one is deleted by its exact name, which removes the link itself.
    const auto note = [&](const DirEntry& entry, EntryFate fate) {
      if (fate == EntryFate::efDeleted) {
        marked.emplace_back(entry.name, entry.fileId);
      } else if (fate == EntryFate::efGone) {
        gone.emplace_back(entry.name, entry.fileId);
      } else {
        accounted.push_back(entry.fileId);
        if (fate == EntryFate::efOther) keptNames.push_back(entry.name);
      }
    };
    const auto purgeFile = [&](const DirEntry& entry) {
      EntryFate fate = EntryFate::efOther;
      const bool done = PurgeEntry(host, state, plan, dir.held.id(), dir.finalPath, dir.full, entry,
                                   result, progress, fate);
      note(entry, fate);
      return done;
    };
    // Each last name as listed, matched without regard to case; where letter case alone tells
    // entries apart (a case-sensitive directory), one of them is that name and the others are
    // files like any other: the running program's own file, else the exact spelling, else the
    // first listed.
    std::vector<DirEntry> lastFound(last.names.size());  // an empty name: not listed
    std::vector<DirEntry> files;
    std::vector<DirEntry> subfolders;
    std::string image;  // the running program's identity, asked for twins alone
    const auto rank = [&](const DirEntry& entry, const std::string& name) {
      if (image.empty()) image = host.GetFileIdentity(host.GetModuleFileName());
      return (entry.name == name ? 1 : 0) +
             (host.GetFileIdentity(EntryPath(dir.finalPath, entry.name)) == image ? 2 : 0);
    };
    host.ListOpenDirectory(dir.held.id(), [&](const DirEntry& entry) {
      if (entry.attributes & kAttrDirectory) {
        subfolders.push_back(entry);
        accounted.push_back(entry.fileId);
        const EntryKind kind = KindOfEntry(entry);
        if (kind == EntryKind::ekMountPoint || kind == EntryKind::ekForeignDirectory) {
          LogEntry(host, state, "kept ", dir.full + "\\" + entry.name,
                   kind == EntryKind::ekMountPoint ? "a volume's mount point"
                                                   : "its contents live elsewhere");
        }
        return;
      }
      for (std::size_t i = 0; i < last.names.size(); ++i) {
        if (!SameName(entry.name, last.names[i])) continue;
        if (lastFound[i].name.empty()) {
          lastFound[i] = entry;
          return;
        }
        DirEntry other = entry;
        if (rank(other, last.names[i]) > rank(lastFound[i], last.names[i])) {
          std::swap(other, lastFound[i]);
        }
        LogEntry(host, state,
                 "last of names that differ only in case: ", dir.full + "\\" + lastFound[i].name);
        files.push_back(other);
        return;
      }
      files.push_back(entry);
    });
    for (const DirEntry& entry : lastFound) accounted.push_back(entry.fileId);
    NamedTrees trees =
        ListNamedTrees(host, state, dir.held.id(), dir.finalPath, dir.full, last.subDirs);
    ProgressListed(progress, files.size() + trees.Steps() +
                                 static_cast<std::size_t>(std::count_if(
                                     lastFound.begin(), lastFound.end(),
                                     [](const DirEntry& e) { return !e.name.empty(); })));
    std::vector<ListedFolder> own{ListedFolder(dir.held.id(), dir.finalPath, dir.full, files)};
    PurgeEntries(host, state, plan, own, result, progress);
    for (std::size_t i = 0; i < files.size(); ++i) note(files[i], own[0].fates[i]);
    // The named trees go after the directory's own files, and before its last names.
    std::vector<std::string> passed;
    PurgeNamedTrees(host, state, plan, trees, result, progress, passed);
    trees = NamedTrees();
    for (const DirEntry& entry : subfolders) {
      if (AmongNames(passed, entry.name)) continue;
      ++result.subdirectories;
      result.stays.push_back(entry.name);
      // A named one that stays was logged with its reason, and so were a mount point and a
      // folder whose contents live elsewhere.
      const EntryKind kind = KindOfEntry(entry);
      if (!AmongNames(last.subDirs, entry.name) &&
          (kind == EntryKind::ekDirectory || kind == EntryKind::ekLink)) {
        LogEntry(host, state, "kept sub-folder ", dir.full + "\\" + entry.name,
                 kind == EntryKind::ekLink ? "a link, never entered"
                 : last.names.empty()      ? nullptr
                                           : "not named in [UnInstall] SubDirN");
      }
    }
    // What starts the uninstall again goes only once nothing else stays past the restart, on
    // the directory as it is now: a file kept, a sub-directory, a file that came since the
    // listing, a name pending deletion that cannot be queued, something the caller kept, or a
    // directory someone stands in that could not be queued. Otherwise it stays, and the entry's
    // line can finish the work.
    const bool anyLast = std::any_of(lastFound.begin(), lastFound.end(),
                                     [](const DirEntry& e) { return !e.name.empty(); });
    if (anyLast) judgeListing();
    bool wayBack =
        last.keep || result.kept > 0 || result.subdirectories > 0 ||
        (!host.HeldForRemoval(dir.held.id()) && !MayQueueRemoval(host, plan, dir.finalPath));
    for (std::size_t i = 0; i < lastFound.size(); ++i) {
      if (lastFound[i].name.empty()) continue;
      const std::string exact = EntryPath(dir.finalPath, lastFound[i].name);
      if (wayBack) {
        ++result.kept;
        LogEntry(host, state, "kept ", dir.full + "\\" + lastFound[i].name,
                 "something else stays, and the uninstall must start again");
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
      // Its removal is queued only when the directory as it is now holds nothing but what the
      // restart deletes.
      if (!removal && result.kept == 0 && result.subdirectories == 0) judgeListing();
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
