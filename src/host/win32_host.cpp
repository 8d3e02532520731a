// The host on Win32: each operation is one system call, or a few to read a result in full.
// Layering: the only file besides the entry point that includes <windows.h>.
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

#include <vector>

#include "host/unique_handle.h"
#include "host/win32_host.h"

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

WideText ToWide(const std::string& text, UINT codePage) {
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  WideText wide(static_cast<std::size_t>(n) + 1, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string FromWide(const WideText& wide, UINT codePage) {
  const int length = static_cast<int>(wide.size()) - 1;
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), length, &text[0], n, nullptr, nullptr);
  return text;
}

// Reads a path from a query that returns the length it wrote, or the room it needs when the
// room given is too small; asks again until it fits.
template <typename Query>
std::string ReadInFull(UINT initialRoom, Query query) {
  std::vector<char> buffer(initialRoom);
  for (;;) {
    const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

class Win32Host final : public Host {
 public:
  int MessageBox(const std::string& textUtf8, const std::string& captionUtf8,
                 unsigned style) override {
    return MessageBoxW(nullptr, ToWide(textUtf8, CP_UTF8).data(),
                       ToWide(captionUtf8, CP_UTF8).data(), style);
  }

  std::string AnsiToUtf8(const std::string& ansi) override {
    return FromWide(ToWide(ansi, CP_ACP), CP_UTF8);
  }

  bool IsLeadByte(unsigned char byte) override { return IsDBCSLeadByte(byte) != 0; }

  bool StartProgram(const std::string& commandLine, int showState, unsigned waitMs) override {
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showState);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return false;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    if (waitMs > 0) WaitForSingleObject(process.get(), waitMs);
    return true;
  }

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  void SetFileAttributes(const std::string& path, std::uint32_t attributes) override {
    SetFileAttributesA(path.c_str(), attributes);
  }

  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) override {
    return CopyFileA(source.c_str(), target.c_str(), failIfExists) != 0;
  }

  bool DeleteFile(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }

  bool CreateDirectory(const std::string& path) override {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
  }

  bool RemoveDirectory(const std::string& path) override {
    return RemoveDirectoryA(path.c_str()) != 0;
  }

  bool SetCurrentDirectory(const std::string& path) override {
    return SetCurrentDirectoryA(path.c_str()) != 0;
  }

  std::string GetFullPath(const std::string& path) override {
    return ReadInFull(MAX_PATH, [&](char* buffer, UINT room) {
      return static_cast<UINT>(GetFullPathNameA(path.c_str(), room, buffer, nullptr));
    });
  }

  void ListDirectory(const std::string& pattern,
                     const std::function<void(const DirEntry&)>& visit) override {
    WIN32_FIND_DATAA data;
    UniqueFind find(FindFirstFileA(pattern.c_str(), &data));
    if (!find) return;
    DirEntry entry;
    do {
      entry.name = data.cFileName;
      entry.attributes = data.dwFileAttributes;
      visit(entry);
    } while (FindNextFileA(find.get(), &data));
  }

  std::string GetWindowsDirectory() override {
    return ReadInFull(261,
                      [](char* buffer, UINT room) { return GetWindowsDirectoryA(buffer, room); });
  }

  std::string GetSystemDirectory() override {
    return ReadInFull(255,
                      [](char* buffer, UINT room) { return GetSystemDirectoryA(buffer, room); });
  }

  std::string GetTempPath() override {
    return ReadInFull(
        255, [](char* buffer, UINT room) { return static_cast<UINT>(GetTempPathA(room, buffer)); });
  }

  std::string GetModuleFileName() override {
    // Unlike the other queries, this one truncates and returns the room when it is too small.
    std::vector<char> buffer(261);
    for (;;) {
      const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::string();
      if (n < buffer.size()) return std::string(buffer.data(), n);
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string GetCommandLine() override { return GetCommandLineA(); }

  std::uint32_t UniqueNumber() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(counter.LowPart) ^ (GetCurrentProcessId() * 2654435761u) ^
           GetTickCount();
  }

  std::string GetProfileString(const std::string& path, const std::string& section,
                               const std::string& key) override {
    char buffer[2048];
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer,
                                             sizeof buffer, path.c_str());
    return std::string(buffer, n);
  }

  RegistryValue ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                  const std::string& valueName) override {
    RegistryValue result;
    const char* subKey = keyPath.c_str();
    if (*subKey == '\\') ++subKey;
    HKEY opened = nullptr;
    // Read access only: a standard user's token may be refused more.
    if (RegOpenKeyExA(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root)), subKey, 0, KEY_READ,
                      &opened) != ERROR_SUCCESS) {
      return result;
    }
    UniqueRegKey key(opened);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return result;
    }
    result.kind = RegistryValueKind::rvText;
    if (size == 0) return result;  // a value without data reads as empty, whatever its type
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      result.kind = RegistryValueKind::rvNotText;
      return result;
    }
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
      result.kind = RegistryValueKind::rvNotText;
      return result;
    }
    result.text.assign(data.data());  // cut at the first zero byte
    return result;
  }
};

}  // namespace

std::unique_ptr<Host> MakeWin32Host() { return std::make_unique<Win32Host>(); }

}  // namespace axsetup
