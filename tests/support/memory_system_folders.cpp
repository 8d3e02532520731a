// The in-memory host, system folders: the configured Windows, system and temporary directories,
// and as system folders those, the current user's shell folders and the configured extras.
#include "support/memory_host.h"

namespace axsetup {

std::vector<std::string> MemoryHost::GetSystemFolders() {
  std::vector<std::string> folders = {windowsDir, systemDir, tempPath};
  // Every value of the current user's shell-folder key.
  const std::string keyPath =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::string prefix = RegistryKey(0x80000001u, keyPath, "");
  for (const auto& item : registry) {
    if (item.first.rfind(prefix, 0) != 0) continue;
    const RegistryValue value = ReadRegistryValue(0x80000001u, kRegistryDefaultView, keyPath,
                                                  item.first.substr(prefix.size()));
    if (value.kind == RegistryValueKind::rvText) folders.push_back(value.text);
  }
  folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
  return folders;
}

}  // namespace axsetup
