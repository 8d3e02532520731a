// What the restart gets of a purge: a file the purge cannot delete, and a directory that stays
// for it, wait for the restart only where no user can redirect their deletion. Plain C++.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_state.h"
#include "host/host.h"
#include "uninstall/purge_result.h"

namespace axsetup {

// What one purge hands to the restart. The restart runs as SYSTEM and looks each entry's path
// up again: whoever can rename a folder on that path, or put a link in its place, chooses what
// it deletes. So a file the purge cannot delete is first renamed into a directory that only
// SYSTEM and Administrators can change, on the file's own volume (a rename never crosses one),
// and queued there; only a file that cannot be renamed (held without delete sharing) is queued
// where it is, and the directory after it, and only where nobody else could redirect its path
// (OthersMayRedirect). A file moved aside takes a name nobody can guess. A link is never queued,
// and only an elevated run asks for entries at all: the queue takes an administrator. Decided
// lazily, once per purge.
struct RestartPlan {
  std::string finalPath;  // the purged directory's
  enum class Elevation { evNotAsked, evElevated, evNot };
  Elevation elevation = Elevation::evNotAsked;
  bool asideAsked = false;  // whether a protected directory was looked for
  std::string aside;        // the protected directory files go into; empty: none
  bool asideFresh = false;  // made for this purge, which removes it again when left empty
  int movedAside = 0;       // files renamed into aside and queued there
  enum class PathVerdict { pvNotAsked, pvAdminOnly, pvOpen };
  PathVerdict path = PathVerdict::pvNotAsked;  // whether a folder on the path lets others in
  // The same for folders below it, by final path: true where none lets others in.
  std::vector<std::pair<std::string, bool>> below;
};

// A file the purge could not delete (error, its deletion's): renamed aside and queued there,
// queued in place, or kept, each with its notice, and logged on one line with the error and
// what became of it. exact is how the deletion named it (inside finalPath, the purged
// directory's), shown how the notices name it. moveTo, when given, renames it (through the
// held directory, after the check); else it is renamed by exact.
using MoveTo = std::function<HostResult(const std::string& target)>;
void QueueOrKeep(Host& host, const RunState& state, RestartPlan& plan, const std::string& finalPath,
                 const DirEntry& entry, const std::string& exact, const std::string& shown,
                 HostError error, PurgeResult& result, const MoveTo& moveTo = {});

// Whether a directory that stays for now (someone stands in it) could be queued for the
// restart under QueueRemovalAtRestart's rule: elevated, and no folder on its path open to
// others.
bool MayQueueRemoval(Host& host, RestartPlan& plan, const std::string& finalPath);

// A directory that stays only for files the restart deletes, or for a process that uses it
// now, is queued after those files, so that the restart finds it empty; under the same rule
// as a file queued in place. One that holds something else (a file kept, a sub-directory, or
// entries the listing did not show: it is not empty and nothing was queued) would survive the
// restart anyway and is not queued.
void QueueRemovalAtRestart(Host& host, const RunState& state, RestartPlan& plan,
                           const std::string& exact, const std::string& shown, HostResult removal,
                           PurgeResult& result);

// The protected directory goes after the files renamed into it: queued again when it is the
// relocation's, whose first entry came before them. One made for nothing is removed now.
void FinishAside(Host& host, const RunState& state, const RestartPlan& plan);

}  // namespace axsetup
