// Whether a directory may be purged: what it is (missing, a file, a link, a volume root, a
// folder that holds more than an installation) and where it lies, decided once through the
// directory held open.
#include "uninstall/directory_check.h"

#include <algorithm>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "locations/shell_folders.h"
#include "uninstall/path_spelling.h"

namespace axsetup {
namespace {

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
// A link met where the directory named relative to base should be: it may go only from a
// parent that lies inside base (or is base) once every link is resolved; a link on the way
// would have it removed elsewhere. The parent is held, so that it stays where it was checked,
// and the link is named inside it. dvOutside when the parent cannot be held or lies elsewhere.
void CheckLinkParent(Host& host, CheckedDirectory& checked, const std::string& base) {
  checked.held.Close();
  const std::string parentFinal = host.GetFinalPath(ExtractDirectory(checked.resolved));
  const std::string baseFinal = host.GetFinalPath(base);
  checked.verdict = DirVerdict::dvOutside;
  if (parentFinal.empty() || baseFinal.empty()) return;
  OpenedDirectory parent = host.OpenDirectory(parentFinal);
  HeldDirectory held(host, parent.id);
  if (!parent || (parent.attributes & kAttrReparsePoint) || parent.finalPath.empty() ||
      !SamePlace(parent.finalPath, parentFinal)) {
    return;
  }
  if (!SamePlace(parent.finalPath, baseFinal) && !StrictlyInside(parent.finalPath, baseFinal)) {
    return;
  }
  checked.held = std::move(held);
  checked.resolved = EntryPath(parent.finalPath, ExtractFileName(checked.resolved));
  checked.verdict = DirVerdict::dvLink;
}

}  // namespace

void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir) {
  ShowNotice(host, state, "不能删除 [" + dir + "] 目录内容，它可能是驱动器。");
}

void ShowSystemFolderNotice(Host& host, const RunState& state, const std::string& dir) {
  ShowNotice(host, state, "不能删除 [" + dir + "] 目录内容，它是系统或用户文件夹。");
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
      if (!base.empty()) CheckLinkParent(host, checked, base);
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
    if (!base.empty()) CheckLinkParent(host, checked, base);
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

}  // namespace axsetup
