// The host on Win32, clock, texts and the log.
// Layering: the Win32 side of host/clock_log.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   appending from two processes at once  Wine: not atomic (lines overwrote each other), so
//                                         writers take turns through a byte-range lock
//   a byte-range lock                     any process that can read the file may take one
//   a symbolic link to a file, opened     Windows: the link itself (FILE_FLAG_OPEN_REPARSE_
//     with FILE_FLAG_OPEN_REPARSE_POINT   POINT); Wine: its target, named by the final path
//   OPEN_ALWAYS on a dangling link        Wine: makes the link's target
//   a hard link                           NumberOfLinks 2, on Windows and Wine
//   NtCreateFile relative to a directory  Windows and Wine: the entry in that directory,
//     handle                              whatever its path now names; no right on the handle
//                                         is needed beyond holding it
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <aclapi.h>
#include <ntsecapi.h>

namespace axsetup {
namespace {

// Decimal digits, zero-padded to width. Not snprintf: it would bring the whole printf engine
// into the exe.
std::string Digits(unsigned value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  return text;
}

// A writer's turn at a shared file: an exclusive lock on one byte far beyond the end of any
// text, which no reader or writer of the text itself touches. Any process that can read the
// file can take that lock too, so the turn is waited for a short while at most (the other
// writer keeps it for one write) and then taken without; waitedOut is set when that happened.
class AppendTurn {
 public:
  AppendTurn(HANDLE file, unsigned waitMs, bool& waitedOut) : file_(file) {
    region_.OffsetHigh = 0x40000000;  // 2^62
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
      locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &region_) != 0;
      if (locked_ || GetLastError() != ERROR_LOCK_VIOLATION) return;
      if (GetTickCount64() >= deadline) break;
      Sleep(1);
    }
    waitedOut = true;
  }
  ~AppendTurn() {
    if (locked_) UnlockFileEx(file_, 0, 1, 0, &region_);
  }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;

 private:
  HANDLE file_;
  OVERLAPPED region_ = {};
  bool locked_ = false;
};

// What an open to append to found through its handle (see OpenedFile); the handle is kept.
OpenedFile Describe(UniqueKernelHandle& file) {
  OpenedFile opened;
  // The file-information classes, not GetFileInformationByHandle: under Wine that one asks a
  // service for the volume serial.
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
    opened.error = LastError();
    return opened;
  }
  opened.attributes = basic.FileAttributes;
  opened.linkCount = standard.NumberOfLinks;
  opened.finalPath = ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetFinalPathNameByHandleW(file.get(), buffer, room,
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    UniqueLocalMemory owned(descriptor);
    opened.owner = SidText(owner);
  }
  return opened;
}

}  // namespace

FileTime Win32Host::SystemTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

std::string Win32Host::LocalTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return Digits(t.wYear, 4) + "-" + Digits(t.wMonth, 2) + "-" + Digits(t.wDay, 2) + " " +
         Digits(t.wHour, 2) + ":" + Digits(t.wMinute, 2) + ":" + Digits(t.wSecond, 2);
}

std::uint32_t Win32Host::UniqueNumber() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint32_t>(counter.LowPart) ^ (GetCurrentProcessId() * 2654435761u) ^
         GetTickCount();
}

bool Win32Host::RandomBytes(std::size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  return count == 0 || RtlGenRandom(&bytes[0], static_cast<ULONG>(count));
}

std::string Win32Host::ErrorText(HostError error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = n ? Narrow(text, n) : std::string();
  LocalFree(text);
  while (!result.empty() &&
         (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

// Existing first and then made with CREATE_NEW, never OPEN_ALWAYS: under Wine an open that may
// create follows a dangling link and makes its target. FILE_FLAG_OPEN_REPARSE_POINT: on Windows
// a link is opened itself and shows as one.
OpenedFile Win32Host::OpenFileToAppend(const std::string& path) {
  OpenedFile opened;
  const WideText wide = Wide(path);
  // Reading rights too: a byte-range lock needs them; READ_CONTROL for the owner.
  const auto open = [&](DWORD disposition) {
    return UniqueKernelHandle(CreateFileW(
        wide.data(),
        FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  };
  UniqueKernelHandle file = open(OPEN_EXISTING);
  if (!file && GetLastError() == ERROR_FILE_NOT_FOUND) {
    file = open(CREATE_NEW);
    if (!file && GetLastError() == ERROR_FILE_EXISTS) file = open(OPEN_EXISTING);
  }
  if (!file) {
    opened.error = LastError();
    return opened;
  }
  opened = Describe(file);
  if (opened.error != 0) return opened;
  opened.id = nextFile_++;
  files_[opened.id] = std::move(file);
  return opened;
}

// The same, by name inside a folder opened first: FILE_OPEN, then FILE_CREATE, for the reason
// above; the reparse point itself, never followed. The folder is shared with everyone, so that
// runs that log to one file do not refuse each other's open; renamed meanwhile, it is still
// the folder that was checked that the file is made in.
OpenedFile Win32Host::OpenFileToAppendIn(const std::string& folder, const std::string& name) {
  OpenedFile opened;
  if (name.empty() || Wide(name).size() > 32768 || name.find_first_of("\\/") != std::string::npos) {
    opened.error = ERROR_INVALID_PARAMETER;
    return opened;
  }
  const WideText asked = Wide(folder);
  const UniqueKernelHandle parent(
      CreateFileW(asked.data(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!parent) {
    // A folder that is missing leaves the file's path without its parent.
    opened.error = GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : LastError();
    return opened;
  }
  FILE_BASIC_INFO basic;
  const WideText reached = Wide(ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return GetFinalPathNameByHandleW(parent.get(), buffer, room,
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }));
  if (!GetFileInformationByHandleEx(parent.get(), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
          FILE_ATTRIBUTE_DIRECTORY ||
      CompareStringOrdinal(asked.data(), -1, reached.data(), -1, TRUE) != CSTR_EQUAL) {
    opened.error = ERROR_PATH_NOT_FOUND;
    return opened;
  }
  LONG status = 0;
  const auto open = [&](ULONG disposition) {
    UniqueKernelHandle handle;
    status = OpenRelative(
        parent.get(), name,
        FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
        kNtSynchronous | kNtNonDirectory | kNtOpenReparsePoint, handle);
    return handle;
  };
  constexpr LONG kNameNotFound = static_cast<LONG>(0xC0000034);   // STATUS_OBJECT_NAME_NOT_FOUND
  constexpr LONG kNameCollision = static_cast<LONG>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
  UniqueKernelHandle file = open(kNtOpen);
  if (!file && status == kNameNotFound) {
    file = open(kNtCreate);
    if (!file && status == kNameCollision) file = open(kNtOpen);
  }
  if (!file) {
    opened.error = StatusError(status);
    return opened;
  }
  opened = Describe(file);
  if (opened.error != 0) return opened;
  opened.id = nextFile_++;
  files_[opened.id] = std::move(file);
  return opened;
}

// One write per call, at the end of the file. Writers take turns, so that the lines of several
// processes never mix: appending alone is not atomic under Wine (lines written at once
// overwrote each other).
HostResult Win32Host::AppendToOpenFile(FileId file, const std::string& bytes) {
  const auto held = files_.find(file);
  if (held == files_.end()) return HostResult{ERROR_INVALID_HANDLE};
  const AppendTurn turn(held->second.get(), turnsWaitedOut_ ? 0 : kAppendTurnWaitMs,
                        turnsWaitedOut_);
  DWORD written = 0;
  return Checked(WriteFile(held->second.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                           &written, nullptr));
}

void Win32Host::CloseFile(FileId file) { files_.erase(file); }

}  // namespace axsetup
