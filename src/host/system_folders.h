// The host's system folders: the Windows, system and temporary directories, and every folder
// the system reports as holding more than one installation.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_system_folders.cpp.
#pragma once

#include <string>
#include <vector>

namespace axsetup {

class HostSystemFolders {
 public:
  virtual std::string GetWindowsDirectory() = 0;
  virtual std::string GetSystemDirectory() = 0;
  // The temporary path with its trailing backslash, or empty when the query fails.
  virtual std::string GetTempPath() = 0;
  // The folders the system reports as holding more than one installation: the Windows and
  // system directories, the profiles, the current user's shell folders, Program Files and
  // Common Files of both registry views, ProgramData, the temporary directory. As reported,
  // unresolved; some may not exist.
  virtual std::vector<std::string> GetSystemFolders() = 0;

 protected:
  ~HostSystemFolders() = default;
};

}  // namespace axsetup
