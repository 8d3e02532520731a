// Directory purge.
#include "uninstall/purge.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "locations/shell_folders.h"
#include "uninstall/relocation.h"

namespace axsetup {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The non-empty backslash-separated pieces of text. In UTF-8 no byte of a multi-byte
// character is a backslash, so this splits by characters.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A root by its text alone, for the spellings the system cannot resolve. A "." or ".." piece
// makes any device or UNC path a root: such paths are not normalised, and the piece may climb
// back to one.
bool IsVolumeRootText(const std::string& fullPath) {
  const std::string path = WithoutTrailingBackslashes(fullPath);
  if (path.empty()) return true;
  if (path.size() == 2 && IsLetter(path[0]) && path[1] == ':') return true;
  if (path.rfind("\\\\", 0) != 0) return false;
  std::vector<std::string> pieces = Pieces(path.substr(2));
  for (const std::string& piece : pieces) {
    if (piece == "." || piece == "..") return true;
  }
  std::size_t first = 0;
  std::size_t rootPieces = 2;  // \\server\share
  if (!pieces.empty() && (pieces[0] == "?" || pieces[0] == ".")) {
    // \\?\ and \\.\ reach the object namespace; these prefixes only lead back into it.
    first = 1;
    while (first < pieces.size() &&
           (SameName(pieces[first], "Global") || SameName(pieces[first], "GLOBALROOT") ||
            pieces[first] == "??")) {
      ++first;
    }
    rootPieces = 1;  // C:, Volume{...}
    if (first < pieces.size() && SameName(pieces[first], "UNC")) {
      ++first;
      rootPieces = 2;  // UNC\server\share
    } else if (first < pieces.size() && SameName(pieces[first], "Device")) {
      ++first;  // Device\HarddiskVolume1, Device\Mup\server\share
      if (first < pieces.size() &&
          (SameName(pieces[first], "Mup") || SameName(pieces[first], "LanmanRedirector"))) {
        ++first;
        rootPieces = 2;
      }
    }
  }
  return pieces.size() - first <= rootPieces;
}

// A device path that reaches the object namespace rather than a drive or a share
// (\\?\GLOBALROOT\..., \\?\Volume{...}, \\.\Global\...): where it leads cannot be told from
// its text, so a missing one is not taken for a plain missing folder.
bool ReachesObjectNamespace(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) != 0 && path.rfind("\\\\.\\", 0) != 0) return false;
  const std::vector<std::string> pieces = Pieces(path.substr(4));
  if (pieces.empty()) return true;
  const std::string& first = pieces[0];
  const bool drive = first.size() == 2 && IsLetter(first[0]) && first[1] == ':';
  return !drive && !SameName(first, "UNC");
}

// A path without its \\?\ or \\?\UNC\ prefix and its trailing backslashes, to compare what
// the system reports in one form with what it reports in another.
std::string Plain(const std::string& path) {
  std::string plain = path;
  if (plain.rfind("\\\\?\\", 0) == 0) {
    plain = plain.substr(4);
    if (plain.size() >= 4 && SameName(plain.substr(0, 4), "UNC\\"))
      plain = "\\\\" + plain.substr(4);
  }
  return WithoutTrailingBackslashes(plain);
}

bool SamePlace(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && SameName(Plain(a), Plain(b));
}

// True when inner lies strictly inside outer (both final paths).
bool StrictlyInside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  const std::string in = Plain(inner);
  const std::string out = Plain(outer) + "\\";
  return in.size() > out.size() && SameName(in.substr(0, out.size()), out);
}

// A root by what the system says of the open directory: its final path is a root's, or is
// its volume's, or the system cannot tell either.
bool FinalPathIsRoot(Host& host, const std::string& finalPath) {
  if (finalPath.empty() || IsVolumeRootText(finalPath)) return true;
  const std::string volume = host.GetVolumePath(finalPath);
  return volume.empty() || SamePlace(volume, finalPath);
}

// True when identity (Host::GetFileIdentity) is that of one of the folders that hold more
// than an installation. Asked only here, after the user's Yes, so that a start-up never pays
// for it; each folder is opened once, however often the system names it. fileNumber is the
// same entry's (Host::GetFileNumber): a folder whose number differs is another entry, and only
// a folder that may be the same one pays for its identity, costly under Wine. The numbers are
// asked all at once, which the host answers more cheaply than one by one.
bool IsSystemFolder(Host& host, const std::string& identity, const std::string& fileNumber) {
  if (identity.empty()) return false;
  std::vector<std::string> folders = host.GetSystemFolders();
  // The shell folders as this program finds them, all users' and fallbacks included.
  for (std::string& folder : GetShellFolders(host)) folders.push_back(std::move(folder));
  std::vector<std::string> asked;
  std::vector<std::string> plains;
  for (const std::string& folder : folders) {
    const std::string plain = Plain(folder);
    if (plain.empty()) continue;
    const bool seen = std::any_of(plains.begin(), plains.end(),
                                  [&](const std::string& p) { return SameName(p, plain); });
    if (seen) continue;
    plains.push_back(plain);
    asked.push_back(folder);
  }
  std::vector<std::string> numbers;
  if (!fileNumber.empty()) numbers = host.GetFileNumbers(asked);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // A number the host could not tell rules nothing out.
    if (i < numbers.size() && !numbers[i].empty() && numbers[i] != fileNumber) continue;
    if (host.GetFileIdentity(asked[i]) == identity) return true;
  }
  return false;
}

void LogRemoval(Host& host, const RunState& state, const std::string& full, HostResult removal) {
  Log(host, state,
      (removal ? "removed directory " : "directory stays ") + full +
          (removal ? std::string() : ": " + DescribeError(host, removal.error)));
}

// What one purge hands to the restart. The restart runs as SYSTEM and looks each entry's path
// up again: whoever can rename a folder on that path, or put a link in its place, chooses what
// it deletes. So a file the purge cannot delete is first renamed into a directory that only
// SYSTEM and Administrators can change, on the file's own volume (a rename never crosses one),
// and queued there; only a file that cannot be renamed (held without delete sharing) is queued
// where it is, and the directory after it, and only where no folder on its path lets anyone
// else change it. A link is never queued, and only an elevated run asks for entries at all:
// the queue takes an administrator. Decided lazily, once per purge.
struct RestartPlan {
  std::string finalPath;  // the purged directory's
  enum class Elevation { evNotAsked, evElevated, evNot };
  Elevation elevation = Elevation::evNotAsked;
  bool asideAsked = false;  // whether a protected directory was looked for
  std::string aside;        // the protected directory files go into; empty: none
  bool asideFresh = false;  // made for this purge, which removes it again when left empty
  int namesTaken = 0;       // restart-1, restart-2, ... given in aside
  int movedAside = 0;       // files renamed into aside and queued there
  enum class PathVerdict { pvNotAsked, pvAdminOnly, pvOpen };
  PathVerdict path = PathVerdict::pvNotAsked;  // whether a folder on the path lets others in
};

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
  // A file system that keeps no access lists (FAT) gives anyone the run of it.
  if (host.OthersMayChange(fresh)) {
    host.RemoveDirectory(fresh);
    Log(host, state, "not protected, removed " + fresh);
    return plan.aside;
  }
  Log(host, state, "protected directory " + fresh);
  plan.aside = fresh;
  plan.asideFresh = true;
  return plan.aside;
}

// Whether neither the purged directory (by its final path) nor any folder above it lets anyone
// else rename or delete it or add entries: only then is a path inside it queued as it stands.
bool SafeInPlace(Host& host, RestartPlan& plan, const std::string& finalPath) {
  using PathVerdict = RestartPlan::PathVerdict;
  if (plan.path == PathVerdict::pvNotAsked) {
    plan.path = PathVerdict::pvOpen;
    std::string folder = WithoutTrailingBackslashes(finalPath);
    for (std::size_t seen = 0; !folder.empty() && folder.size() != seen;) {
      const bool root = IsVolumeRootText(folder);
      if (host.OthersMayChange(root ? folder + "\\" : folder)) break;
      if (root) {
        plan.path = PathVerdict::pvAdminOnly;
        break;
      }
      seen = folder.size();
      const std::size_t cut = folder.rfind('\\');
      folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    }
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

// A file the purge could not delete: renamed aside and queued there, queued in place, or kept.
// exact is how the deletion named it (inside dir's final path), shown how the notices name it.
void QueueOrKeep(Host& host, const RunState& state, RestartPlan& plan, const std::string& finalPath,
                 const DirEntry& entry, const std::string& exact, const std::string& shown,
                 PurgeResult& result) {
  std::string why = "only an administrator may queue it";
  if (entry.attributes & kAttrReparsePoint) {
    why = "a link is never queued";
  } else if (Elevated(host, plan)) {
    if (const std::string& aside = AsideDirectory(host, state, plan); !aside.empty()) {
      const std::string moved =
          WithTrailingBackslash(aside) + "restart-" + std::to_string(plan.namesTaken + 1);
      const HostResult move = host.MoveFile(exact, moved);
      if (!move) {
        Log(host, state, "not moved " + shown + ": " + DescribeError(host, move.error));
      } else {
        ++plan.namesTaken;
        Log(host, state, "moved " + shown + " to " + moved);
        const HostResult queue = host.DeleteAtRestart(moved);
        if (queue) {
          ++plan.movedAside;
          ++result.queued;
          Log(host, state, "queued for restart " + moved);
          NoticeQueued(host, state, shown);
        } else {
          // Out of the directory, but nothing will remove it.
          ++result.kept;
          Log(host, state,
              "not queued for restart " + moved + ": " + DescribeError(host, queue.error));
          NoticeKept(host, state, shown);
        }
        return;
      }
    }
    if (SafeInPlace(host, plan, finalPath)) {
      const HostResult queue = host.DeleteAtRestart(exact);
      if (queue) {
        ++result.queued;
        Log(host, state, "queued for restart " + shown);
        NoticeQueued(host, state, shown);
        return;
      }
      why = DescribeError(host, queue.error);
    } else {
      why = "others may change a folder on its path";
    }
  }
  ++result.kept;
  Log(host, state, "not queued for restart " + shown + ": " + why);
  NoticeKept(host, state, shown);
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

}  // namespace

void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir) {
  ShowNotice(host, state, "不能删除 [" + dir + "] 目录内容，它可能是驱动器。");
}

void ShowSystemFolderNotice(Host& host, const RunState& state, const std::string& dir) {
  ShowNotice(host, state, "不能删除 [" + dir + "] 目录内容，它是系统或用户文件夹。");
}

bool LooksLikeDriveName(const std::string& dir) {
  // Counted in characters, not UTF-8 bytes: the rule was made for ANSI text, where "中:" is
  // three bytes, and every text of at most three ANSI bytes has at most three characters.
  std::size_t characters = 0;
  for (const char c : dir) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters <= 3 && dir.find(':') != std::string::npos;
}

bool LooksLikeDrive(Host& host, const std::string& dir, const std::string& fullPath) {
  if (LooksLikeDriveName(dir)) return true;
  if (IsVolumeRootText(fullPath)) return true;
  // The root of its own volume, however it is spelled; what the system cannot place counts
  // as one.
  const std::string volume = host.GetVolumePath(fullPath);
  return volume.empty() ||
         SameName(WithoutTrailingBackslashes(volume), WithoutTrailingBackslashes(fullPath));
}

std::string EntryPath(const std::string& finalPath, const std::string& name) {
  std::string dir = finalPath;
  if (dir.rfind("\\\\?\\", 0) != 0) {
    dir = dir.rfind("\\\\", 0) == 0 ? "\\\\?\\UNC\\" + dir.substr(2) : "\\\\?\\" + dir;
  }
  return WithTrailingBackslash(dir) + name;
}

CheckedDirectory CheckDirectory(Host& host, const std::string& dir, const std::string& base) {
  CheckedDirectory checked;
  // Resolved once, so that everything below means the same directory even after the current
  // directory changes. A fully qualified dir keeps its spelling for the log and the notices,
  // so a trailing backslash still shows in the paths.
  checked.resolved = host.GetFullPath(dir);
  checked.full = IsFullyQualified(dir) ? dir : checked.resolved;
  if (LooksLikeDriveName(dir) || IsVolumeRootText(checked.resolved)) return checked;  // dvRoot
  OpenedDirectory opened = host.OpenDirectory(checked.resolved);
  if (!opened && opened.error == kErrorSharingViolation) {
    // Held as this process's current directory, perhaps: leave it and try once more.
    host.SetCurrentDirectory(GetProgramDir(host));
    opened = host.OpenDirectory(checked.resolved);
  }
  if (!opened) {
    // A link that cannot be opened (Wine opens its target, which may be in use) is still only
    // a link: it is removed by its path, which never enters it.
    const std::uint32_t attributes = host.GetAttributes(checked.resolved);
    if (attributes != kNoAttributes && (attributes & kAttrReparsePoint)) {
      checked.verdict = DirVerdict::dvLink;
      return checked;
    }
    const bool missing = opened.error == kErrorFileNotFound || opened.error == kErrorPathNotFound;
    // Only what is plainly absent is passed over; anything else that cannot be opened, and
    // any spelling the system cannot place, fails closed.
    if (missing && !ReachesObjectNamespace(checked.resolved) &&
        !LooksLikeDrive(host, dir, checked.resolved)) {
      checked.verdict = DirVerdict::dvMissing;
    } else if (!missing) {
      // Refused either way; a system folder is often held by the system's own processes (as
      // their current directory), and is named as what it is.
      if (IsSystemFolder(host, host.GetFileIdentity(checked.resolved),
                         host.GetFileNumber(checked.resolved))) {
        checked.verdict = DirVerdict::dvSystemFolder;
      }
    }
    return checked;
  }
  checked.held = HeldDirectory(host, opened.id);
  checked.finalPath = opened.finalPath;
  if (opened.attributes & kAttrReparsePoint) {
    // Judged by what was opened: whoever could put a link in its place would choose what an
    // elevated uninstall deletes. Its target is never reached.
    checked.held.Close();
    checked.verdict = DirVerdict::dvLink;
    return checked;
  }
  if (FinalPathIsRoot(host, checked.finalPath)) {
    checked.held.Close();
    return checked;  // dvRoot
  }
  if (!base.empty() && !StrictlyInside(checked.finalPath, host.GetFinalPath(base))) {
    checked.held.Close();
    checked.verdict = DirVerdict::dvOutside;
    return checked;
  }
  if (IsSystemFolder(host, opened.identity, opened.fileNumber)) {
    checked.held.Close();
    checked.verdict = DirVerdict::dvSystemFolder;
    return checked;
  }
  if (!(opened.attributes & kAttrDirectory)) {
    checked.held.Close();
    checked.verdict = DirVerdict::dvNotDirectory;
    return checked;
  }
  checked.verdict = DirVerdict::dvOpen;
  return checked;
}

bool RefuseChecked(Host& host, const RunState& state, const CheckedDirectory& dir,
                   const std::string& shownDir) {
  if (dir.verdict == DirVerdict::dvRoot) {
    ShowDriveNotice(host, state, shownDir);
    Log(host, state, "refused " + dir.full + ": a volume root, or it cannot be opened");
    return true;
  }
  if (dir.verdict == DirVerdict::dvSystemFolder) {
    ShowSystemFolderNotice(host, state, shownDir);
    Log(host, state, "refused " + dir.full + ": a system or user folder");
    return true;
  }
  return false;
}

PurgeResult PurgeChecked(Host& host, const RunState& state, CheckedDirectory& dir,
                         const std::string& shownDir, const PurgeLast& last) {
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
      if (entry.attributes & kAttrReadOnly) host.SetFileAttributes(exact, kAttrArchive);
      if (const HostResult deletion = host.DeleteFile(exact)) {
        ++result.deleted;
        Log(host, state, "deleted " + path);
      } else {
        Log(host, state, "kept " + path + ": " + DescribeError(host, deletion.error));
        QueueOrKeep(host, state, plan, dir.finalPath, entry, exact, path, result);
      }
    };
    std::vector<DirEntry> lastFound(last.names.size());  // an empty name: not listed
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
      purgeFile(entry);
    });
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
