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
//   MoveFileEx (no flags), running exe  succeeds on its volume; error 17 across volumes
// Under Wine (observed, not relied on):
//   the token                           always elevated (TokenElevation 1), manifest or not
//   a protected access list             accepted, not kept: the directory reads back with the
//                                       default list (SYSTEM, the user, Everyone read)
//   a listing's creation time           the entry's last-write time
#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on
#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <vector>

#include "host/hex_text.h"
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
struct LocalMemoryTraits {
  using Type = void*;
  static bool IsValid(Type h) { return h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { LocalFree(h); }
};
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;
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

FileTime FromFileTime(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Decimal digits, zero-padded to width. Not snprintf: it would bring the whole printf engine
// into the exe.
std::string Digits(unsigned value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  return text;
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

// Reads a text from a query that returns the length it needs including the terminating zero,
// as ExpandEnvironmentStringsW does.
template <typename Query>
std::string ReadCounted(DWORD initialRoom, Query query) {
  WideText buffer(initialRoom);
  for (;;) {
    const DWORD n = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n <= buffer.size()) return Narrow(buffer.data());
    buffer.resize(n);
  }
}

std::string Expanded(const WideText& text) {
  return ReadCounted(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return ExpandEnvironmentStringsW(text.data(), buffer, room);
  });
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

// The directory at path opened again as OpenDirectory holds one without the right to delete
// it, when it is still the entry that info describes; an empty handle otherwise.
UniqueKernelHandle OpenDirectoryHandle(const std::string& path,
                                       const BY_HANDLE_FILE_INFORMATION& info) {
  UniqueKernelHandle handle(
      CreateFileW(Wide(path).data(), FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION now;
  if (!handle || !GetFileInformationByHandle(handle.get(), &now) ||
      IdentityOf(now) != IdentityOf(info)) {
    return UniqueKernelHandle();
  }
  return handle;
}

// A string value of an open key, environment references expanded; empty when it is missing
// or not a string.
std::string KeyText(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::string();
  }
  WideText data(size / sizeof(wchar_t) + 2, L'\0');
  DWORD room = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &room) !=
      ERROR_SUCCESS) {
    return std::string();
  }
  return type == REG_EXPAND_SZ ? Expanded(data) : Narrow(data.data());
}

UniqueRegKey OpenKey(HKEY root, const wchar_t* path, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &opened) != ERROR_SUCCESS) opened = nullptr;
  return UniqueRegKey(opened);
}

// Every string value of a key.
void AddEveryValue(HKEY root, const wchar_t* path, std::vector<std::string>& folders) {
  const UniqueRegKey key = OpenKey(root, path, 0);
  if (!key) return;
  wchar_t name[16384];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    folders.push_back(KeyText(key.get(), name));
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
      entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      entry.created = FromFileTime(data.ftCreationTime);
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
    return Digits(t.wYear, 4) + "-" + Digits(t.wMonth, 2) + "-" + Digits(t.wDay, 2) + " " +
           Digits(t.wHour, 2) + ":" + Digits(t.wMinute, 2) + ":" + Digits(t.wSecond, 2);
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
    const WideText wideSection = Wide(section);
    const WideText wideKey = Wide(key);
    const WideText widePath = Wide(path);
    // A value that fills the room is cut: ask again with more, up to the bound.
    WideText buffer(2048);
    for (;;) {
      const DWORD n =
          GetPrivateProfileStringW(wideSection.data(), wideKey.data(), L"", buffer.data(),
                                   static_cast<DWORD>(buffer.size()), widePath.data());
      if (n + 1 < buffer.size()) return Narrow(buffer.data(), n);
      if (buffer.size() >= kMaxSettingLength + 2) return std::string();
      buffer.resize(std::min<std::size_t>(buffer.size() * 4, kMaxSettingLength + 2));
    }
  }

  RegistryValue ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                  const std::string& valueName) override {
    return ReadRegistryValueInView(root, kRegistryDefaultView, keyPath, valueName);
  }

  RegistryValue ReadRegistryValueInView(std::uint32_t root, std::uint32_t view,
                                        const std::string& keyPath,
                                        const std::string& valueName) override {
    RegistryValue result;
    const std::string subKey = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
    const WideText name = Wide(valueName);
    HKEY opened = nullptr;
    // Read access only: a standard user's token may be refused more.
    if (RegOpenKeyExW(RootKey(root), Wide(subKey).data(), 0, KEY_READ | view, &opened) !=
        ERROR_SUCCESS) {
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

  bool IsElevated() override {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
    UniqueKernelHandle token(opened);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
  }

  // SYSTEM and Administrators, full control, for the directory and all it will hold; P: no
  // rights come from the parent.
  HostResult CreateProtectedDirectory(const std::string& path) override {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &made, nullptr)) {
      return HostResult{static_cast<HostError>(GetLastError())};
    }
    UniqueLocalMemory descriptor(made);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
    return Checked(CreateDirectoryW(Wide(path).data(), &attributes));
  }

  // No MOVEFILE_COPY_ALLOWED: a copy across volumes would leave the source where it was.
  HostResult MoveFile(const std::string& source, const std::string& target) override {
    return Checked(MoveFileExW(Wide(source).data(), Wide(target).data(), 0));
  }

  HostResult ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                           std::string& bytes) override {
    bytes.clear();
    // Delete sharing, so that reading never stops anyone's deletion of the file.
    UniqueKernelHandle file(CreateFileW(Wide(path).data(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return HostResult{static_cast<HostError>(GetLastError())};
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
      return HostResult{static_cast<HostError>(GetLastError())};
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
      return HostResult{ERROR_FILE_TOO_LARGE};
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD read = 0;
      if (!::ReadFile(file.get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &read,
                      nullptr)) {
        return HostResult{static_cast<HostError>(GetLastError())};
      }
      if (read == 0) break;  // the file shrank meanwhile
      done += read;
    }
    bytes.resize(done);
    return HostResult{};
  }

  FileTime SystemTimeNow() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FromFileTime(now);
  }

  std::vector<std::string> ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                            const std::string& keyPath) override {
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(RootKey(root), Wide(keyPath).data(), 0, KEY_ENUMERATE_SUB_KEYS | view,
                      &opened) != ERROR_SUCCESS) {
      return names;
    }
    UniqueRegKey key(opened);
    for (DWORD index = 0;; ++index) {
      wchar_t name[kMaxKeyName + 1];
      DWORD length = kMaxKeyName + 1;
      if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        return names;
      }
      names.push_back(Narrow(name, length));
    }
  }

  HostResult DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                const std::string& keyPath) override {
    return HostResult{static_cast<HostError>(DeleteKeyTree(RootKey(root), Wide(keyPath), view))};
  }

  std::string GetLongPath(const std::string& path) override {
    const WideText wide = Wide(path);
    return ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
      return GetLongPathNameW(wide.data(), buffer, room);
    });
  }

  // Under Wine a link opens as its target (the handle's attributes lack the reparse bit) while
  // the path still reports the bit: the bit from the path is added, which can only make the
  // caller refuse more.
  OpenedDirectory OpenDirectory(const std::string& path) override {
    OpenedDirectory opened;
    const WideText wide = Wide(path);
    const DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    const auto open = [&](DWORD rights) {
      return UniqueKernelHandle(CreateFileW(
          wide.data(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    UniqueKernelHandle handle = open(access | DELETE);
    // Another process's current directory refuses an open that asks for deletion. Held
    // without it, the directory still cannot be renamed; only its own removal is then left to
    // RemoveOpenDirectory, which fails while that process stays there.
    if (!handle && GetLastError() == ERROR_SHARING_VIOLATION) handle = open(access);
    if (!handle) {
      opened.error = static_cast<HostError>(GetLastError());
      return opened;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) {
      opened.error = static_cast<HostError>(GetLastError());
      return opened;
    }
    opened.attributes = info.dwFileAttributes;
    const DWORD byPath = GetFileAttributesW(wide.data());
    if (byPath != INVALID_FILE_ATTRIBUTES)
      opened.attributes |= byPath & FILE_ATTRIBUTE_REPARSE_POINT;
    opened.identity = IdentityOf(info);
    opened.fileNumber = FileNumberOf(handle.get());
    opened.finalPath = FinalPathOf(handle.get());
    opened.id = nextDir_++;
    dirs_[opened.id] = std::move(handle);
    return opened;
  }

  void ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) override {
    const auto held = dirs_.find(dir);
    if (held == dirs_.end()) return;
    // Aligned for the entries' fields; one call fills it with as many entries as fit.
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    DirEntry entry;
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(held->second.get(), kind, buffer.data(), size);
         kind = FileIdBothDirectoryInfo) {
      const char* at = reinterpret_cast<const char*>(buffer.data());
      for (;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
        const std::size_t units = info->FileNameLength / sizeof(wchar_t);
        const wchar_t* name = info->FileName;
        const bool dots =
            (units == 1 && name[0] == L'.') || (units == 2 && name[0] == L'.' && name[1] == L'.');
        if (!dots) {
          entry.name = Narrow(name, units);
          entry.attributes = info->FileAttributes;
          entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
          entry.created = static_cast<FileTime>(info->CreationTime.QuadPart);
          visit(entry);
        }
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
  }

  HostResult RemoveOpenDirectory(DirId dir) override {
    const auto held = dirs_.find(dir);
    if (held == dirs_.end()) return HostResult{ERROR_INVALID_HANDLE};
    // Its one member shares its name with a renamed Win32 macro: set it by position.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(held->second.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
      return HostResult{};
    }
    const HostError error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) return HostResult{error};
    // Held without the right to delete (see OpenDirectory): ask for it again through the final
    // path. The held handle does not share deletion, so it goes first; the identity makes sure
    // that what is opened again is the very directory, whatever was put at that path meanwhile.
    const std::string finalPath = FinalPathOf(held->second.get());
    BY_HANDLE_FILE_INFORMATION first;
    if (finalPath.empty() || !GetFileInformationByHandle(held->second.get(), &first)) {
      return HostResult{error};
    }
    held->second.reset();
    UniqueKernelHandle again(CreateFileW(
        Wide(finalPath).data(), DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const HostError reopenError = again ? 0 : static_cast<HostError>(GetLastError());
    BY_HANDLE_FILE_INFORMATION second;
    if (!again || !GetFileInformationByHandle(again.get(), &second) ||
        IdentityOf(first) != IdentityOf(second)) {
      // Held again as before where it is still there, so that the caller keeps what it checked.
      held->second = OpenDirectoryHandle(finalPath, first);
      return HostResult{again ? error : reopenError};
    }
    if (!SetFileInformationByHandle(again.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
      return HostResult{static_cast<HostError>(GetLastError())};
    }
    // Held by the new handle now; the entry goes when CloseDirectory closes it.
    held->second = std::move(again);
    return HostResult{};
  }

  void CloseDirectory(DirId dir) override { dirs_.erase(dir); }

  std::string GetFinalPath(const std::string& path) override {
    UniqueKernelHandle handle(CreateFileW(Wide(path).data(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    return handle ? FinalPathOf(handle.get()) : std::string();
  }

  std::string GetFileIdentity(const std::string& path) override {
    UniqueKernelHandle handle(CreateFileW(Wide(path).data(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle || !GetFileInformationByHandle(handle.get(), &info)) return std::string();
    return IdentityOf(info);
  }

  std::string GetFileNumber(const std::string& path) override {
    UniqueKernelHandle handle(CreateFileW(Wide(path).data(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    return handle ? FileNumberOf(handle.get()) : std::string();
  }

  std::vector<std::string> GetSystemFolders() override {
    std::vector<std::string> folders = {GetWindowsDirectory(), GetSystemDirectory(), GetTempPath()};
    folders.push_back(ReadInFull(MAX_PATH, [](wchar_t* buffer, DWORD room) {
      return GetSystemWow64DirectoryW(buffer, room);
    }));
    // The shell folders of the current user and of all users.
    const wchar_t* const shellFolders =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    AddEveryValue(HKEY_CURRENT_USER, shellFolders, folders);
    AddEveryValue(HKEY_CURRENT_USER,
                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                  folders);
    AddEveryValue(HKEY_LOCAL_MACHINE, shellFolders, folders);
    // Program Files and Common Files as each registry view reports them.
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      const UniqueRegKey key =
          OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", view);
      if (!key) continue;
      for (const wchar_t* name : {L"ProgramFilesDir", L"CommonFilesDir", L"ProgramFilesDir (x86)",
                                  L"CommonFilesDir (x86)", L"ProgramW6432Dir", L"CommonW6432Dir"}) {
        folders.push_back(KeyText(key.get(), name));
      }
    }
    // The users' root, ProgramData, and every user's profile.
    const UniqueRegKey profiles =
        OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                KEY_WOW64_64KEY);
    if (profiles) {
      for (const wchar_t* name : {L"ProfilesDirectory", L"ProgramData", L"Default", L"Public"}) {
        folders.push_back(KeyText(profiles.get(), name));
      }
      wchar_t sid[256];
      for (DWORD index = 0;; ++index) {
        DWORD length = sizeof sid / sizeof sid[0];
        if (RegEnumKeyExW(profiles.get(), index, sid, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
          break;
        }
        const UniqueRegKey profile = OpenKey(profiles.get(), sid, KEY_WOW64_64KEY);
        if (profile) folders.push_back(KeyText(profile.get(), L"ProfileImagePath"));
      }
    }
    // What this process's environment names, which can only add to the list.
    for (const wchar_t* name : {L"USERPROFILE", L"ALLUSERSPROFILE", L"ProgramData", L"PUBLIC",
                                L"SystemRoot", L"ProgramFiles", L"ProgramFiles(x86)",
                                L"CommonProgramFiles", L"CommonProgramFiles(x86)"}) {
      folders.push_back(ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
        return GetEnvironmentVariableW(name, buffer, room);
      }));
    }
    folders.erase(std::remove(folders.begin(), folders.end(), std::string()), folders.end());
    return folders;
  }

 private:
  // A key name has at most 255 characters.
  static constexpr DWORD kMaxKeyName = 255;

  static HKEY RootKey(std::uint32_t root) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
  }

  // Deletes the keys below first. Every open and deletion names the view, so that no key below
  // is reached through the other one.
  static LSTATUS DeleteKeyTree(HKEY parent, const WideText& name, REGSAM view) {
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(
        parent, name.data(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | view, &opened);
    if (status != ERROR_SUCCESS) return status;
    {
      UniqueRegKey key(opened);
      for (;;) {
        // Always the first: the one before it was just deleted.
        WideText child(kMaxKeyName + 1, L'\0');
        DWORD length = kMaxKeyName + 1;
        status =
            RegEnumKeyExW(key.get(), 0, child.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return status;
        status = DeleteKeyTree(key.get(), child, view);
        if (status != ERROR_SUCCESS) return status;
      }
    }
    return RegDeleteKeyExW(parent, name.data(), view, 0);
  }

  std::map<DirId, UniqueKernelHandle> dirs_;
  DirId nextDir_ = 1;
};

}  // namespace

std::unique_ptr<Host> MakeWin32Host() { return std::make_unique<Win32Host>(); }

}  // namespace axsetup
