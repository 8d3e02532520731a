// The in-memory host, system folders: the configured Windows, system and temporary directories,
// and as system folders those, the current user's and all users' shell folders and the
// configured extras.
#include "support/memory_host.h"

namespace axsetup {

std::vector<std::string> MemoryHost::GetSystemFolders() {
  std::vector<std::string> folders = {windowsDir, systemDir, tempPath};
  // Every value of the current user's and the all-users shell-folder key, expanded as the
  // Win32 host expands them.
  const std::string keyPath =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  for (const std::uint32_t root : {0x80000001u, 0x80000002u}) {
    const std::string prefix = RegistryKey(root, keyPath, "");
    for (const auto& item : registry) {
      if (item.first.rfind(prefix, 0) != 0) continue;
      const RegistryValue value =
          ReadRegistryValue(root, kRegistryDefaultView, keyPath, item.first.substr(prefix.size()));
      if (value.kind != RegistryValueKind::rvText) continue;
      folders.push_back(value.expandable ? ExpandEnvironment(value.text) : value.text);
    }
  }
  folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
  return folders;
}

}  // namespace axsetup
