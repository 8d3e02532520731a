// What the wide references call in ntdll, declared as the program's host declares it: a
// reference program links no product code.
#pragma once

#include <windows.h>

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
