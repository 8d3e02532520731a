// The real host's side of the host contract, under Wine: a scratch directory on the prefix's
// C: drive, made and cleaned with the wide functions so that any name works, and the Windows
// unit binary's entry point, which doubles as the contract's sleeping program.
#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "host/unique_handle.h"
#include "host/win32_host.h"
#include "host/wtf8.h"
#include "host_contract.h"

namespace axsetup {
namespace {

struct FileTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
struct FindTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static bool IsValid(Type h) { return h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
using UniqueFile = UniqueHandle<FileTraits>;
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

std::vector<wchar_t> Wide(const std::string& text) { return ToUtf16<wchar_t>(text); }

std::string OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return FromUtf16(path, n);
}

std::string Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? FromUtf16(value, n) : std::string();
}

// Deletes what lies below dir, then dir; never enters a link. False when something stayed.
bool Clean(const std::string& dir) {
  bool clean = true;
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(Wide(dir + "\\*").data(), &data));
  if (find) {
    do {
      const std::string name = FromUtf16(data.cFileName, std::wcslen(data.cFileName));
      if (name == "." || name == "..") continue;
      const std::string path = dir + "\\" + name;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        clean = Clean(path) && clean;
      } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(Wide(path).data(), FILE_ATTRIBUTE_NORMAL);
        clean = DeleteFileW(Wide(path).data()) && clean;
      }
    } while (FindNextFileW(find.get(), &data));
  }
  return RemoveDirectoryW(Wide(dir).data()) && clean;
}

struct Win32Fixture : HostFixture {
  std::unique_ptr<Host> real = MakeWin32Host();
  std::string root;
  std::string registryKey = "Software\\axsetup-contract-" + std::to_string(GetCurrentProcessId());
  bool registryUsed = false;
  std::vector<UniqueFile> held;

  Win32Fixture() {
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    for (unsigned k = GetCurrentProcessId();; ++k) {
      root = FromUtf16(temp, n) + "host-contract-" + std::to_string(k);
      if (CreateDirectoryW(Wide(root).data(), nullptr)) break;
    }
  }
  ~Win32Fixture() override {
    held.clear();
    SetCurrentDirectoryW(L"C:\\");
    // A sleeper that a failed test left running keeps its files a while longer.
    for (int attempt = 0; attempt < 100 && !Clean(root); ++attempt) Sleep(100);
    if (registryUsed) RegDeleteKeyW(HKEY_CURRENT_USER, Wide(registryKey).data());
  }

  Host& host() override { return *real; }
  std::string Root() override { return root; }
  void MakeFile(const std::string& path, const std::string& content,
                std::uint32_t attributes) override {
    {
      UniqueFile file(CreateFileW(Wide(path).data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD written = 0;
      WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    }
    SetFileAttributesW(Wide(path).data(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  void MakeDir(const std::string& path) override { CreateDirectoryW(Wide(path).data(), nullptr); }
  void HoldOpen(const std::string& path) override {
    held.emplace_back(
        CreateFileW(Wide(path).data(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  std::string MakeSleeper(const std::string& path, unsigned ms) override {
    CopyFileW(Wide(OwnPath()).data(), Wide(path).data(), FALSE);
    return "\"" + path + "\" --sleep " + std::to_string(ms);
  }
  void Pause(unsigned ms) override { Sleep(ms); }
  std::string RegistryKeyPath() override { return registryKey; }
  void MakeRegistryValue(const std::string& name, std::uint32_t type,
                         const std::string& bytes) override {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(registryKey).data(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &opened, nullptr) != ERROR_SUCCESS) {
      return;
    }
    registryUsed = true;
    UniqueRegKey key(opened);
    RegSetValueExW(key.get(), Wide(name).data(), 0, type,
                   reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  // Wine makes no links itself (CreateSymbolicLinkW reports success and makes nothing): the
  // test's command makes one, a Unix symbolic link, and names it here.
  Link DirLink() override {
    return Link{Environment(L"HOST_CONTRACT_LINK"), Environment(L"HOST_CONTRACT_LINK_TARGET")};
  }
  // Wine refuses a name with an unpaired surrogate (CreateFileW fails with error 2), which NTFS
  // takes; the in-memory host keeps that case.
  bool TakesUnpairedSurrogates() override { return false; }
  std::string ReadFile(const std::string& path) override {
    UniqueFile file(CreateFileW(Wide(path).data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
      bytes.append(buffer, n);
    }
    return bytes;
  }
};

// The sleeping program: holds the files it is given, sleeps, lets them go and ends.
int Sleeper(int argc, wchar_t** argv) {
  std::vector<UniqueFile> files;
  for (int i = 3; i < argc; ++i) {
    // The test probes the file by copying onto it: an open that meets the probe's fails, so
    // try again (for 30 s at most) rather than run holding nothing.
    for (int attempt = 0; attempt < 3000; ++attempt) {
      UniqueFile file(CreateFileW(argv[i], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      if (file) {
        files.push_back(std::move(file));
        break;
      }
      Sleep(10);
    }
  }
  Sleep(std::wcstoul(argv[2], nullptr, 10));
  return 0;
}

}  // namespace

std::unique_ptr<HostFixture> MakeWin32HostFixture() { return std::make_unique<Win32Fixture>(); }

}  // namespace axsetup

// "unit_tests.exe --sleep MS [file...]" is the host contract's program that runs a while;
// anything else runs the tests.
int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--sleep") == 0) return axsetup::Sleeper(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
