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

// Purges <Programs>\<ProgramMenuDir>, then deletes <Desktop>\<DeskTop>.lnk, as named in the
// settings file (the default one when settingsPath is empty). A missing, empty or escaping
// value skips its half (an escaping one is logged), and so does a menu folder whose final path
// does not lie inside the Programs folder's final path (a link in any of its components); a
// missing shortcut is no failure. Returns what the menu folder's purge achieved (nothing to
// purge counts as removed), with a shortcut that could not be deleted counted among the files
// kept.
PurgeResult RemoveShortcuts(Host& host, const RunState& state, const std::string& settingsPath);

}  // namespace axsetup
