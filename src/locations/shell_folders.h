// The current user's Start menu, Programs and desktop folders, read from the shell's registry
// key with fixed fallbacks under the Windows directory. Plain C++; reads only.
#pragma once

#include <cstdint>
#include <string>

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

// The text of a string value, with one trailing backslash removed; def when the key or value
// is missing, cannot be read, is not a string or is empty. Never fails.
std::string ReadRegistryString(Host& host, RootKeyId id, const std::string& keyPath,
                               const std::string& valueName, const std::string& def);

std::string GetStartMenuDir(Host& host);  // fallback: <Windows>\Startmen
std::string GetProgramsDir(Host& host);   // fallback: <Start menu>\Programs
std::string GetDesktopDir(Host& host);    // fallback: <Windows>\Desktop

}  // namespace axsetup
