// Makes a reference program import what axsetup.exe imports (KERNEL32, USER32, ADVAPI32 and,
// through the C runtime, msvcrt): under Wine the DLLs a program maps dominate its start-up.
#pragma once

#include <windows.h>

inline void ImportSameDlls() {
  // Never true; the calls only have to be linked.
  if (GetCommandLineA() == nullptr) {
    MessageBoxW(nullptr, L"", L"", MB_OK);
    RegCloseKey(nullptr);
  }
}
