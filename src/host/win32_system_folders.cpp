// The host on Win32, system folders: the Windows, system and temporary directories, and every
// folder the system reports as holding more than one installation.
// Layering: the Win32 side of host/system_folders.h; only src/host/win32_*.cpp include
// <windows.h>.
//
// Observed, and relied on by the callers:
//   GetTempPathW                  reports its path with a trailing backslash
//   the system directory          C:\windows\system32 for a 32-bit program (backed by
//                                 syswow64 on 64-bit Windows), where regsvr32.exe lives
#include <algorithm>

#include "host/win32_support.h"

namespace axsetup {
namespace {

std::string Expanded(const WideText& text) {
  return ReadCounted(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return ExpandEnvironmentStringsW(text.data(), buffer, room);
  });
}

// The text of the string data that a read of size bytes left in data, which has room for one
// unit more, environment references expanded; empty for any other type. The stored value need
// not end in a zero.
std::string DataText(DWORD type, WideText& data, DWORD size) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string();
  data[size / sizeof(wchar_t)] = L'\0';
  return type == REG_EXPAND_SZ ? Expanded(data) : Narrow(data.data());
}

// A string value of an open key, environment references expanded; empty when it is missing
// or not a string. One read when it fits the usual room for a path: each read is a request
// to Wine's server.
std::string KeyText(HKEY key, const wchar_t* name) {
  WideText data(MAX_PATH + 1);
  for (;;) {
    DWORD type = 0;
    DWORD room = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &room);
    if (status == ERROR_SUCCESS) return DataText(type, data, room);
    if (status != ERROR_MORE_DATA) return std::string();
    data.resize(room / sizeof(wchar_t) + 2);
  }
}

UniqueRegKey OpenKey(HKEY root, const wchar_t* path, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &opened) != ERROR_SUCCESS) opened = nullptr;
  return UniqueRegKey(opened);
}

// Every string value of a key, each read with its name where it fits.
void AddEveryValue(HKEY root, const wchar_t* path, std::vector<std::string>& folders) {
  const UniqueRegKey key = OpenKey(root, path, 0);
  if (!key) return;
  wchar_t name[16384];
  WideText data(MAX_PATH + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    DWORD type = 0;
    DWORD room = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    const LSTATUS status = RegEnumValueW(key.get(), index, name, &length, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &room);
    if (status == ERROR_SUCCESS) {
      folders.push_back(DataText(type, data, room));
      continue;
    }
    // A longer value: its name alone, then the value read whole.
    length = sizeof name / sizeof name[0];
    if (status != ERROR_MORE_DATA || RegEnumValueW(key.get(), index, name, &length, nullptr,
                                                   nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return;
    }
    folders.push_back(KeyText(key.get(), name));
  }
}

}  // namespace

// The system's own, shared by every session: GetWindowsDirectoryW gives a Remote Desktop
// session's private folder to a program the system treats as unaware of sessions, and nothing
// there is an administrator's alone.
std::string Win32Host::GetWindowsDirectory() {
  return ReadInFull(
      261, [](wchar_t* buffer, DWORD room) { return GetSystemWindowsDirectoryW(buffer, room); });
}

std::string Win32Host::GetSystemDirectory() {
  return ReadInFull(255,
                    [](wchar_t* buffer, DWORD room) { return GetSystemDirectoryW(buffer, room); });
}

std::string Win32Host::GetTempPath() {
  return ReadInFull(255, [](wchar_t* buffer, DWORD room) { return GetTempPathW(room, buffer); });
}

std::vector<std::string> Win32Host::GetSystemFolders() {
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
      if (RegEnumKeyExW(profiles.get(), index, sid, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      const UniqueRegKey profile = OpenKey(profiles.get(), sid, KEY_WOW64_64KEY);
      if (profile) folders.push_back(KeyText(profile.get(), L"ProfileImagePath"));
    }
  }
  // What this process's environment names, which can only add to the list.
  for (const wchar_t* name :
       {L"USERPROFILE", L"ALLUSERSPROFILE", L"ProgramData", L"PUBLIC", L"SystemRoot",
        L"ProgramFiles", L"ProgramFiles(x86)", L"CommonProgramFiles", L"CommonProgramFiles(x86)"}) {
    folders.push_back(ReadInFull(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
      return GetEnvironmentVariableW(name, buffer, room);
    }));
  }
  folders.erase(std::remove(folders.begin(), folders.end(), std::string()), folders.end());
  return folders;
}

}  // namespace axsetup
