// The host on Win32: each operation is one wide system call, or a few to read a result in full,
// defined in the file of its concern (see host/host.h).
// Layering: the Win32 side of the host; only src/host/win32_*.cpp and the entry point include
// <windows.h>. Texts are converted at this boundary and nowhere else (host/win32_support.h):
// WTF-8 inside, UTF-16 for Windows.
#include "host/win32_host.h"

#include "host/win32_support.h"

namespace axsetup {

WideText Wide(const std::string& text) { return ToUtf16<wchar_t>(text); }
std::string Narrow(const wchar_t* units, std::size_t count) { return FromUtf16(units, count); }
std::string Narrow(const wchar_t* units) { return Narrow(units, std::wcslen(units)); }

HostResult Checked(BOOL succeeded) { return HostResult{succeeded ? 0u : LastError()}; }

namespace {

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
using NtCreateFileCall = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, NtObjectAttributes*, NtStatusBlock*,
                                       LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using StatusToErrorCall = ULONG(WINAPI*)(LONG);

constexpr LONG kStatusProcedureNotFound = static_cast<LONG>(0xC000007A);

}  // namespace

LONG OpenRelative(HANDLE directory, const std::string& name, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, UniqueKernelHandle& handle) {
  static const NtCreateFileCall create = FromNtdll<NtCreateFileCall>("NtCreateFile");
  if (!create) return kStatusProcedureNotFound;
  WideText wide = Wide(name);
  const std::size_t units = wide.empty() ? 0 : wide.size() - 1;  // without its zero
  NtName text{static_cast<USHORT>(units * sizeof(wchar_t)),
              static_cast<USHORT>(units * sizeof(wchar_t)), wide.data()};
  constexpr ULONG kCaseInsensitive = 0x40;  // OBJ_CASE_INSENSITIVE
  NtObjectAttributes attributes{sizeof(NtObjectAttributes), directory, &text,
                                kCaseInsensitive,           nullptr,   nullptr};
  HANDLE opened = nullptr;
  NtStatusBlock io{};
  const LONG status = create(&opened, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                             share, disposition, options, nullptr, 0);
  handle = UniqueKernelHandle(status >= 0 ? opened : nullptr);
  return status;
}

HostError StatusError(LONG status) {
  static const StatusToErrorCall toError = FromNtdll<StatusToErrorCall>("RtlNtStatusToDosError");
  return toError ? static_cast<HostError>(toError(status)) : ERROR_PROC_NOT_FOUND;
}

std::unique_ptr<Host> MakeWin32Host() { return std::make_unique<Win32Host>(); }

}  // namespace axsetup
