// The real host's side of the host contract, under Wine: a scratch directory on the prefix's
// C: drive, made and cleaned with the wide functions so that any name works, and the Windows
// unit binary's entry point, which doubles as the contract's sleeping program.
// The Win32 host's shared header brings <windows.h>, which the security headers need first.
// clang-format off
#include "host/win32_support.h"
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/win32_host.h"
#include "host_contract.h"

namespace axsetup {
namespace {

using UniqueFile = UniqueKernelHandle;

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

const wchar_t* const kSessionManager = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const kPendingRenames = L"PendingFileRenameOperations";

// The restart queue's raw value; absent: nothing is queued.
struct PendingRenames {
  bool present = false;
  std::vector<BYTE> bytes;
};

PendingRenames ReadPendingRenames() {
  PendingRenames value;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return value;
  }
  UniqueRegKey key(opened);
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), kPendingRenames, nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return value;
  }
  value.bytes.resize(size);
  value.present = RegQueryValueExW(key.get(), kPendingRenames, nullptr, nullptr, value.bytes.data(),
                                   &size) == ERROR_SUCCESS;
  value.bytes.resize(size);
  return value;
}

// The sources of the queue's (source, target) pairs, without their \??\ prefix.
std::vector<std::string> PendingSources(const PendingRenames& value) {
  std::vector<std::string> strings;
  const auto* units = reinterpret_cast<const wchar_t*>(value.bytes.data());
  const std::size_t count = value.bytes.size() / sizeof(wchar_t);
  for (std::size_t start = 0; start < count;) {
    std::size_t end = start;
    while (end < count && units[end] != L'\0') ++end;
    strings.push_back(FromUtf16(units + start, end - start));
    start = end + 1;
  }
  // Each pair is two strings, and one more empty string ends the list.
  std::vector<std::string> sources;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    std::string source = strings[i];
    if (source.rfind("\\??\\", 0) == 0) source = source.substr(4);
    sources.push_back(source);
  }
  return sources;
}

void WritePendingRenames(const PendingRenames& value) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return;
  }
  UniqueRegKey key(opened);
  if (!value.present) {
    RegDeleteValueW(key.get(), kPendingRenames);
    return;
  }
  RegSetValueExW(key.get(), kPendingRenames, 0, REG_MULTI_SZ, value.bytes.data(),
                 static_cast<DWORD>(value.bytes.size()));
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
  // The views of HKLM in which the test's key was made.
  std::vector<REGSAM> machineViews;
  const PendingRenames pendingBefore = ReadPendingRenames();
  std::vector<std::string> variables;  // set by the test, removed at its end

  Win32Fixture() {
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    for (unsigned k = GetCurrentProcessId();; ++k) {
      root = FromUtf16(temp, n) + "host-contract-" + std::to_string(k);
      if (CreateDirectoryW(Wide(root).data(), nullptr)) break;
    }
  }
  ~Win32Fixture() override {
    EndKeepers();
    held.clear();
    SetCurrentDirectoryW(L"C:\\");
    // A sleeper that a failed test left running keeps its files a while longer.
    // Through \\?\, so that names ending in a dot or a blank are reached exactly.
    for (int attempt = 0; attempt < 100 && !Clean("\\\\?\\" + root); ++attempt) Sleep(100);
    if (registryUsed) RegDeleteTreeW(HKEY_CURRENT_USER, Wide(registryKey).data());
    for (const REGSAM view : machineViews) {
      HKEY opened = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(registryKey).data(), 0, KEY_ALL_ACCESS | view,
                        &opened) == ERROR_SUCCESS) {
        RegDeleteTreeW(opened, nullptr);
        RegCloseKey(opened);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, Wide(registryKey).data(), view, 0);
      }
    }
    for (const std::string& name : variables) SetEnvironmentVariableW(Wide(name).data(), nullptr);
    // Requests of the test's own must not reach a later restart of the prefix.
    const PendingRenames pendingNow = ReadPendingRenames();
    if (pendingNow.present != pendingBefore.present || pendingNow.bytes != pendingBefore.bytes) {
      WritePendingRenames(pendingBefore);
    }
  }

  void SetVariable(const std::string& name, const std::string& value) override {
    variables.push_back(name);
    SetEnvironmentVariableW(Wide(name).data(), Wide(value).data());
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
  // Made on the Linux side beforehand, as the directory link is.
  FileLinks MakeFileLinks() override {
    const std::string dir = Environment(L"HOST_CONTRACT_FILE_LINKS");
    if (dir.empty()) return FileLinks{};
    return FileLinks{dir + "\\file-link", dir + "\\file-target", dir + "\\hard-link"};
  }
  // The byte far past any text that the Win32 host's appenders lock for their turn.
  void KeepAppendTurn(const std::string& path) override {
    UniqueFile file(CreateFileW(Wide(path).data(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    OVERLAPPED region = {};
    region.OffsetHigh = 0x40000000;
    if (file && LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &region)) {
      held.push_back(std::move(file));
    }
  }
  HostResult Rename(const std::string& from, const std::string& to) override {
    if (MoveFileExW(Wide(from).data(), Wide(to).data(), 0)) return HostResult{};
    return HostResult{static_cast<HostError>(GetLastError())};
  }
  // Wine's GetFinalPathNameByHandleW drops them.
  bool KeepsBlanksInFinalPaths() override { return false; }
  // Wine refuses a name with an unpaired surrogate (CreateFileW fails with error 2), which NTFS
  // takes; the in-memory host keeps that case.
  bool TakesUnpairedSurrogates() override { return false; }
  // Every process in a Wine prefix runs elevated, with or without a manifest.
  bool RunsElevated() override { return true; }
  std::vector<std::string> QueuedAtRestart() override {
    const std::vector<std::string> before = PendingSources(pendingBefore);
    std::vector<std::string> now = PendingSources(ReadPendingRenames());
    now.erase(now.begin(), now.begin() + std::min(before.size(), now.size()));
    return now;
  }
  void MakeRegistryText(std::uint32_t root, std::uint32_t view, const std::string& subKey,
                        const std::string& name, const std::string& text) override {
    const HKEY rootKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
    if (rootKey == HKEY_LOCAL_MACHINE) {
      machineViews.push_back(view);
    } else {
      registryUsed = true;
    }
    HKEY opened = nullptr;
    if (RegCreateKeyExW(rootKey, Wide(registryKey + "\\" + subKey).data(), 0, nullptr, 0,
                        KEY_SET_VALUE | view, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
      return;
    }
    UniqueRegKey key(opened);
    const std::vector<wchar_t> data = Wide(text);
    RegSetValueExW(key.get(), Wide(name).data(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  std::string ShortSpelling(const std::string& path) override {
    wchar_t shortPath[MAX_PATH];
    const DWORD n = GetShortPathNameW(Wide(path).data(), shortPath, MAX_PATH);
    return n > 0 && n < MAX_PATH ? FromUtf16(shortPath, n) : std::string();
  }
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
  // Wine takes the list and reads back its default one (SYSTEM, the user, Everyone reading).
  bool MakeDirOpenToOthers(const std::string& path) override {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)",
                                                              SDDL_REVISION_1, &made, nullptr)) {
      return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, made, FALSE};
    const BOOL created = CreateDirectoryW(Wide(path).data(), &attributes);
    LocalFree(made);
    PSECURITY_DESCRIPTOR read = nullptr;
    if (!created ||
        GetNamedSecurityInfoW(Wide(path).data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &read) != ERROR_SUCCESS) {
      return false;
    }
    wchar_t* text = nullptr;
    const bool kept = ConvertSecurityDescriptorToStringSecurityDescriptorW(
                          read, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) &&
                      std::wcsstr(text, L"FA;;;WD)") != nullptr;
    LocalFree(text);
    LocalFree(read);
    return kept;
  }

  // A mutex is held by a thread: another thread of this process, with a host of its own,
  // keeps it as another run of the program would.
  struct Keeper {
    std::string name;
    bool letGo = true;  // false: end at once, holding it
    std::unique_ptr<Host> host = MakeWin32Host();
    ExclusionId id = kNoExclusion;
    UniqueFile taken{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueFile stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueFile thread;
  };
  std::vector<std::unique_ptr<Keeper>> keepers;
  std::vector<UniqueFile> others;

  static DWORD WINAPI Keep(void* argument) {
    Keeper& keeper = *static_cast<Keeper*>(argument);
    keeper.id = keeper.host->OpenExclusion(keeper.name).id;
    keeper.host->TakeExclusion(keeper.id);
    SetEvent(keeper.taken.get());
    if (!keeper.letGo) return 0;  // its host keeps the mutex open
    WaitForSingleObject(keeper.stop.get(), INFINITE);
    keeper.host->CloseExclusion(keeper.id);
    return 0;
  }
  void StartKeeper(const std::string& name, bool letGo) {
    auto keeper = std::make_unique<Keeper>();
    keeper->name = name;
    keeper->letGo = letGo;
    keeper->thread.reset(CreateThread(nullptr, 0, &Keep, keeper.get(), 0, nullptr));
    WaitForSingleObject(keeper->taken.get(), 10000);
    if (!letGo) WaitForSingleObject(keeper->thread.get(), 10000);
    keepers.push_back(std::move(keeper));
  }
  void KeepExclusion(const std::string& name) override { StartKeeper(name, true); }
  void AbandonExclusion(const std::string& name) override { StartKeeper(name, false); }
  void MakeOtherObject(const std::string& name) override {
    others.emplace_back(CreateEventW(nullptr, TRUE, FALSE, Wide(name).data()));
  }
  void EndKeepers() {
    for (auto& keeper : keepers) {
      SetEvent(keeper->stop.get());
      WaitForSingleObject(keeper->thread.get(), 10000);
    }
    keepers.clear();
    others.clear();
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
