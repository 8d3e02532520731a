// Settings scan reference, ANSI calls: what axsetup.exe /R does over a list of missing controls,
// bare. Tests the registration program once, then reads AX1, AX2, ... of section RegActiveX
// from the .ini file named after the exe until one is empty, and tests whether each control,
// relative to the exe's directory, is a file.
#include <cstdio>
#include <cstring>

#include "same_imports.h"

namespace {

bool IsFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  char ini[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, ini, MAX_PATH);
  if (n < 4 || n >= MAX_PATH) return 2;
  std::memcpy(ini + n - 3, "ini", 3);

  char program[MAX_PATH + 16];
  const UINT system = GetSystemDirectoryA(program, MAX_PATH);
  if (system == 0 || system >= MAX_PATH) return 2;
  std::strcpy(program + system, "\\RegSvr32.exe");
  if (!IsFile(program)) return 3;

  // Each value is read straight after the directory, so the control's path costs no copy.
  const std::size_t dir = static_cast<std::size_t>(std::strrchr(ini, '\\') - ini) + 1;
  char control[MAX_PATH + 2048];
  std::memcpy(control, ini, dir);
  char key[16];
  for (unsigned i = 1;; ++i) {
    std::snprintf(key, sizeof key, "AX%u", i);
    if (GetPrivateProfileStringA("RegActiveX", key, "", control + dir, 2048, ini) == 0) break;
    // The benchmark lists missing controls only: one that exists would start a registration.
    if (IsFile(control)) return 4;
  }
  return 0;
}
