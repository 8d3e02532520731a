// What the restart gets of a purge.
#include "uninstall/restart_plan.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "uninstall/link_rule.h"
#include "uninstall/path_spelling.h"
#include "uninstall/redirection.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// Asked only of a purge that meets a file it cannot delete, like everything in the plan.
bool Elevated(Host& host, RestartPlan& plan) {
  using Elevation = RestartPlan::Elevation;
  if (plan.elevation == Elevation::evNotAsked) {
    plan.elevation = host.IsElevated() ? Elevation::evElevated : Elevation::evNot;
  }
  return plan.elevation == Elevation::evElevated;
}

// The protected directory of this run on the purged directory's volume: the relocation's own
// when it lies there, else a fresh one (in <Windows>\Temp when that lies there, else in the
// volume's root), itself queued once files went into it.
const std::string& AsideDirectory(Host& host, const RunState& state, RestartPlan& plan) {
  if (plan.asideAsked) return plan.aside;
  plan.asideAsked = true;
  const std::string volume = host.GetVolumePath(plan.finalPath);
  if (volume.empty()) return plan.aside;
  const std::string relocation = ProtectedRelocationDir(host);
  if (!relocation.empty() && SamePlace(host.GetVolumePath(relocation), volume)) {
    plan.aside = relocation;
    return plan.aside;
  }
  const std::string systemTemp = SystemTempDir(host);
  const std::string parent =
      !systemTemp.empty() && SamePlace(host.GetVolumePath(systemTemp), volume)
          ? systemTemp
          : WithoutTrailingBackslashes(volume);
  const std::string fresh = CreateProtectedRunDir(host, parent);
  if (fresh.empty()) return plan.aside;
  // A file system that keeps no access lists (FAT) gives anyone the run of it, and a root
  // that lets others delete its entries lets them rename it away and put a link in its place.
  if (OthersMayRedirect(host, fresh, LastFolder::lfAside)) {
    host.RemoveDirectory(fresh);
    Log(host, state, "not protected, removed " + fresh);
    return plan.aside;
  }
  Log(host, state, "protected directory " + fresh);
  plan.aside = fresh;
  plan.asideFresh = true;
  return plan.aside;
}

// Whether nobody else could redirect a path inside the purged directory (by its final path),
// or the directory itself: only then is it queued as it stands.
bool SafeInPlace(Host& host, RestartPlan& plan, const std::string& finalPath) {
  using PathVerdict = RestartPlan::PathVerdict;
  // A folder below the purged directory (a named tree's) is judged along its own whole path.
  if (!SamePlace(finalPath, plan.finalPath)) {
    for (const auto& [path, safe] : plan.below) {
      if (path == finalPath) return safe;
    }
    plan.below.emplace_back(finalPath, !OthersMayRedirect(host, finalPath));
    return plan.below.back().second;
  }
  if (plan.path == PathVerdict::pvNotAsked) {
    plan.path = OthersMayRedirect(host, finalPath) ? PathVerdict::pvOpen : PathVerdict::pvAdminOnly;
  }
  return plan.path == PathVerdict::pvAdminOnly;
}

void NoticeQueued(Host& host, const RunState& state, const std::string& shown) {
  ShowNotice(host, state,
             "无法删除 [" + shown + "] 文件，可能正在使用。重新启动计算机后将删除它。");
}

void NoticeKept(Host& host, const RunState& state, const std::string& shown) {
  ShowNotice(host, state, "无法删除 [" + shown + "] 文件，可能正在使用。");
}

}  // namespace

// A file the purge could not delete: renamed aside and queued there, queued in place, or kept,
// on one line that says why it stayed and what became of it. exact is how the deletion named it
// (inside dir's final path), shown how the notices name it.
void QueueOrKeep(Host& host, const RunState& state, RestartPlan& plan, const std::string& finalPath,
                 const DirEntry& entry, const std::string& exact, const std::string& shown,
                 HostError error, PurgeResult& result, const MoveTo& moveTo) {
  const std::string line = "not deleted " + shown + ": " + DescribeErrorName(host, error) + ": ";
  std::string why = "only an administrator may queue it";
  std::string notMoved;  // why it did not go aside, where it was tried
  if (KindOfEntry(entry) == EntryKind::ekLink) {
    why = "a link is never queued";
  } else if (Elevated(host, plan)) {
    if (const std::string& aside = AsideDirectory(host, state, plan); !aside.empty()) {
      // A name nobody knew beforehand: no earlier move into the directory, of this run or
      // another, took it, and nobody can have put a file of that name anywhere else for the
      // restart to delete, should the directory go and a link take its place.
      const std::string name = UnguessableName(host);
      const std::string moved = WithTrailingBackslash(aside) + name;
      const HostResult move =
          name.empty() ? HostResult{} : (moveTo ? moveTo(moved) : host.MoveFile(exact, moved));
      if (move.error == kErrorEntryChanged) {
        // Swapped since the listing: what the name reaches now was never checked.
        ++result.kept;
        Log(host, state, "kept " + shown + ": it is no longer the entry listed");
        return;
      }
      if (name.empty()) {
        notMoved = "not moved aside, the system gave no random name; ";
      } else if (!move) {
        notMoved = "not moved aside (error " + std::to_string(move.error) + "); ";
      } else {
        const HostResult queue = host.DeleteAtRestart(moved);
        if (queue) {
          ++plan.movedAside;
          ++result.queued;
          Log(host, state, line + "moved aside to " + moved + ", deleted at the restart");
          NoticeQueued(host, state, shown);
        } else {
          // Out of the directory, but nothing will remove it.
          ++result.kept;
          Log(host, state,
              line + "kept, moved aside to " + moved + " but not queued for the restart (" +
                  DescribeError(host, queue.error) + ")");
          NoticeKept(host, state, shown);
        }
        return;
      }
    }
    if (SafeInPlace(host, plan, finalPath)) {
      const HostResult queue = host.DeleteAtRestart(exact);
      if (queue) {
        ++result.queued;
        Log(host, state, line + notMoved + "queued in place, deleted at the restart");
        NoticeQueued(host, state, shown);
        return;
      }
      why = "not queued (" + DescribeError(host, queue.error) + ")";
    } else {
      why = "others may change a folder on its path";
    }
  }
  ++result.kept;
  Log(host, state, line + notMoved + "kept: " + why);
  NoticeKept(host, state, shown);
}

bool MayQueueRemoval(Host& host, RestartPlan& plan, const std::string& finalPath) {
  return Elevated(host, plan) && SafeInPlace(host, plan, finalPath);
}

// A directory that stays only for files the restart deletes, or for a process that uses it
// now, is queued after those files, so that the restart finds it empty; under the same rule
// as a file queued in place. One that holds something else (a file kept, a sub-directory, or
// entries the listing did not show: it is not empty and nothing was queued) would survive the
// restart anyway and is not queued.
void QueueRemovalAtRestart(Host& host, const RunState& state, RestartPlan& plan,
                           const std::string& exact, const std::string& shown, HostResult removal,
                           PurgeResult& result) {
  if (result.kept > 0 || result.subdirectories > 0) return;
  if (result.queued == 0 && removal.error == kErrorDirNotEmpty) return;
  if (!Elevated(host, plan)) {
    Log(host, state, "not queued for restart " + shown + ": only an administrator may queue it");
    return;
  }
  if (!SafeInPlace(host, plan, exact)) {
    Log(host, state,
        "not queued for restart " + shown + ": others may change a folder on its path");
    return;
  }
  if (const HostResult queue = host.DeleteAtRestart(exact)) {
    result.removalQueued = true;
    Log(host, state, "queued for restart " + shown);
  } else {
    Log(host, state, "not queued for restart " + shown + ": " + DescribeError(host, queue.error));
  }
}

// The protected directory goes after the files renamed into it: queued again when it is the
// relocation's, whose first entry came before them. One made for nothing is removed now.
void FinishAside(Host& host, const RunState& state, const RestartPlan& plan) {
  if (plan.aside.empty()) return;
  if (plan.movedAside > 0) {
    const HostResult queue = host.DeleteAtRestart(plan.aside);
    Log(host, state,
        queue ? "queued for restart " + plan.aside
              : "not queued for restart " + plan.aside + ": " + DescribeError(host, queue.error));
  } else if (plan.asideFresh && host.RemoveDirectory(plan.aside)) {
    Log(host, state, "removed directory " + plan.aside);
  }
}

}  // namespace axsetup
