// Emptying one directory of its files and removing it. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "host/host.h"
#include "uninstall/directory_check.h"
#include "uninstall/purge_result.h"
#include "uninstall/restart_plan.h"

namespace axsetup {

// Checks dir (CheckDirectory), then deletes the files directly inside it (read-only ones
// after making them archive-only), each by its exact listed name inside the held directory,
// leaves sub-directories alone, makes the program's directory current and removes dir through
// its handle. A root or a system folder is refused with its notice. A file that cannot be
// deleted waits for the restart, with a notice that says so, only where no user can redirect
// its deletion: elevated, it is renamed into a protected directory on its volume (the
// relocated copy's own, or a fresh one: ProtectedRelocationDir, CreateProtectedRunDir) and
// queued there under a name nobody can guess, the directory after it; one that cannot be
// renamed is queued in place when nobody else could redirect dir's final path
// (OthersMayRedirect). Otherwise, and always for a link or when not elevated, it gets the
// plain in-use notice and stays. When the
// directory stays with no file kept for good and no sub-directory, its removal is queued after
// its files under the same rule. A relative dir is made absolute first. A dir that is a
// link (junction, symbolic link, mount point) is not entered: only the link itself is removed,
// where the system allows, and never queued.
// shownDir, when given, is how a refusal's notice names dir (the caller resolved it from that).
PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir = "");

// What an installation's purge leaves to its end, so that an uninstall cut off before it
// leaves an installation whose uninstall still starts: the files named here (exact names,
// compared without regard to case) are deleted after every other entry, in the order given.
// With lastMovedTo set, the last of them is moved there instead (a running program's file can
// be moved, not deleted); when that move fails it is deleted like the others.
// They go only once everything else has gone or is queued for the restart (and keep set by
// the caller for something of its own that stays, says it has not): else they are kept.
struct PurgeLast {
  std::vector<std::string> names;
  std::string lastMovedTo;
  bool keep = false;
  // The sub-folders that go whole (ReadNamedFolders), before the names above; every other
  // sub-folder stays, and keeps them.
  std::vector<std::string> subDirs;
};

// The same for a directory checked beforehand; the check's verdict says what is done, and a
// held directory is listed in full, deleted from through its handle and closed at the end.
// progress, when given, counts the listing and each file as a step (see uninstall/progress.h).
PurgeResult PurgeChecked(Host& host, const RunState& state, CheckedDirectory& dir,
                         const std::string& shownDir = "", const PurgeLast& last = {},
                         ProgressCounters* progress = nullptr);

// What PurgeEntry did with an entry, for a caller that judges the directory again later.
enum class EntryFate {
  efDeleted,  // marked for deletion by this run
  efGone,     // its name was already free
  efPending,  // someone holds it with delete sharing: queued or kept
  efOther,    // it stays, goes aside or waits for the restart
};

// Deletes one file or link that the listing of the held directory dir (whose final path is
// finalPath, named shownDir in the log and the notices) showed, by its exact listed name; one
// that cannot be deleted goes aside, waits for the restart or stays, under plan (QueueOrKeep).
// Counted in result, stepped in progress. False when it stays for good, or is pending and may
// not wait for the restart. deleted, when given, is what its deletion in a batch gave.
bool PurgeEntry(Host& host, const RunState& state, RestartPlan& plan, DirId dir,
                const std::string& finalPath, const std::string& shownDir, const DirEntry& entry,
                PurgeResult& result, ProgressCounters* progress, EntryFate& fate,
                const EntryDeletion* deleted = nullptr);

// Files and links that the listing of a held folder showed, for PurgeEntries, which gives
// what became of each and how many of them stay for good or wait for the restart.
struct ListedFolder {
  ListedFolder(DirId id, const std::string& path, const std::string& name,
               const std::vector<DirEntry>& listed)
      : dir(id), finalPath(path), shown(name), entries(listed) {}
  DirId dir;
  const std::string& finalPath;
  const std::string& shown;
  const std::vector<DirEntry>& entries;
  std::vector<EntryFate> fates;
  int kept = 0;
  int queued = 0;
};

// PurgeEntry for each entry of folders in their order, the files of them all deleted through
// one batch of the host (DeleteEntries), each link in its place.
void PurgeEntries(Host& host, const RunState& state, RestartPlan& plan,
                  std::vector<ListedFolder>& folders, PurgeResult& result,
                  ProgressCounters* progress);

// Whether nothing is at path: its open fails for its absence alone. One that cannot be opened
// for another reason (access denied, a directory pending deletion) may still be there.
bool NameIsFree(Host& host, const std::string& path);

}  // namespace axsetup
