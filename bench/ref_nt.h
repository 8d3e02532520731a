// What the wide references share: the question axsetup.exe asks, and what they call in ntdll,
// declared as the program's host declares it (a reference program links no product code).
#pragma once

#include <windows.h>

#include <cwchar>
#include <vector>

// The directory after /U in dir, once the question axsetup.exe asks is answered Yes: 0; 1 when
// it is not, 2 when the command line names no directory the question can hold.
inline int AskAsTheProgramAsks(const wchar_t*& dir) {
  dir = std::wcsstr(GetCommandLineW(), L"/U");
  if (!dir) return 2;
  dir += 2;
  wchar_t question[MAX_PATH * 2 + 32] = L"\u662f\u5426\u5378\u8f7d ";
  if (std::wcslen(dir) >= MAX_PATH * 2) return 2;
  std::wcscat(question, dir);
  std::wcscat(question, L" \u4e2d\u7684\u6240\u6709\u5185\u5bb9\uff1f");
  return MessageBoxW(nullptr, question, L"\u5378\u8f7d\u63d0\u793a", MB_YESNO | MB_ICONWARNING) ==
                 IDYES
             ? 0
             : 1;
}

struct NtName {
  USHORT length;
  USHORT maximumLength;
  wchar_t* buffer;
};
struct NtObjectAttributes {
  ULONG length;
  HANDLE rootDirectory;
  NtName* objectName;
  ULONG attributes;
  void* securityDescriptor;
  void* securityQualityOfService;
};
struct NtStatusBlock {
  void* status;
  ULONG_PTR information;
};
using NtCreateFileCall = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, NtObjectAttributes*, NtStatusBlock*,
                                       LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using NtQueryFileCall = LONG(WINAPI*)(HANDLE, NtStatusBlock*, void*, ULONG, int);

template <typename Call>
Call FromNtdll(const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Set once the system refuses POSIX deletion: the old way from then on, as the program learns it.
inline bool posixRefused = false;

// Marks an opened file for deletion as the program does: the POSIX way ignoring the read-only
// bit, else the old way after clearing the bit through the handle.
inline void MarkForDeletion(HANDLE handle, bool readOnly) {
  DWORD flags = 0x1 | 0x2 | 0x10;
  bool done = false;
  if (!posixRefused) {
    done = SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &flags,
                                      sizeof flags);
    if (!done) posixRefused = GetLastError() == ERROR_INVALID_PARAMETER;
  }
  if (!done && posixRefused) {
    if (readOnly) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
      SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
}

// Visits every entry of a held directory through its handle, as the program lists one: in
// pieces of 64 KB, "." and ".." included.
template <typename Visit>
void VisitListing(HANDLE dir, Visit visit) {
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(dir, kind, buffer.data(), size);
       kind = FileIdBothDirectoryInfo) {
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      visit(*info);
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}
