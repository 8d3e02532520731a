// Removing the installation's Programs-menu folder and desktop shortcut. Plain C++.
#pragma once

#include <string>

#include "host/host.h"

namespace axsetup {

// True for a settings value that names something strictly inside the folder it is joined to:
// not absolute, no drive or colon, and no component made only of dots and blanks (" "
// included).
bool StaysInsideFolder(const std::string& value);

// Purges <Programs>\<ProgramMenuDir>, then deletes <Desktop>\<DeskTop>.lnk, as named in the
// settings file (the default one when settingsPath is empty). A missing, empty or escaping
// value skips its half silently; the shortcut's deletion result is ignored.
void RemoveShortcuts(Host& host, const std::string& settingsPath);

}  // namespace axsetup
