// Shell folder lookup.
#include "locations/shell_folders.h"

#include "locations/locations.h"

namespace axsetup {
namespace {

// Where each scope keeps its values, and which view is asked first. HKCU\Software is one key in
// both views; HKLM\Software is not, and a 32-bit process's own view may lack what the 64-bit
// shell wrote (on 32-bit Windows the view flag is ignored).
struct Scope {
  RootKeyId root;
  std::uint32_t views[2];
  int viewCount;
};
constexpr Scope kCurrentUser = {rkCurrentUser, {kRegistryDefaultView, 0}, 1};
constexpr Scope kAllUsers = {rkLocalMachine, {kRegistry64BitView, kRegistryDefaultView}, 2};

// The fallback is worked out only when it is needed: each is a registry read more.
std::string ReadShellFolder(Host& host, const Scope& scope, const char* valueName,
                            std::string (*fallback)(Host&)) {
  for (int i = 0; i < scope.viewCount; ++i) {
    const std::string text =
        ReadRegistryString(host, scope.root, ShellFoldersKey, valueName, "", scope.views[i]);
    if (IsFullyQualified(text)) return text;
  }
  const std::string folder = fallback(host);
  return IsFullyQualified(folder) ? folder : std::string();
}

std::string UnderWindows(Host& host, const char* name) {
  return WithTrailingBackslash(GetWindowsDir(host)) + name;
}

std::string ProgramsUnder(const std::string& startMenu) {
  return startMenu.empty() ? startMenu : startMenu + "\\Programs";
}

}  // namespace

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

std::string ReadRegistryString(Host& host, RootKeyId id, const std::string& keyPath,
                               const std::string& valueName, const std::string& def,
                               std::uint32_t view) {
  const RegistryValue value = host.ReadRegistryValue(SelectRootKey(id), view, keyPath, valueName);
  if (value.kind != RegistryValueKind::rvText) return def;
  std::string text = value.expandable ? host.ExpandEnvironment(value.text) : value.text;
  if (text.empty()) return def;
  if (EndsInBackslash(text)) text.pop_back();
  return text;
}

std::string GetStartMenuDir(Host& host) {
  return ReadShellFolder(host, kCurrentUser, "Start Menu",
                         [](Host& h) { return UnderWindows(h, "Startmen"); });
}

std::string GetProgramsDir(Host& host) {
  return ReadShellFolder(host, kCurrentUser, "Programs",
                         [](Host& h) { return ProgramsUnder(GetStartMenuDir(h)); });
}

std::string GetDesktopDir(Host& host) {
  return ReadShellFolder(host, kCurrentUser, "Desktop",
                         [](Host& h) { return UnderWindows(h, "Desktop"); });
}

std::string GetCommonStartMenuDir(Host& host) {
  return ReadShellFolder(host, kAllUsers, "Common Start Menu",
                         [](Host& h) { return UnderWindows(h, "Startmen"); });
}

std::string GetCommonProgramsDir(Host& host) {
  return ReadShellFolder(host, kAllUsers, "Common Programs",
                         [](Host& h) { return ProgramsUnder(GetCommonStartMenuDir(h)); });
}

std::string GetCommonDesktopDir(Host& host) {
  return ReadShellFolder(host, kAllUsers, "Common Desktop",
                         [](Host& h) { return UnderWindows(h, "Desktop"); });
}

std::vector<std::string> GetShellFolders(Host& host) {
  std::vector<std::string> folders;
  for (std::string (*get)(Host&) :
       {GetStartMenuDir, GetProgramsDir, GetDesktopDir, GetCommonStartMenuDir, GetCommonProgramsDir,
        GetCommonDesktopDir}) {
    std::string folder = get(host);
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace axsetup
