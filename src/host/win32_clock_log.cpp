// The host on Win32, clock, texts and the log.
// Layering: the Win32 side of host/clock_log.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   appending from two processes at once  Wine: not atomic (lines overwrote each other), so
//                                         writers take turns through a byte-range lock
#include "host/win32_support.h"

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
// text, which no reader or writer of the text itself touches. Waits a few seconds at most for
// the turn; a writer that does not get it writes all the same, since a log never stops the run.
class AppendTurn {
 public:
  explicit AppendTurn(HANDLE file) : file_(file) {
    region_.OffsetHigh = 0x40000000;  // 2^62
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (!(locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                  0, &region_) != 0) &&
           GetLastError() == ERROR_LOCK_VIOLATION && GetTickCount64() < deadline) {
      Sleep(1);
    }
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

// One write per call, at the end of the file. Writers take turns, so that the lines of
// several processes never mix: appending alone is not atomic under Wine (lines written at
// once overwrote each other).
HostResult Win32Host::AppendToFile(const std::string& path, const std::string& bytes) {
  // Reading rights too: a byte-range lock needs them.
  UniqueKernelHandle file(CreateFileW(Wide(path).data(), FILE_READ_DATA | FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return HostResult{LastError()};
  const AppendTurn turn(file.get());
  DWORD written = 0;
  return Checked(
      WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

}  // namespace axsetup
