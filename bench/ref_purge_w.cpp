// Purge reference, wide calls: ref_purge.cpp with the W functions and no conversion. Like
// axsetup.exe it also reads the directory's own attributes before listing, to refuse a link.
#include <cwchar>

#include "same_imports.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  const wchar_t* dir = std::wcsstr(GetCommandLineW(), L"/U");
  if (!dir) return 2;
  dir += 2;
  const std::size_t length = std::wcslen(dir);
  wchar_t path[MAX_PATH * 2];
  if (length + 1 + MAX_PATH >= sizeof path / sizeof path[0]) return 2;

  wchar_t question[MAX_PATH * 2 + 32] = L"\u662f\u5426\u5378\u8f7d ";
  std::wcscat(question, dir);
  std::wcscat(question, L" \u4e2d\u7684\u6240\u6709\u5185\u5bb9\uff1f");
  if (MessageBoxW(nullptr, question, L"\u5378\u8f7d\u63d0\u793a", MB_YESNO | MB_ICONWARNING) !=
      IDYES) {
    return 0;
  }

  const DWORD own = GetFileAttributesW(dir);
  if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT)) return 3;
  std::wmemcpy(path, dir, length);
  path[length] = L'\\';
  wchar_t* name = path + length + 1;
  std::wcscpy(name, L"*.*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::wcscpy(name, data.cFileName);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
      }
      DeleteFileW(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  path[length] = L'\0';
  RemoveDirectoryW(path);
  return 0;
}
