// The named sub-folders of an installation.
#include "uninstall/named_folders.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "settings/sub_dirs.h"
#include "uninstall/link_rule.h"
#include "uninstall/path_spelling.h"
#include "uninstall/progress.h"
#include "uninstall/purge.h"

namespace axsetup {
namespace {

// Logs "<what><path>: <why>", or without a why "<what><path>".
void LogWhy(Host& host, const RunState& state, const char* what, const std::string& path,
            const std::string& why = std::string()) {
  Log(host, state, what + path + (why.empty() ? std::string() : ": " + why));
}

// Whether the folder inner (components joined by \) is outer or lies inside it.
bool Within(const std::string& inner, const std::string& outer) {
  // The size test comes first so that inner[outer.size()] stays in range, and the backslash test
  // stops at a component's end: "plugins\a" lies within "plugins", while "plugins2" does not, its
  // eighth character being '2'.
  return outer.size() <= inner.size() && SameName(inner.substr(0, outer.size()), outer) &&
         (inner.size() == outer.size() || inner[outer.size()] == '\\');
}

// What the link rule keeps in place, never entered, and why; empty for anything else.
std::string KeptInPlace(EntryKind kind) {
  if (kind == EntryKind::ekMountPoint) return "a volume's mount point is kept";
  if (kind == EntryKind::ekForeignDirectory) return "its contents live elsewhere";
  return std::string();
}

// What a held folder lists.
std::vector<DirEntry> Listing(Host& host, DirId id) {
  std::vector<DirEntry> entries;
  host.ListOpenDirectory(id, [&](const DirEntry& entry) { entries.push_back(entry); });
  return entries;
}

// Holds entry, a directory that folders[parent] listed, as the next folder of trees; else
// why not.
std::string Hold(Host& host, NamedTrees& trees, std::size_t parent, const DirEntry& entry) {
  // Opened through the parent's handle and checked against the listed entry, so that a directory
  // swapped in since the listing is refused with kErrorEntryChanged instead of being emptied.
  const OpenedDirectory opened = host.OpenEntryDirectory(trees.folders[parent].id, entry);
  if (!opened) {
    return opened.error == kErrorEntryChanged ? "it is no longer the entry listed"
                                              : DescribeError(host, opened.error);
  }
  // Built apart and appended last: push_back may move the whole vector, so callers use indexes
  // into trees.folders and keep no reference to a folder across this call.
  NamedTrees::Folder folder;
  folder.held = HeldDirectory(host, opened.id);
  folder.id = opened.id;
  folder.finalPath = EntryPath(trees.folders[parent].finalPath, entry.name);
  folder.shown = trees.folders[parent].shown + "\\" + entry.name;
  folder.name = entry.name;
  folder.parent = parent;
  folder.depth = trees.folders[parent].depth + 1;
  trees.folders.push_back(std::move(folder));
  return std::string();
}

// Lists every folder below folders[first], each held, parents before their children.
void ListBelow(Host& host, const RunState& state, NamedTrees& trees, std::size_t first) {
  // The vector is also the queue of the walk: Hold appends to it and the size is read again on
  // every pass, so the folders found here are listed in their turn. A child thus gets a higher
  // index than its parent, which PurgeNamedTrees relies on.
  for (std::size_t i = first; i < trees.folders.size(); ++i) {
    for (const DirEntry& entry : Listing(host, trees.folders[i].id)) {
      const EntryKind kind = KindOfEntry(entry);
      std::string why = KeptInPlace(kind);
      if (why.empty() && kind != EntryKind::ekDirectory) {
        // Links land here beside the files: they are removed as entries, and nothing opens them as
        // directories.
        trees.folders[i].files.push_back(entry);
        continue;
      }
      // A folder at depth 1000 is still held and its files listed; its sub-folders, which would be
      // at depth 1001, are kept.
      if (why.empty() && trees.folders[i].depth == kMaxTreeDepth) {
        static_assert(kMaxTreeDepth == 1000, "the line below names it");
        why = "deeper than 1000 folders below the one named";
      }
      if (why.empty()) why = Hold(host, trees, i, entry);
      if (why.empty()) continue;
      // Counted on the folder that lists the entry, so that PurgeNamedTrees does not try to remove
      // that folder or those above it up to the named one.
      ++trees.folders[i].stays;
      LogWhy(host, state, "kept ", trees.folders[i].shown + "\\" + entry.name, why);
    }
  }
}

}  // namespace

bool AmongNames(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& one : names) {
    if (SameName(one, name)) return true;
  }
  return false;
}

std::vector<std::string> ReadNamedFolders(Host& host, const RunState& state,
                                          const std::string& settingsPath) {
  const SettingsFile file = OpenSettingsFile(host, settingsPath);
  std::vector<std::string> named;
  // Numbering starts at 1 and the first empty value ends it: with SubDir1, SubDir2 and SubDir4
  // set, SubDir4 is not read.
  for (unsigned n = 1;; ++n) {
    const std::string value = ReadSubDirEntry(host, file, n);
    if (value.empty()) break;
    std::string folder;
    std::string why;
    if (TakeSubDir(value, folder, why)) {
      named.push_back(folder);
    } else {
      LogWhy(host, state, "refused SubDir", std::to_string(n) + "=" + value, why);
    }
  }
  // A value inside another goes with it; of two equal ones, the first stands.
  std::vector<std::string> kept;
  // Compared with all the named values, not just those kept so far, so order does not matter. For
  // "a\b", "A", "a": the first is longer than "A" and inside it, so it goes; "A" and "a" are
  // equal, and the later one goes, which leaves "A".
  for (std::size_t i = 0; i < named.size(); ++i) {
    bool covered = false;
    for (std::size_t j = 0; j < named.size(); ++j) {
      covered = covered || (i != j && Within(named[i], named[j]) &&
                            (named[i].size() > named[j].size() || j < i));
    }
    if (!covered) kept.push_back(named[i]);
  }
  return kept;
}

std::size_t NamedTrees::Steps() const {
  std::size_t steps = 0;
  // Matches the steps of the purge: one for a file or link, one for a folder to be removed, none
  // for a folder on the way. One named link plus one named folder of three files gives 1 + 3 + 1 =
  // 5.
  for (const Folder& folder : folders) steps += folder.files.size() + (folder.onTheWay ? 0 : 1);
  return steps;
}

NamedTrees ListNamedTrees(Host& host, const RunState& state, DirId dir,
                          const std::string& finalPath, const std::string& shownDir,
                          const std::vector<std::string>& named) {
  NamedTrees trees;
  // Index 0 is the installation directory itself. Its held member stays empty because the caller
  // owns the handle, and onTheWay keeps it from being removed.
  trees.folders.emplace_back();
  trees.folders[0].id = dir;
  trees.folders[0].finalPath = finalPath;
  trees.folders[0].shown = shownDir;
  trees.folders[0].onTheWay = true;
  for (const std::string& folder : named) {
    std::size_t parent = 0;
    std::string shown = shownDir;
    std::string why;  // set when the folder is not reached
    // After the last component start is folder.size() + 1, which ends the loop: "lib\plugins" is
    // read at 0 and 4, then start is 12 against a size of 11. Two names that share "lib" each hold
    // it again, as separate entries on the way.
    for (std::size_t start = 0; start <= folder.size() && why.empty();) {
      std::size_t end = folder.find('\\', start);
      if (end == std::string::npos) end = folder.size();
      const std::string component = folder.substr(start, end - start);
      const bool last = end == folder.size();
      start = end + 1;
      DirEntry entry;
      int matches = 0;
      for (const DirEntry& listed : Listing(host, trees.folders[parent].id)) {
        // The first match is kept but counting goes on, so that case twins show up as more than
        // one. Files of that name do not count.
        if ((listed.attributes & kAttrDirectory) && SameName(listed.name, component) &&
            matches++ == 0) {
          entry = listed;
        }
      }
      shown += "\\" + (matches == 1 ? entry.name : component);
      const EntryKind kind = KindOfEntry(entry);
      if (matches != 1) {
        why = matches == 0 ? "no such folder" : "more than one entry matches its name";
      } else if (!(why = KeptInPlace(kind)).empty()) {
      } else if (kind == EntryKind::ekLink) {
        if (last) trees.folders[parent].files.push_back(entry);  // removed as a link
        if (!last) why = "a link is never entered";
      } else if ((why = Hold(host, trees, parent, entry)).empty()) {
        parent = trees.folders.size() - 1;
        trees.folders[parent].onTheWay = !last;
        if (last) {
          // Hold counted from the installation directory, which would make this 2 for
          // "lib\plugins"; the depth limit counts from the named folder, so it is reset before the
          // walk below starts.
          trees.folders[parent].depth = 0;
          ListBelow(host, state, trees, parent);
        }
      }
    }
    if (!why.empty()) LogWhy(host, state, "not reached ", shown, why);
  }
  return trees;
}

void PurgeNamedTrees(Host& host, const RunState& state, RestartPlan& plan, NamedTrees& trees,
                     PurgeResult& result, ProgressCounters* progress,
                     std::vector<std::string>& passed) {
  if (trees.folders.empty()) return;
  // The installation directory's entries here are the named links.
  NamedTrees::Folder& own = trees.folders[0];
  for (const DirEntry& entry : own.files) {
    // result runs on over the whole uninstall, so the difference before and after the call is this
    // entry's share.
    const int kept = result.kept;
    const int queued = result.queued;
    EntryFate fate = EntryFate::efOther;
    if (PurgeEntry(host, state, plan, own.id, own.finalPath, own.shown, entry, result, progress,
                   fate)) {
      passed.push_back(entry.name);
    }
    own.stays += result.kept - kept;
    own.waits += result.queued - queued;
  }
  // The files of every folder below as one batch, each folder's in their order.
  std::vector<ListedFolder> below;
  // Starts at 1 because the installation directory's links are done above; below[i - 1] therefore
  // belongs to folders[i].
  for (std::size_t i = 1; i < trees.folders.size(); ++i) {
    const NamedTrees::Folder& folder = trees.folders[i];
    below.emplace_back(folder.id, folder.finalPath, folder.shown, folder.files);
  }
  PurgeEntries(host, state, plan, below, result, progress);
  for (std::size_t i = 1; i < trees.folders.size(); ++i) {
    trees.folders[i].stays += below[i - 1].kept;
    trees.folders[i].waits += below[i - 1].queued;
  }
  // The deepest first: every folder comes after its parent, and goes before it.
  for (std::size_t i = trees.folders.size(); i-- > 0;) {
    // By now all folders below this one have added their counts to it, so stays and waits are
    // final.
    NamedTrees::Folder& folder = trees.folders[i];
    if (folder.onTheWay) continue;
    ProgressStep(progress, folder.shown);
    bool waits = false;  // its removal is queued after what the restart deletes in it
    // Preset as a failure, so that a folder with something staying in it takes the failing path
    // without a removal being tried.
    HostResult removal{kErrorDirNotEmpty};
    if (folder.stays == 0) removal = host.RemoveOpenDirectory(folder.id);
    // Let go before the parent's turn: on Windows a deleted directory can keep its name while a
    // handle to it is open, and the parent would then not be empty.
    folder.held.Close();
    if (removal) {
      LogWhy(host, state, "removed directory ", folder.shown);
    } else {
      LogWhy(host, state, "directory stays ", folder.shown,
             folder.stays ? "something in it stays" : DescribeError(host, removal.error));
    }
    // Queued only when nothing in it stays for good. If queueing fails too, the folder itself
    // counts as staying, and so holds its parent back.
    if (!removal && folder.stays == 0) {
      PurgeResult waiting;
      waiting.queued = folder.waits;
      QueueRemovalAtRestart(host, state, plan, folder.finalPath, folder.shown, removal, waiting);
      waits = waiting.removalQueued;
      if (!waits) ++folder.stays;
    }
    // What stays keeps its parent, and the installation directory's own sub-folder with it.
    trees.folders[folder.parent].stays += folder.stays;
    // A queued folder counts as one waiting entry of its parent, however many wait inside it; a
    // removed one adds nothing.
    trees.folders[folder.parent].waits += waits ? 1 : 0;
    if (folder.parent == 0 && folder.stays == 0) passed.push_back(folder.name);
  }
}

}  // namespace axsetup
