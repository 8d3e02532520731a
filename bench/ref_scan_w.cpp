// Settings scan reference, wide calls: ref_scan.cpp with the W functions, as axsetup.exe makes
// them, and no conversion.
#include <cwchar>

#include "same_imports.h"

namespace {

bool IsFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  wchar_t ini[MAX_PATH];
  // A result of MAX_PATH means the path was cut short. The lower bound keeps the three-character
  // overwrite below inside the text; it reuses the extension's place, so the terminator stays
  // where it is.
  const DWORD n = GetModuleFileNameW(nullptr, ini, MAX_PATH);
  if (n < 4 || n >= MAX_PATH) return 2;
  std::wmemcpy(ini + n - 3, L"ini", 3);

  wchar_t program[MAX_PATH + 16];
  const UINT system = GetSystemDirectoryW(program, MAX_PATH);
  // On a short buffer the call returns the size it needs, not a length, so such a result can't
  // serve as the offset for the append.
  if (system == 0 || system >= MAX_PATH) return 2;
  std::wcscpy(program + system, L"\\RegSvr32.exe");
  if (!IsFile(program)) return 3;

  const std::size_t dir = static_cast<std::size_t>(std::wcsrchr(ini, L'\\') - ini) + 1;
  wchar_t control[MAX_PATH + 2048];
  std::wmemcpy(control, ini, dir);
  wchar_t key[16];
  for (unsigned i = 1;; ++i) {
    std::swprintf(key, 16, L"AX%u", i);
    // Each value overwrites the last one behind the directory prefix. A missing key and an empty
    // value both return 0 and end the scan.
    if (GetPrivateProfileStringW(L"RegActiveX", key, L"", control + dir, 2048, ini) == 0) break;
    if (IsFile(control)) return 4;
  }
  return 0;
}
