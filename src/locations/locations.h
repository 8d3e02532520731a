// The base locations: the program's file and directory, the Windows, system and temporary
// directories. Each helper asks the host afresh. Plain C++.
#pragma once

#include <string>

#include "host/host.h"

namespace axsetup {

// Position of the last backslash or colon, or std::string::npos when there is none. In UTF-8
// no byte of a multi-byte character is a backslash or a colon, so bytes can be searched.
std::size_t LastSeparator(const std::string& path);

// True when the text ends in a backslash.
bool EndsInBackslash(const std::string& text);

// The directory part of a path: up to its last separator, then without one trailing
// backslash (C:\App\tool.exe gives C:\App; C:\tool.exe gives C:). Empty without a separator.
std::string ExtractDirectory(const std::string& path);

// True for a drive letter with colon and backslash, or a UNC or device path: a path that the
// current directory cannot change.
bool IsFullyQualified(const std::string& path);

// True when two names are the same to Windows' eye as far as this program needs: A to Z
// compare without regard to case, every other byte exactly.
bool SameName(const std::string& a, const std::string& b);

// Everything after the last backslash or colon.
std::string ExtractFileName(const std::string& path);

// The Windows and system directories as the host reports them, read in full.
std::string GetWindowsDir(Host& host);
std::string GetSystemDir(Host& host);
// The temporary directory without its trailing backslash; "c:" when the host cannot tell.
std::string GetTempDir(Host& host);

// The program's full path, its directory (no trailing backslash) and file name.
std::string GetProgramPath(Host& host);
std::string GetProgramDir(Host& host);
std::string GetProgramFileName(Host& host);
// The program's file name without its last four bytes (tool.exe gives tool).
std::string GetProgramBaseName(Host& host);
// The program's full path with its last three bytes replaced by "ini".
std::string GetDefaultSettingsPath(Host& host);

// The text with a backslash appended unless it already ends in one; empty stays empty.
std::string WithTrailingBackslash(const std::string& text);

// A final path as the host reports one, in the form that programs and texts take: \\?\C:\App
// gives C:\App, \\?\UNC\server\share\App gives \\server\share\App; any other text stays as it
// is. It names the same entry unless its last name ends in a dot or a blank, which Windows
// drops from the last name alone: a name joined to it keeps every one before exact.
std::string PlainPath(const std::string& finalPath);

}  // namespace axsetup
