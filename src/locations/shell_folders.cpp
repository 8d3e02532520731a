// Shell folder lookup.
#include "locations/shell_folders.h"

#include "locations/locations.h"

namespace axsetup {

const char* const ShellFoldersKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::uint32_t SelectRootKey(RootKeyId id) {
  switch (id) {
    case rkClassesRoot:
      return 0x80000000u;
    case rkCurrentConfig:
      return 0x80000005u;
    case rkCurrentUser:
      return 0x80000001u;
    case rkDynData:
      return 0x80000006u;
    case rkLocalMachine:
      return 0x80000002u;
    case rkUsers:
      return 0x80000003u;
  }
  return 0x80000001u;  // a fresh reader starts at the current user
}

namespace {

// The value as ReadRegistryString reads it; false where it would give its default, which is
// then worked out only when it is needed (each default is a registry read more).
bool ReadStringValue(Host& host, RootKeyId id, const std::string& keyPath,
                     const std::string& valueName, std::string& text) {
  RegistryValue value =
      host.ReadRegistryValue(SelectRootKey(id), kRegistryDefaultView, keyPath, valueName);
  if (value.kind != RegistryValueKind::rvText || value.text.empty()) return false;
  if (EndsInBackslash(value.text)) value.text.pop_back();
  text = std::move(value.text);
  return true;
}

}  // namespace

std::string ReadRegistryString(Host& host, RootKeyId id, const std::string& keyPath,
                               const std::string& valueName, const std::string& def) {
  std::string text;
  return ReadStringValue(host, id, keyPath, valueName, text) ? text : def;
}

std::string GetStartMenuDir(Host& host) {
  return ReadRegistryString(host, rkCurrentUser, ShellFoldersKey, "Start Menu",
                            WithTrailingBackslash(GetWindowsDir(host)) + "Startmen");
}

std::string GetProgramsDir(Host& host) {
  std::string programs;
  if (ReadStringValue(host, rkCurrentUser, ShellFoldersKey, "Programs", programs)) return programs;
  return WithTrailingBackslash(GetStartMenuDir(host)) + "Programs";
}

std::string GetDesktopDir(Host& host) {
  return ReadRegistryString(host, rkCurrentUser, ShellFoldersKey, "Desktop",
                            WithTrailingBackslash(GetWindowsDir(host)) + "Desktop");
}

}  // namespace axsetup
