// Shortcut removal.
#include "uninstall/shortcuts.h"

#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "locations/shell_folders.h"
#include "settings/settings_file.h"
#include "uninstall/path_spelling.h"
#include "uninstall/purge.h"

namespace axsetup {

bool StaysInsideFolder(const std::string& value) {
  if (value.empty() || value[0] == '\\' || value[0] == '/') return false;
  if (value.find(':') != std::string::npos) return false;
  // Windows drops trailing dots and blanks from a component, so "...", ". ." and " " mean
  // ".", ".." or nothing: a component of only those climbs out of the folder or names the
  // folder itself.
  bool onlyDotsAndBlanks = true;
  bool empty = true;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    const char c = i < value.size() ? value[i] : '\\';
    if (c == '\\' || c == '/') {
      if (onlyDotsAndBlanks && !empty) return false;
      onlyDotsAndBlanks = true;
      empty = true;
    } else {
      empty = false;
      if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
    }
  }
  return true;
}

namespace {

// Adds another folder's purge: the menu folder is gone only when it is gone from every folder,
// and waits for the restart when it is gone or waiting in each and waiting in one.
void AddPurge(PurgeResult& into, const PurgeResult& more) {
  const bool intoGone = into.removed || into.removalQueued;
  const bool moreGone = more.removed || more.removalQueued;
  into.deleted += more.deleted;
  into.kept += more.kept;
  into.queued += more.queued;
  into.subdirectories += more.subdirectories;
  into.refused = into.refused || more.refused;
  into.removalQueued = intoGone && moreGone && (into.removalQueued || more.removalQueued);
  into.removed = into.removed && more.removed;
}

// The current user's folder, then the all-users one unless it is the same.
std::vector<std::string> BothFolders(const std::string& user, const std::string& allUsers) {
  std::vector<std::string> folders = {user};
  if (!SameName(user, allUsers)) folders.push_back(allUsers);
  return folders;
}

PurgeResult RemoveMenuFolder(Host& host, const RunState& state, const std::string& programs,
                             const std::string& menuDir) {
  if (programs.empty()) {
    Log(host, state, "no Programs folder for " + menuDir + ": nothing to remove there");
    PurgeResult nothing;
    nothing.removed = true;
    return nothing;
  }
  // Inside the Programs folder also once every link is resolved: a link in any component of
  // the value could lead out of it. The Programs folder itself may lie anywhere.
  CheckedDirectory folder = CheckDirectory(host, programs + "\\" + menuDir, programs);
  return PurgeChecked(host, state, folder);
}

// The desktop folder itself, wherever it lies (folder redirection, moved profiles), opened by
// its final path and held; dvMissing when it cannot be resolved.
CheckedDirectory OpenDesktop(Host& host, const std::string& desktop) {
  CheckedDirectory dir;
  dir.full = desktop;
  dir.resolved = host.GetFinalPath(desktop);
  if (dir.resolved.empty()) {
    dir.verdict = DirVerdict::dvMissing;
    return dir;
  }
  OpenedDirectory opened = host.OpenDirectory(dir.resolved);
  if (!opened) {
    const bool missing = opened.error == kErrorFileNotFound || opened.error == kErrorPathNotFound;
    dir.verdict = missing ? DirVerdict::dvMissing : DirVerdict::dvRoot;
    return dir;
  }
  dir.held = HeldDirectory(host, opened.id);
  dir.finalPath = opened.finalPath;
  dir.verdict = dir.finalPath.empty() ? DirVerdict::dvRoot : DirVerdict::dvOpen;
  return dir;
}

// Deletes <desktop>\<value>.lnk; false when the shortcut stays. The uninstall may run elevated
// and a user may put a link in the desktop folder: a folder named in value is checked as the
// menu folder is, and the shortcut is deleted by its exact name inside the folder that holds
// it, held open, so that no link on the way reaches another user's desktop.
bool RemoveShortcut(Host& host, const RunState& state, const std::string& desktop,
                    const std::string& value) {
  if (desktop.empty()) {
    Log(host, state, "no desktop folder for " + value + ": nothing to remove there");
    return true;
  }
  const std::string shortcut = desktop + "\\" + value + ".lnk";
  const std::size_t separator = value.find_last_of("\\/");
  const std::string name =
      (separator == std::string::npos ? value : value.substr(separator + 1)) + ".lnk";
  CheckedDirectory folder =
      separator == std::string::npos
          ? OpenDesktop(host, desktop)
          : CheckDirectory(host, desktop + "\\" + value.substr(0, separator), desktop);
  switch (folder.verdict) {
    case DirVerdict::dvOpen:
      break;
    case DirVerdict::dvMissing:
    case DirVerdict::dvNotDirectory:
      return true;  // no folder, so no shortcut
    case DirVerdict::dvLink:
    case DirVerdict::dvOutside:
      Log(host, state, "refused DeskTop " + value + ": not inside the Desktop folder " + desktop);
      return true;
    default:
      // Refused, or not to be opened (a standard user and all users' desktop): a shortcut that
      // is there stays.
      if (host.GetAttributes(shortcut) == kNoAttributes) return true;
      Log(host, state, "kept " + shortcut + ": its folder cannot be opened, or is refused");
      return false;
  }
  const HostResult deletion = host.DeleteFile(EntryPath(folder.finalPath, name));
  if (deletion) {
    Log(host, state, "deleted " + shortcut);
    return true;
  }
  if (deletion.error == kErrorFileNotFound || deletion.error == kErrorPathNotFound) return true;
  Log(host, state, "kept " + shortcut + ": " + DescribeError(host, deletion.error));
  return false;
}

}  // namespace

PurgeResult RemoveShortcuts(Host& host, const RunState& state, const std::string& settingsPath,
                            ProgressCounters* progress) {
  PurgeResult menu;
  menu.removed = true;
  const SettingsFile file = OpenSettingsFile(host, settingsPath);
  // The settings file may be writable by others while the uninstall runs elevated: a value
  // that leaves its folder is ignored like a missing one.
  const std::string menuDir = ReadProgramMenuDir(host, file);
  if (StaysInsideFolder(menuDir)) {
    // A per-machine installation puts its folder among all users' programs.
    for (const std::string& programs :
         BothFolders(GetProgramsDir(host), GetCommonProgramsDir(host))) {
      if (progress) progress->Step(programs + "\\" + menuDir);
      AddPurge(menu, RemoveMenuFolder(host, state, programs, menuDir));
    }
  } else if (!menuDir.empty()) {
    Log(host, state, "refused ProgramMenuDir " + menuDir + ": not inside the Programs folder");
  }
  const std::string desktop = ReadDeskTop(host, file);
  if (StaysInsideFolder(desktop)) {
    for (const std::string& folder : BothFolders(GetDesktopDir(host), GetCommonDesktopDir(host))) {
      if (progress) progress->Step(folder + "\\" + desktop + ".lnk");
      // A shortcut that stays is part of the installation that stays.
      if (!RemoveShortcut(host, state, folder, desktop)) ++menu.kept;
    }
  } else if (!desktop.empty()) {
    Log(host, state, "refused DeskTop " + desktop + ": not inside the Desktop folder");
  }
  return menu;
}

}  // namespace axsetup
