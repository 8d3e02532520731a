// The operations the program's logic needs from Windows, and nothing more, by concern.
// Layering: every file outside the host's Win32 side (src/host/win32_*.cpp) and the entry point
// is plain C++ that reaches the system only through this interface; tests substitute the
// in-memory host (tests/support/memory_*.cpp), cut the same way.
//
// Texts are UTF-8, kept valid for names that are not valid UTF-16 (see host/wtf8.h); the host
// converts them at its boundary, so every name works whatever the system's code page. Each
// failure comes back as the Windows error, read right after the call (host/errors.h).
//
//   concern                                    operations in          Win32 side in
//   screen and programs                        host/programs.h        win32_programs.cpp
//   files and directories by path              host/files.h           win32_files.cpp
//   held directories, through their handles    host/directories.h     win32_directories.cpp
//   what a path names: forms, volume, identity host/paths.h           win32_paths.cpp
//   settings files and the registry            host/registry.h        win32_registry.cpp
//   system folders                             host/system_folders.h  win32_system_folders.cpp
//   clock, texts and the log                   host/clock_log.h       win32_clock_log.cpp
//   exclusions between processes               host/exclusions.h      win32_exclusions.cpp
//   the progress window                        host/window.h          win32_window.cpp
//
// Cut so that each Win32 file holds one kind of system object and the Windows and Wine rules
// about it: a reader asking how a directory is removed opens one file. Held directories are
// apart from paths because everything about them goes through a handle and never a path.
#pragma once

#include "host/clock_log.h"
#include "host/directories.h"
#include "host/errors.h"
#include "host/exclusions.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/programs.h"
#include "host/registry.h"
#include "host/system_folders.h"
#include "host/window.h"

namespace axsetup {

class Host : public HostPrograms,
             public HostFiles,
             public HostDirectories,
             public HostPaths,
             public HostRegistry,
             public HostSystemFolders,
             public HostClockLog,
             public HostExclusions,
             public HostWindow {
 public:
  virtual ~Host() = default;
};

}  // namespace axsetup
