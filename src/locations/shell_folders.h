// The Start menu, Programs and desktop folders of the current user and of all users, read from
// the shell's registry keys with fixed fallbacks under the Windows directory. Plain C++; reads
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace axsetup {

// The registry's predefined roots, in alphabetical order of their names.
enum RootKeyId {
  rkClassesRoot,
  rkCurrentConfig,
  rkCurrentUser,
  rkDynData,
  rkLocalMachine,
  rkUsers,
};

extern const char* const ShellFoldersKey;

// The numeric value of the predefined root handle for id (HKEY_CURRENT_USER is 0x80000001).
std::uint32_t SelectRootKey(RootKeyId id);

// The text of a string value in a registry view, a REG_EXPAND_SZ one expanded, with one
// trailing backslash removed; def when the key or value is missing, cannot be read, is not a
// string or is empty (after expansion). Never fails.
std::string ReadRegistryString(Host& host, RootKeyId id, const std::string& keyPath,
                               const std::string& valueName, const std::string& def,
                               std::uint32_t view = kRegistryDefaultView);

// A shell folder as the shell means it: the value under ShellFoldersKey, expanded, when it is
// fully qualified; otherwise (missing, empty, or relative after expansion: never a path
// against the current directory) the fallback when that is fully qualified; else empty, which
// means there is no such folder. The all-users values are read in the 64-bit view, where the
// system's own shell keeps them, then in the process's own.
// The current user's:
std::string GetStartMenuDir(Host& host);  // "Start Menu"; fallback: <Windows>\Startmen
std::string GetProgramsDir(Host& host);   // "Programs"; fallback: <Start menu>\Programs
std::string GetDesktopDir(Host& host);    // "Desktop"; fallback: <Windows>\Desktop
// All users', under HKEY_LOCAL_MACHINE, with the same fallbacks ("Common Programs" falls back
// on the all-users Start menu):
std::string GetCommonStartMenuDir(Host& host);  // "Common Start Menu"
std::string GetCommonProgramsDir(Host& host);   // "Common Programs"
std::string GetCommonDesktopDir(Host& host);    // "Common Desktop"

// The six folders above, in that order, with the empty ones left out.
std::vector<std::string> GetShellFolders(Host& host);

}  // namespace axsetup
