// Shortcut removal.
#include "uninstall/shortcuts.h"

#include "driver/messages.h"
#include "locations/shell_folders.h"
#include "settings/settings_file.h"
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

PurgeResult RemoveShortcuts(Host& host, const RunState& state, const std::string& settingsPath) {
  PurgeResult menu;
  menu.removed = true;
  const SettingsFile file = OpenSettingsFile(host, settingsPath);
  // The settings file may be writable by others while the uninstall runs elevated: a value
  // that leaves its folder is ignored like a missing one.
  const std::string menuDir = ReadProgramMenuDir(host, file);
  if (StaysInsideFolder(menuDir)) {
    // Inside the Programs folder also once every link is resolved: a link in any component of
    // the value could lead out of it. The Programs folder itself may lie anywhere.
    const std::string programs = GetProgramsDir(host);
    CheckedDirectory folder = CheckDirectory(host, programs + "\\" + menuDir, programs);
    menu = PurgeChecked(host, state, folder);
  } else if (!menuDir.empty()) {
    Log(host, state, "refused ProgramMenuDir " + menuDir + ": not inside the Programs folder");
  }
  const std::string desktop = ReadDeskTop(host, file);
  if (StaysInsideFolder(desktop)) {
    const std::string shortcut = GetDesktopDir(host) + "\\" + desktop + ".lnk";
    const HostResult deletion = host.DeleteFile(shortcut);
    if (deletion) {
      Log(host, state, "deleted " + shortcut);
    } else if (deletion.error != kErrorFileNotFound && deletion.error != kErrorPathNotFound) {
      ++menu.kept;  // a shortcut that stays is part of the installation that stays
      Log(host, state, "kept " + shortcut + ": " + DescribeError(host, deletion.error));
    }
  } else if (!desktop.empty()) {
    Log(host, state, "refused DeskTop " + desktop + ": not inside the Desktop folder");
  }
  return menu;
}

}  // namespace axsetup
