// Removing the installation's Programs-menu folder and desktop shortcut. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"
#include "uninstall/purge.h"

namespace axsetup {

// True for a settings value that names something strictly inside the folder it is joined to:
// not absolute, no drive or colon, and no component made only of dots and blanks (" "
// included).
bool StaysInsideFolder(const std::string& value);

// Purges <Programs>\<ProgramMenuDir> in the current user's and in the all-users Programs
// folder, then deletes <Desktop>\<DeskTop>.lnk from the current user's and the all-users
// desktop, as named in the settings file (the default one when settingsPath is empty). A
// missing, empty or escaping value skips its half (an escaping one is logged). In each folder
// the menu folder must lie inside the Programs folder's final path (a link in any of its
// components would lead elsewhere), and so must the folder that holds the shortcut, unless it
// is the desktop folder itself; a shortcut is deleted by its exact name inside that folder,
// held open. A Programs or desktop folder that is unknown or cannot be resolved has nothing
// to remove; a missing shortcut is no failure. Returns what the menu folders' purges achieved
// together (nothing to purge counts as removed), with each shortcut that stays counted among
// the files kept. progress, when given, counts each menu folder and shortcut as a step.
PurgeResult RemoveShortcuts(Host& host, const RunState& state, const std::string& settingsPath,
                            ProgressCounters* progress = nullptr);

}  // namespace axsetup
