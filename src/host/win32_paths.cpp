// The host on Win32, what a path names: its absolute and long forms, its volume, its final path
// and which entry it is.
// Layering: the Win32 side of host/paths.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   GetFinalPathNameByHandleW            the target's path through a link in any component
//   a trailing dot or blank in a name    Windows keeps it in the final path; Wine drops it, so
//                                        the final path is checked to name the same entry
//   "C:\App " (trailing blank)           names C:\App; "\\?\C:\App " the entry "App " itself
// Under Wine:
//   GetFileInformationByHandle           asks the mount manager for the volume serial
//                                        (about 0.85 ms a call); the file number alone,
//                                        from NtQueryInformationFile, does not
#include "host/hex_text.h"
#include "host/win32_support.h"

namespace axsetup {

UniqueKernelHandle OpenForQuery(const std::string& path) {
  return UniqueKernelHandle(CreateFileW(Wide(path).data(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
}

// The final path of an open handle, as the system reports it with its drive letter, once it is
// seen to name that very entry: Wine drops a trailing dot or blank from a name in it (Windows
// keeps it), which would name another entry. Empty when it cannot be told.
std::string FinalPathOf(HANDLE handle) {
  const std::string reported = ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetFinalPathNameByHandleW(handle, buffer, room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (reported.empty()) return reported;
  UniqueKernelHandle again(
      CreateFileW(Wide(reported).data(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!again || !GetFileInformationByHandle(handle, &first) ||
      !GetFileInformationByHandle(again.get(), &second)) {
    return std::string();
  }
  const bool same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                    first.nFileIndexHigh == second.nFileIndexHigh &&
                    first.nFileIndexLow == second.nFileIndexLow;
  return same ? reported : std::string();
}

// The file number of an open entry from NtQueryInformationFile's FileInternalInformation: Wine
// answers it from the file itself, where every query that includes the volume serial asks the
// mount manager service. ntdll is in every process, so it is looked up there rather than
// imported. Empty when the system cannot tell.
std::string FileNumberOf(HANDLE handle) {
  struct StatusBlock {
    void* status;
    ULONG_PTR information;
  };
  using Query = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
  static const Query query = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Query>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")))
                 : nullptr;
  }();
  constexpr int kFileInternalInformation = 6;
  StatusBlock io{};
  LARGE_INTEGER number{};
  if (!query || query(handle, &io, &number, sizeof number, kFileInternalInformation) < 0) {
    return std::string();
  }
  return HexDigits(static_cast<DWORD>(number.HighPart), 8) + HexDigits(number.LowPart, 8);
}

// Which entry an open handle reaches, as text: its volume and file number.
std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return HexDigits(info.dwVolumeSerialNumber, 8) + ":" + HexDigits(info.nFileIndexHigh, 8) +
         HexDigits(info.nFileIndexLow, 8);
}

std::string Win32Host::GetFullPath(const std::string& path) {
  const WideText wide = Wide(path);
  return ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetFullPathNameW(wide.data(), room, buffer, nullptr);
  });
}

std::string Win32Host::GetLongPath(const std::string& path) {
  const WideText wide = Wide(path);
  return ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetLongPathNameW(wide.data(), buffer, room);
  });
}

std::string Win32Host::GetVolumePath(const std::string& path) {
  const WideText wide = Wide(path);
  // The volume's root is never longer than the path itself, plus its backslash.
  WideText buffer(wide.size() + MAX_PATH, L'\0');
  if (!GetVolumePathNameW(wide.data(), buffer.data(), static_cast<DWORD>(buffer.size()))) {
    return std::string();
  }
  return Narrow(buffer.data());
}

std::string Win32Host::GetFinalPath(const std::string& path) {
  const UniqueKernelHandle handle = OpenForQuery(path);
  return handle ? FinalPathOf(handle.get()) : std::string();
}

std::string Win32Host::GetFileIdentity(const std::string& path) {
  const UniqueKernelHandle handle = OpenForQuery(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle || !GetFileInformationByHandle(handle.get(), &info)) return std::string();
  return IdentityOf(info);
}

std::string Win32Host::GetFileNumber(const std::string& path) {
  const UniqueKernelHandle handle = OpenForQuery(path);
  return handle ? FileNumberOf(handle.get()) : std::string();
}

}  // namespace axsetup
