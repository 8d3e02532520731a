// Settings scan reference: reads AX1, AX2, ... of section RegActiveX from the .ini file named
// after the exe until one is empty, with the bare GetPrivateProfileStringA call.
#include <cstdio>
#include <cstring>

#include "same_imports.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n < 4 || n >= MAX_PATH) return 2;
  std::memcpy(path + n - 3, "ini", 3);
  char key[16];
  char buffer[2048];
  for (unsigned i = 1;; ++i) {
    std::snprintf(key, sizeof key, "AX%u", i);
    if (GetPrivateProfileStringA("RegActiveX", key, "", buffer, sizeof buffer, path) == 0) break;
  }
  return 0;
}
