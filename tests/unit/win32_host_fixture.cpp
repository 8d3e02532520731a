// The real host's scratch directory for the host contract, on the Wine prefix's C: drive.
#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on

#include <vector>

#include "host/win32_host.h"
#include "host_contract.h"

namespace axsetup {
namespace {

struct Win32Fixture : HostFixture {
  std::unique_ptr<Host> real = MakeWin32Host();
  std::string root;
  std::vector<HANDLE> held;

  Win32Fixture() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    for (unsigned n = GetCurrentProcessId();; ++n) {
      root = std::string(temp) + "host-contract-" + std::to_string(n);
      if (CreateDirectoryA(root.c_str(), nullptr)) break;
    }
  }
  ~Win32Fixture() override {
    for (HANDLE h : held) CloseHandle(h);
    SetCurrentDirectoryA("C:\\");
    Clean(root);
  }
  // Removes what the test made below root, and nothing outside it.
  static void Clean(const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Clean(path);
        } else {
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
  }

  Host& host() override { return *real; }
  std::string Root() override { return root; }
  void MakeFile(const std::string& path, const std::string& content,
                std::uint32_t attributes) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    SetFileAttributesA(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  void MakeDir(const std::string& path) override { CreateDirectoryA(path.c_str(), nullptr); }
  void HoldOpen(const std::string& path) override {
    held.push_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  }
};

}  // namespace

std::unique_ptr<HostFixture> MakeWin32HostFixture() { return std::make_unique<Win32Fixture>(); }

}  // namespace axsetup
