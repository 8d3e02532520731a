// Settings file reading.
#include "settings/settings_file.h"

#include "locations/locations.h"

namespace axsetup {

// Fixes the path of a settings file once, then fetches single values from it through the host. The
// named readers only choose section and key and go through ReadSetting, so they all ask the file
// that OpenSettingsFile settled on.
SettingsFile OpenSettingsFile(Host& host, const std::string& path) {
  return SettingsFile{path.empty() ? GetDefaultSettingsPath(host) : path};
}

std::string ReadSetting(Host& host, const SettingsFile& file, const std::string& section,
                        const std::string& key) {
  return host.GetProfileString(file.path, section, key);
}

// The number is not padded: 1 asks for AX1, 10 for AX10.
std::string ReadControlEntry(Host& host, const SettingsFile& file, unsigned n) {
  return ReadSetting(host, file, "RegActiveX", "AX" + std::to_string(n));
}

std::string ReadProgramMenuDir(Host& host, const SettingsFile& file) {
  return ReadSetting(host, file, "UnInstall", "ProgramMenuDir");
}

std::string ReadDeskTop(Host& host, const SettingsFile& file) {
  return ReadSetting(host, file, "UnInstall", "DeskTop");
}

}  // namespace axsetup
