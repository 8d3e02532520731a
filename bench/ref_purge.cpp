// Purge reference, ANSI calls: asks the same question as axsetup.exe /U<dir>, then on Yes
// lists <dir> with FindFirstFileA/FindNextFileA, makes read-only files archive-only, deletes
// every file and removes <dir>, with the bare calls and one fixed path buffer.
#include <cstring>
#include <cwchar>

#include "same_imports.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  const char* dir = std::strstr(GetCommandLineA(), "/U");
  if (!dir) return 2;
  dir += 2;
  const std::size_t length = std::strlen(dir);
  char path[MAX_PATH * 2];
  if (length + 1 + MAX_PATH >= sizeof path) return 2;

  wchar_t question[MAX_PATH + 32] = L"\u662f\u5426\u5378\u8f7d ";
  const std::size_t prefix = std::wcslen(question);
  if (MultiByteToWideChar(CP_ACP, 0, dir, -1, question + prefix, MAX_PATH) == 0) return 2;
  std::wcscat(question, L" \u4e2d\u7684\u6240\u6709\u5185\u5bb9\uff1f");
  if (MessageBoxW(nullptr, question, L"\u5378\u8f7d\u63d0\u793a", MB_YESNO | MB_ICONWARNING) !=
      IDYES) {
    return 0;
  }

  std::memcpy(path, dir, length);
  path[length] = '\\';
  char* name = path + length + 1;
  std::strcpy(name, "*.*");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::strcpy(name, data.cFileName);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesA(path, FILE_ATTRIBUTE_ARCHIVE);
      }
      DeleteFileA(path);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  path[length] = '\0';
  RemoveDirectoryA(path);
  return 0;
}
