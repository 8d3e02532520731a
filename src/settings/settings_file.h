// Reading the settings file: the controls to register and the uninstall names. Plain C++.
#pragma once

#include <string>

#include "host/host.h"

namespace axsetup {

// A reader for one operation. It holds only the file's path: every value is fetched from the
// file afresh, so nothing of the file is held between two reads or after the operation.
struct SettingsFile {
  std::string path;
};

// A reader on path, or on the default settings file when path is empty.
SettingsFile OpenSettingsFile(Host& host, const std::string& path);

// One value; empty when the file, section or key is missing. At most 2047 bytes.
std::string ReadSetting(Host& host, const SettingsFile& file, const std::string& section,
                        const std::string& key);

// The value of key "AX<n>" in section RegActiveX. The list of controls ends at the first n
// whose value is empty.
std::string ReadControlEntry(Host& host, const SettingsFile& file, unsigned n);

// The uninstall names: the Programs-menu folder and the desktop shortcut (without ".lnk").
std::string ReadProgramMenuDir(Host& host, const SettingsFile& file);
std::string ReadDeskTop(Host& host, const SettingsFile& file);

}  // namespace axsetup
