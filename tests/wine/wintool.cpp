// The end-to-end tests' own Win32 helper, run inside the test prefix:
//   wintool run HEXCMD TIMEOUTMS
//       starts the command line exactly as given (UTF-16 in hex), waits for it to end, prints
//       "exit N" with its whole exit code (a Linux parent sees only the low byte of wintool's
//       own) and exits with it (259 when it did not end in time).
//   wintool click HEXCAPTION BUTTON FINDMS EXITMS
//       waits up to FINDMS for a message box with that caption, prints its text (UTF-16 in
//       hex), clicks the button by id (6 Yes, 7 No, 1 OK), waits up to FINDMS for the box to
//       close and up to EXITMS for the box's process to end. Exits 0, 2 when no box appeared,
//       3 when the process went on.
//   wintool hold HEXPATH MS
//       opens the file without any sharing, prints "held", and keeps it open for MS.
//   wintool lock HEXPATH MS
//       opens the file sharing everything, as any reader may, locks the byte that the
//       program's log writers take turns by (2^62), prints "locked", and keeps it for MS.
//   wintool startup box HEXCAPTION FINDMS | startup process HEXNAME FINDMS
//       waits up to FINDMS for a message box with that caption, or a process with that file
//       name, and prints how the process was started, from its own process parameters: its
//       command line (UTF-16 in hex) on one line, then "show N", or "show none" when its
//       starter did not set STARTF_USESHOWWINDOW. Exits 0, 2 when none appeared, 1 when its
//       parameters could not be read.
//   wintool vanish HEXDIR HEXPATH MS
//       watches the directory for a name that changes, prints "watching", and at the first one
//       (or after MS) deletes the file at HEXPATH and ends: another program removing a file
//       while the directory is being emptied.
//   wintool attributes HEXPATH [N]
//       sets the entry's attributes to N where given; prints them (GetFileAttributesW) in
//       decimal.
//   wintool list HEXDIR
//       prints the names of the directory's entries ("." and ".." left out), each in hex on a
//       line of its own, in the order the system lists them.
//   wintool short HEXPATH
//       prints the path's short (8.3) spelling (UTF-16 in hex); exits 1 when it has none.
//   wintool move HEXCAPTION X Y
//       moves the visible box with that caption so that its top left corner is at X, Y of the
//       screen, as a user who drags it aside; exits 2 when there is none.
//   wintool windows MS EVERYMS
//       for MS, every EVERYMS, prints "at <ms since start>" and then a line for each visible
//       top-level window: "window <process id> <caption> <class> <progress bar position, or ->
//       <texts of its static controls, comma-separated>", every text in hex ("-" when empty),
//       read by messages as a screen reader reads them.
//   wintool station HEXCMD TIMEOUTMS
//       makes a window station and a desktop of its own (not the interactive one: nobody sees
//       it), starts the command line on that desktop, and waits as run does.
//   wintool post HEXCAPTION FINDMS
//       waits up to FINDMS for a visible window with that caption and posts its thread what any
//       program of the desktop may: WM_APP+1 with lParam 0x10, WM_APP+2, WM_QUIT. Exits 0, 2
//       when none appeared, 1 when a post failed.
// Clicking through the box's own button is exact; keys typed at a display go astray when
// several boxes are up.
#include <windows.h>
// After windows.h, which they build on.
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring FromHex(const wchar_t* hex) {
  std::wstring text;
  for (std::size_t i = 0; hex[i] && hex[i + 1] && hex[i + 2] && hex[i + 3]; i += 4) {
    wchar_t digits[5] = {hex[i], hex[i + 1], hex[i + 2], hex[i + 3], 0};
    const unsigned long unit = std::wcstoul(digits, nullptr, 16);
    text += static_cast<wchar_t>(((unit & 0xFF) << 8) | (unit >> 8));  // little-endian pairs
  }
  return text;
}

void PrintHex(const std::wstring& text) {
  for (wchar_t c : text) {
    std::printf("%02x%02x", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>(c >> 8));
  }
  std::printf("\n");
  std::fflush(stdout);
}

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t className[16];
  wchar_t title[256];
  if (!IsWindowVisible(window)) return TRUE;
  if (!GetClassNameW(window, className, 16) || std::wcscmp(className, L"#32770") != 0) return TRUE;
  GetWindowTextW(window, title, 256);
  if (search->caption != title) return TRUE;
  search->found = window;
  return FALSE;
}

int Run(const wchar_t* hexCommand, DWORD timeoutMs, wchar_t* desktop = nullptr) {
  std::wstring command = FromHex(hexCommand);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::fprintf(stderr, "wintool: cannot start (error %lu)\n", GetLastError());
    return 254;
  }
  CloseHandle(info.hThread);
  DWORD code = 259;
  if (WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(info.hProcess, &code)) {
    std::printf("exit %lu\n", code);
    std::fflush(stdout);
  }
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

int Station(const wchar_t* hexCommand, DWORD timeoutMs) {
  HWINSTA station = CreateWindowStationW(L"axsetup-test", 0, WINSTA_ALL_ACCESS, nullptr);
  if (!station) return 253;
  HWINSTA own = GetProcessWindowStation();
  if (!SetProcessWindowStation(station)) return 253;
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  if (!desktop) return 253;
  wchar_t name[] = L"axsetup-test\\Default";
  const int code = Run(hexCommand, timeoutMs, name);
  CloseDesktop(desktop);
  CloseWindowStation(station);
  return code;
}

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t title[256];
  if (!IsWindowVisible(window)) return TRUE;
  GetWindowTextW(window, title, 256);
  if (search->caption != title) return TRUE;
  search->found = window;
  return FALSE;
}

int Post(const wchar_t* hexCaption, DWORD findMs) {
  Search search;
  search.caption = FromHex(hexCaption);
  const DWORD start = GetTickCount();
  while (!search.found) {
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (GetTickCount() - start > findMs) return 2;
    Sleep(20);
  }
  const DWORD thread = GetWindowThreadProcessId(search.found, nullptr);
  const bool posted = PostThreadMessageW(thread, WM_APP + 1, 0, 0x10) &&
                      PostThreadMessageW(thread, WM_APP + 2, 0, 0) &&
                      PostThreadMessageW(thread, WM_QUIT, 0, 0);
  return posted ? 0 : 1;
}

int Click(const wchar_t* hexCaption, int button, DWORD findMs, DWORD exitMs) {
  Search search;
  search.caption = FromHex(hexCaption);
  const DWORD start = GetTickCount();
  while (!search.found) {
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (GetTickCount() - start > findMs) return 2;
    Sleep(50);
  }
  wchar_t text[4096] = L"";
  GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
  PrintHex(text);
  DWORD pid = 0;
  GetWindowThreadProcessId(search.found, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(search.found, button)));
  // Until the box is gone, the next click could take it for the next box of that caption.
  const DWORD clicked = GetTickCount();
  while (IsWindow(search.found) && GetTickCount() - clicked < findMs) Sleep(20);
  int result = 0;
  if (process) {
    if (exitMs > 0 && WaitForSingleObject(process, exitMs) != WAIT_OBJECT_0) result = 3;
    CloseHandle(process);
  }
  return result;
}

int Hold(const wchar_t* hexPath, DWORD ms) {
  const std::wstring path = FromHex(hexPath);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(ms);
  CloseHandle(file);
  return 0;
}

// Keeps a directory open as a folder watcher (a file manager's window on it) does: sharing
// everything, deletion included, so that its removal takes but leaves it pending.
int Watch(const wchar_t* hexPath, DWORD ms) {
  const std::wstring path = FromHex(hexPath);
  HANDLE dir = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return 1;
  std::printf("watching\n");
  std::fflush(stdout);
  Sleep(ms);
  CloseHandle(dir);
  return 0;
}

int Vanish(const wchar_t* hexDir, const wchar_t* hexPath, DWORD ms) {
  HANDLE change =
      FindFirstChangeNotificationW(FromHex(hexDir).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  if (change == INVALID_HANDLE_VALUE) return 1;
  std::printf("watching\n");
  std::fflush(stdout);
  WaitForSingleObject(change, ms);
  const BOOL deleted = DeleteFileW(FromHex(hexPath).c_str());
  FindCloseChangeNotification(change);
  return deleted ? 0 : 2;
}

int Attributes(const wchar_t* hexPath, const wchar_t* set) {
  const std::wstring path = FromHex(hexPath);
  if (set && !SetFileAttributesW(path.c_str(), std::wcstoul(set, nullptr, 10))) return 1;
  std::printf("%lu\n", GetFileAttributesW(path.c_str()));
  return 0;
}

int Lock(const wchar_t* hexPath, DWORD ms) {
  const std::wstring path = FromHex(hexPath);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  OVERLAPPED region = {};
  region.OffsetHigh = 0x40000000;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
    CloseHandle(file);
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  Sleep(ms);
  CloseHandle(file);
  return 0;
}

DWORD BoxProcess(const std::wstring& caption, DWORD findMs) {
  Search search;
  search.caption = caption;
  const DWORD start = GetTickCount();
  for (;;) {
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (GetTickCount() - start > findMs) return 0;
    Sleep(50);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(search.found, &pid);
  return pid;
}

DWORD NamedProcess(const std::wstring& name, DWORD findMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    DWORD pid = 0;
    if (snapshot != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32W entry = {};
      entry.dwSize = sizeof entry;
      for (BOOL more = Process32FirstW(snapshot, &entry); more && !pid;
           more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name.c_str()) == 0) pid = entry.th32ProcessID;
      }
      CloseHandle(snapshot);
    }
    if (pid) return pid;
    if (GetTickCount() - start > findMs) return 0;
    Sleep(20);
  }
}

template <typename T>
bool ReadAt(HANDLE process, std::uintptr_t address, T& value) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value,
                           &read) &&
         read == sizeof value;
}

// The parameters block of a 32-bit process, as Windows lays it out.
constexpr std::uintptr_t kPebProcessParameters = 0x10;
constexpr std::uintptr_t kParamsCommandLine = 0x40;  // UNICODE_STRING
constexpr std::uintptr_t kParamsWindowFlags = 0x68;
constexpr std::uintptr_t kParamsShowWindowFlags = 0x6C;

int Startup(const wchar_t* kind, const wchar_t* hexName, DWORD findMs) {
  const std::wstring name = FromHex(hexName);
  const DWORD pid =
      std::wcscmp(kind, L"box") == 0 ? BoxProcess(name, findMs) : NamedProcess(name, findMs);
  if (!pid) return 2;
  // A process found at its creation may not have its parameters yet: read again until they
  // hold a command line.
  const ULONGLONG deadline = GetTickCount64() + findMs;
  for (;;) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return 1;
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG size = 0;
    std::uint32_t params = 0;
    std::uint32_t windowFlags = 0;
    std::uint32_t show = 0;
    std::uint16_t length = 0;
    std::uint32_t buffer = 0;
    bool ok = NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                        &size) == 0 &&
              ReadAt(process,
                     reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + kPebProcessParameters,
                     params) &&
              ReadAt(process, params + kParamsWindowFlags, windowFlags) &&
              ReadAt(process, params + kParamsShowWindowFlags, show) &&
              ReadAt(process, params + kParamsCommandLine, length) &&
              ReadAt(process, params + kParamsCommandLine + 4, buffer);
    std::wstring commandLine(length / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    ok = ok && (length == 0 ||
                (ReadProcessMemory(
                     process, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(buffer)),
                     &commandLine[0], length, &read) &&
                 read == length));
    CloseHandle(process);
    if ((!ok || length == 0) && GetTickCount64() < deadline) {
      Sleep(20);
      continue;
    }
    if (!ok) return 1;
    PrintHex(commandLine);
    if (windowFlags & STARTF_USESHOWWINDOW) {
      std::printf("show %u\n", static_cast<unsigned>(show & 0xFFFF));
    } else {
      std::printf("show none\n");
    }
    std::fflush(stdout);
    return 0;
  }
}

int List(const wchar_t* hexDir) {
  const std::wstring pattern = FromHex(hexDir) + L"\\*";
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") PrintHex(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return 0;
}

int Short(const wchar_t* hexPath) {
  const std::wstring path = FromHex(hexPath);
  wchar_t shortPath[MAX_PATH];
  const DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  PrintHex(std::wstring(shortPath, n));
  return 0;
}

std::wstring HexOf(const std::wstring& text) {
  if (text.empty()) return L"-";
  std::wstring hex;
  wchar_t unit[8];
  for (wchar_t c : text) {
    std::swprintf(unit, 8, L"%02x%02x", static_cast<unsigned>(c & 0xFF),
                  static_cast<unsigned>(c >> 8));
    hex += unit;
  }
  return hex;
}

struct Seen {
  int bar = -1;
  std::wstring texts;
};

BOOL CALLBACK SeeChild(HWND child, LPARAM param) {
  auto* seen = reinterpret_cast<Seen*>(param);
  wchar_t className[64] = L"";
  GetClassNameW(child, className, 64);
  if (lstrcmpiW(className, L"msctls_progress32") == 0) {
    DWORD_PTR position = 0;
    // A window on its way out answers nothing: no reading then.
    if (SendMessageTimeoutW(child, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_ABORTIFHUNG, 1000,
                            &position)) {
      seen->bar = static_cast<int>(position);
    }
  } else if (lstrcmpiW(className, L"Static") == 0) {
    wchar_t text[1024] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        1000, &got);
    if (!seen->texts.empty()) seen->texts += L",";
    seen->texts += HexOf(text);
  }
  return TRUE;
}

BOOL CALLBACK SeeWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t caption[256] = L"";
  wchar_t className[64] = L"";
  GetWindowTextW(window, caption, 256);
  GetClassNameW(window, className, 64);
  Seen seen;
  EnumChildWindows(window, SeeChild, reinterpret_cast<LPARAM>(&seen));
  std::printf("window %lu %ls %ls ", pid, HexOf(caption).c_str(), HexOf(className).c_str());
  if (seen.bar >= 0) {
    std::printf("%d", seen.bar);
  } else {
    std::printf("-");
  }
  std::printf(" %ls\n", seen.texts.empty() ? L"-" : seen.texts.c_str());
  return TRUE;
}

int Move(const wchar_t* hexCaption, int x, int y) {
  Search search;
  search.caption = FromHex(hexCaption);
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 2;
  return SetWindowPos(search.found, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
             ? 0
             : 1;
}

int Windows(DWORD ms, DWORD everyMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD now = GetTickCount() - start;
    std::printf("at %lu\n", now);
    EnumWindows(SeeWindow, 0);
    std::fflush(stdout);
    if (now >= ms) return 0;
    Sleep(everyMs);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"run") == 0) {
    return Run(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 6 && std::wcscmp(argv[1], L"click") == 0) {
    return Click(argv[2], static_cast<int>(std::wcstol(argv[3], nullptr, 10)),
                 std::wcstoul(argv[4], nullptr, 10), std::wcstoul(argv[5], nullptr, 10));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) {
    return Hold(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"watch") == 0) {
    return Watch(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"lock") == 0) {
    return Lock(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 3 && std::wcscmp(argv[1], L"list") == 0) return List(argv[2]);
  if (argc == 5 && std::wcscmp(argv[1], L"vanish") == 0) {
    return Vanish(argv[2], argv[3], std::wcstoul(argv[4], nullptr, 10));
  }
  if ((argc == 3 || argc == 4) && std::wcscmp(argv[1], L"attributes") == 0) {
    return Attributes(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  if (argc == 5 && std::wcscmp(argv[1], L"startup") == 0) {
    return Startup(argv[2], argv[3], std::wcstoul(argv[4], nullptr, 10));
  }
  if (argc == 5 && std::wcscmp(argv[1], L"move") == 0) {
    return Move(argv[2], static_cast<int>(std::wcstol(argv[3], nullptr, 10)),
                static_cast<int>(std::wcstol(argv[4], nullptr, 10)));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"station") == 0) {
    return Station(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"post") == 0) {
    return Post(argv[2], std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"windows") == 0) {
    return Windows(std::wcstoul(argv[2], nullptr, 10), std::wcstoul(argv[3], nullptr, 10));
  }
  std::fprintf(stderr,
               "usage: wintool run HEXCMD MS | click HEXCAPTION BUTTON FINDMS EXITMS | hold "
               "HEXPATH MS | startup box|process HEX FINDMS | list HEXDIR\n");
  if (argc == 3 && std::wcscmp(argv[1], L"short") == 0) return Short(argv[2]);
  std::fprintf(
      stderr,
      "usage: wintool run HEXCMD MS | click HEXCAPTION BUTTON FINDMS EXITMS | hold HEXPATH "
      "MS | short HEXPATH\n");
  return 255;
}
