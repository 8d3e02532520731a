// The sub-folders of an installation that its uninstall removes whole: the [UnInstall] keys
// SubDir1, SubDir2, ... and which of their values are taken. Plain C++.
#pragma once

#include <string>

#include "host/host.h"
#include "settings/settings_file.h"

namespace axsetup {

// The value of key "SubDir<n>" in section UnInstall. The list ends at the first n whose value
// is empty, as the AX list does.
std::string ReadSubDirEntry(Host& host, const SettingsFile& file, unsigned n);

// Takes a SubDir value as a folder inside the installation directory: its components, which
// the value separates by \ or /, joined by \ into folder, a trailing separator dropped. A value
// that could reach anything but a plain folder below the directory is refused, with why (for the
// log): one that is absolute or names a drive, a share or a device path; one holding a colon (a
// drive, a stream); one with a component that is empty, only dots and blanks, ends in a dot or a
// blank (Windows would drop them and reach another name), or is a DOS device name with any
// extension.
bool TakeSubDir(const std::string& value, std::string& folder, std::string& why);

}  // namespace axsetup
