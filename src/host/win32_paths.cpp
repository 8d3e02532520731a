// The host on Win32, what a path names: its absolute and long forms, its volume, its final path
// and which entry it is.
// Layering: the Win32 side of host/paths.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   GetFinalPathNameByHandleW            the target's path through a link in any component
//   a trailing dot or blank in a name    Windows keeps it in the final path; Wine drops it, so
//                                        the final path is checked to name the same entry
//   "C:\App " (trailing blank)           names C:\App; "\\?\C:\App " the entry "App " itself
//   a listing's FileId                   the entry's file number, as an open of it gives it
//   system32 opened by a 32-bit process  leads to SysWOW64; the Windows directory's listing
//                                        shows system32 itself
// Under Wine:
//   GetFileInformationByHandle           asks the mount manager for the volume serial
//                                        (about 0.85 ms a call); the file number alone,
//                                        from NtQueryInformationFile, does not
//   an open, then a query of its handle  three requests to the server (the open, the file's
//                                        descriptor, the close): about 0.1 ms a path
//   GetFullPathNameW of "\\?\C:\App "     drops the blank that the open keeps
#include <algorithm>
#include <iterator>

#include "host/hex_text.h"
#include "host/win32_support.h"

namespace axsetup {

namespace {

// A path with one trailing backslash.
std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// Whether text starts with prefix, letter case aside as the file system sets it aside: unit by
// unit in UTF-16, where a letter and its capital take as many units.
bool StartsWithFolded(const std::string& text, const std::string& prefix) {
  const WideText a = Wide(text);
  const WideText b = Wide(prefix);
  const int units = static_cast<int>(b.size()) - 1;  // without the terminating zero
  return a.size() >= b.size() &&
         CompareStringOrdinal(a.data(), units, b.data(), units, TRUE) == CSTR_EQUAL;
}

}  // namespace

UniqueKernelHandle OpenForQuery(const std::string& path) {
  return UniqueKernelHandle(CreateFileW(Wide(path).data(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
}

// The final path of an open handle, as the system reports it with its drive letter, once it is
// seen to name that very entry: Wine drops a trailing dot or blank from a name in it (Windows
// keeps it), which would name another entry. Empty when it cannot be told.
// A report that spells, character for character, the path the handle was opened by (a path
// in the \\?\ form as it stands, any other as its full path: what the open made of it) names
// that entry already, and is taken without opening it again: each look at a handle's volume
// costs Wine a request to its mount manager. Any other report is opened and compared by volume
// and file number; info, when given, is what the handle itself already told.
std::string FinalPathOf(HANDLE handle, const WideText* openedBy,
                        const BY_HANDLE_FILE_INFORMATION* info) {
  const std::string reported = ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetFinalPathNameByHandleW(handle, buffer, room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (reported.empty()) return reported;
  if (openedBy) {
    // Not the full path of a path in the \\?\ form: Wine's drops a trailing blank that the
    // open keeps.
    const std::string asked = Narrow(openedBy->data());
    const std::string exact =
        asked.rfind("\\\\?\\", 0) == 0
            ? asked
            : "\\\\?\\" + ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
                return GetFullPathNameW(openedBy->data(), room, buffer, nullptr);
              });
    if (reported == exact) return reported;
  }
  UniqueKernelHandle again(
      CreateFileW(Wide(reported).data(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (info) first = *info;
  if (!again || (!info && !GetFileInformationByHandle(handle, &first)) ||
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
  const WideText wide = Wide(path);
  return handle ? FinalPathOf(handle.get(), &wide) : std::string();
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

// Directories that share a parent are read from one listing of it: each open costs Wine's
// server three requests (the open, the file's descriptor, the close), and a listing of a
// directory of thirty entries about as much as two opens. A listed entry stands in for a
// path only where opening the path would reach that very entry and the file system numbers
// it as the open would: a path on a fixed drive whose last component is listed under exactly
// that name, not as a link (Windows lists a link's own number, the open follows it), with a
// number given, and outside the Windows directory, where a 32-bit process that opens
// system32 is led to SysWOW64 while the listing shows system32 itself. Every other path is
// opened by itself.
std::vector<std::string> Win32Host::GetFileNumbers(const std::vector<std::string>& paths) {
  constexpr std::size_t kListedFrom = 2;  // paths under one parent
  std::vector<std::string> numbers(paths.size());
  std::vector<bool> known(paths.size(), false);
  struct Member {
    std::size_t index;
    std::string parent;
    std::string name;
    bool directory;  // spelled with a trailing backslash, which only a directory's open takes
  };
  std::vector<Member> members;
  int fixed[26];  // by drive letter: 1 a fixed drive, 0 not, -1 not asked yet
  std::fill(std::begin(fixed), std::end(fixed), -1);
  const std::string windows = WithBackslash(ReadInFull(MAX_PATH, [](wchar_t* buffer, DWORD room) {
    return GetSystemWindowsDirectoryW(buffer, room);
  }));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string full = GetFullPath(paths[i]);
    const bool directory = full.size() > 3 && full.back() == '\\';
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    const std::size_t last = full.rfind('\\');
    const int letter = full.empty() ? -1 : (full[0] | 0x20) - 'a';
    if (full.size() < 4 || full[1] != ':' || full[2] != '\\' || last + 1 >= full.size() ||
        letter < 0 || letter >= 26) {
      continue;
    }
    if (fixed[letter] < 0) {
      const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
      fixed[letter] = GetDriveTypeW(root) == DRIVE_FIXED;
    }
    if (!fixed[letter] || windows.size() == 1 || StartsWithFolded(full, windows)) continue;
    members.push_back({i, full.substr(0, last == 2 ? 3 : last), full.substr(last + 1), directory});
  }
  std::vector<bool> listed(members.size(), false);
  for (std::size_t first = 0; first < members.size(); ++first) {
    if (listed[first]) continue;
    std::vector<const Member*> group;
    for (std::size_t m = first; m < members.size(); ++m) {
      if (listed[m] || members[m].parent != members[first].parent) continue;
      listed[m] = true;
      group.push_back(&members[m]);
    }
    if (group.size() < kListedFrom) continue;
    const UniqueKernelHandle directory(
        CreateFileW(Wide(members[first].parent).data(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!directory) continue;
    VisitListing(directory.get(), [&](const FILE_ID_BOTH_DIR_INFO& info, std::string name) {
      const auto id = static_cast<ULONGLONG>(info.FileId.QuadPart);
      if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || id == 0 || id == ~0ULL) return;
      for (const Member* member : group) {
        if (known[member->index] || member->name != name) continue;
        if (member->directory && !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        numbers[member->index] =
            HexDigits(static_cast<DWORD>(id >> 32), 8) + HexDigits(static_cast<DWORD>(id), 8);
        known[member->index] = true;
      }
    });
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!known[i]) numbers[i] = GetFileNumber(paths[i]);
  }
  return numbers;
}

}  // namespace axsetup
