// Include right after <windows.h>: the host's operations share their names with Win32's
// A/W macros, which would otherwise rename them in the files that see both.
#pragma once

#undef CopyFile
#undef CreateDirectory
#undef DeleteFile
#undef GetCommandLine
#undef GetModuleFileName
#undef GetProfileString
#undef GetSystemDirectory
#undef GetTempPath
#undef GetWindowsDirectory
#undef MessageBox
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory
#undef SetFileAttributes
