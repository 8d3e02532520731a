// The host on Win32: each operation is one wide system call, or a few to read a result in full.
// Layering: the only file besides the entry point that includes <windows.h>. Texts are
// converted here and nowhere else: WTF-8 inside, UTF-16 for Windows.
//
// Observed on Windows and Wine, and relied on by the callers:
//   DeleteFile on a read-only file      fails (error 5) until the attribute is cleared
//   DeleteFile on a running exe/DLL     fails (error 5)
//   DeleteFile on a file open elsewhere fails (error 32) unless opened with delete sharing
//   RemoveDirectory on a non-empty dir  fails (error 145)
//   RemoveDirectory on a process's cwd  fails (error 32)
#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on

#include <cstdio>
#include <cwchar>
#include <vector>

#include "host/unique_handle.h"
#include "host/win32_host.h"
#include "host/wtf8.h"

namespace axsetup {
namespace {

struct FindTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
struct KernelTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { CloseHandle(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static bool IsValid(Type h) { return h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueKernelHandle = UniqueHandle<KernelTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

// Zero-terminated UTF-16. A vector rather than std::wstring: the wide string's library code
// alone would add about 35 KB to the exe.
using WideText = std::vector<wchar_t>;

// Every text crosses here: the program holds WTF-8, Windows takes and gives UTF-16.
WideText Wide(const std::string& text) { return ToUtf16<wchar_t>(text); }
std::string Narrow(const wchar_t* units, std::size_t count) { return FromUtf16(units, count); }
std::string Narrow(const wchar_t* units) { return Narrow(units, std::wcslen(units)); }

// The result of a call that returned nonzero on success, with the error read right after it.
HostResult Checked(BOOL succeeded) {
  return HostResult{succeeded ? 0u : static_cast<HostError>(GetLastError())};
}

// Reads a text from a query that returns the length it wrote, or the room it needs when the
// room given is too small; asks again until it fits.
template <typename Query>
std::string ReadInFull(DWORD initialRoom, Query query) {
  WideText buffer(initialRoom);
  for (;;) {
    const DWORD n = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return Narrow(buffer.data(), n);
    buffer.resize(n + 1);
  }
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

class Win32Host final : public Host {
 public:
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    return MessageBoxW(nullptr, Wide(text).data(), Wide(caption).data(), style);
  }

  StartResult StartProgram(const std::string& commandLine, int showState,
                           unsigned waitMs) override {
    WideText mutableLine = Wide(commandLine);  // CreateProcessW may write into it
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showState);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return StartResult{static_cast<HostError>(GetLastError()), false, 0};
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    StartResult result;
    if (waitMs > 0 && WaitForSingleObject(process.get(), waitMs) == WAIT_OBJECT_0) {
      DWORD code = 0;
      result.ended = GetExitCodeProcess(process.get(), &code) != 0;
      result.exitCode = code;
    }
    return result;
  }

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).data());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::uint32_t GetAttributes(const std::string& path) override {
    return GetFileAttributesW(Wide(path).data());
  }

  void SetFileAttributes(const std::string& path, std::uint32_t attributes) override {
    SetFileAttributesW(Wide(path).data(), attributes);
  }

  HostResult CopyFile(const std::string& source, const std::string& target,
                      bool failIfExists) override {
    return Checked(CopyFileW(Wide(source).data(), Wide(target).data(), failIfExists));
  }

  HostResult DeleteFile(const std::string& path) override {
    return Checked(DeleteFileW(Wide(path).data()));
  }

  HostResult CreateDirectory(const std::string& path) override {
    return Checked(CreateDirectoryW(Wide(path).data(), nullptr));
  }

  HostResult RemoveDirectory(const std::string& path) override {
    return Checked(RemoveDirectoryW(Wide(path).data()));
  }

  bool SetCurrentDirectory(const std::string& path) override {
    return SetCurrentDirectoryW(Wide(path).data()) != 0;
  }

  // Writes HKLM's PendingFileRenameOperations, which takes administrator rights.
  HostResult DeleteAtRestart(const std::string& path) override {
    return Checked(MoveFileExW(Wide(path).data(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  }

  std::string GetFullPath(const std::string& path) override {
    const WideText wide = Wide(path);
    return ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
      return GetFullPathNameW(wide.data(), room, buffer, nullptr);
    });
  }

  std::string GetVolumePath(const std::string& path) override {
    const WideText wide = Wide(path);
    // The volume's root is never longer than the path itself, plus its backslash.
    WideText buffer(wide.size() + MAX_PATH, L'\0');
    if (!GetVolumePathNameW(wide.data(), buffer.data(), static_cast<DWORD>(buffer.size()))) {
      return std::string();
    }
    return Narrow(buffer.data());
  }

  void ListDirectory(const std::string& pattern,
                     const std::function<void(const DirEntry&)>& visit) override {
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW(Wide(pattern).data(), &data));
    if (!find) return;
    DirEntry entry;
    do {
      entry.name = Narrow(data.cFileName);
      entry.attributes = data.dwFileAttributes;
      visit(entry);
    } while (FindNextFileW(find.get(), &data));
  }

  std::string GetWindowsDirectory() override {
    return ReadInFull(
        261, [](wchar_t* buffer, DWORD room) { return GetWindowsDirectoryW(buffer, room); });
  }

  std::string GetSystemDirectory() override {
    return ReadInFull(
        255, [](wchar_t* buffer, DWORD room) { return GetSystemDirectoryW(buffer, room); });
  }

  std::string GetTempPath() override {
    return ReadInFull(255, [](wchar_t* buffer, DWORD room) { return GetTempPathW(room, buffer); });
  }

  std::string GetModuleFileName() override {
    // Unlike the other queries, this one truncates and returns the room when it is too small.
    WideText buffer(261);
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::string();
      if (n < buffer.size()) return Narrow(buffer.data(), n);
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string GetCommandLine() override { return Narrow(GetCommandLineW()); }

  std::uint32_t UniqueNumber() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(counter.LowPart) ^ (GetCurrentProcessId() * 2654435761u) ^
           GetTickCount();
  }

  std::string ErrorText(HostError error) override {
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

  std::string LocalTimeText() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
  }

  // One write per call, at the end of the file. Writers take turns, so that the lines of
  // several processes never mix: appending alone is not atomic under Wine (lines written at
  // once overwrote each other).
  HostResult AppendToFile(const std::string& path, const std::string& bytes) override {
    // Reading rights too: a byte-range lock needs them.
    UniqueKernelHandle file(CreateFileW(Wide(path).data(), FILE_READ_DATA | FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return HostResult{static_cast<HostError>(GetLastError())};
    const AppendTurn turn(file.get());
    DWORD written = 0;
    return Checked(
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }

  // The wide reader takes a file in the ANSI code page, as the ANSI one did, and a UTF-16
  // file with its byte-order mark.
  std::string GetProfileString(const std::string& path, const std::string& section,
                               const std::string& key) override {
    wchar_t buffer[2048];
    const DWORD n = GetPrivateProfileStringW(Wide(section).data(), Wide(key).data(), L"", buffer,
                                             sizeof buffer / sizeof buffer[0], Wide(path).data());
    return Narrow(buffer, n);
  }

  RegistryValue ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                  const std::string& valueName) override {
    RegistryValue result;
    const std::string subKey = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
    const WideText name = Wide(valueName);
    HKEY opened = nullptr;
    // Read access only: a standard user's token may be refused more.
    if (RegOpenKeyExW(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root)), Wide(subKey).data(), 0,
                      KEY_READ, &opened) != ERROR_SUCCESS) {
      return result;
    }
    UniqueRegKey key(opened);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.data(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return result;
    }
    result.kind = RegistryValueKind::rvText;
    if (size == 0) return result;  // a value without data reads as empty, whatever its type
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      result.kind = RegistryValueKind::rvNotText;
      return result;
    }
    // Room for one more unit than the data, zeroed: the stored value need not end in a zero.
    WideText data(size / sizeof(wchar_t) + 2, L'\0');
    DWORD room = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), name.data(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &room) != ERROR_SUCCESS) {
      result.kind = RegistryValueKind::rvNotText;
      return result;
    }
    result.text = Narrow(data.data());  // cut at the first zero
    return result;
  }
};

}  // namespace

std::unique_ptr<Host> MakeWin32Host() { return std::make_unique<Win32Host>(); }

}  // namespace axsetup
