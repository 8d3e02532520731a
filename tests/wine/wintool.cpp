// The end-to-end tests' own Win32 helper, run inside the test prefix:
//   wintool run HEXCMD TIMEOUTMS
//       starts the command line exactly as given (UTF-16 in hex), waits for it to end, prints
//       "exit N" with its whole exit code (a Linux parent sees only the low byte of wintool's
//       own) and exits with it (259 when it did not end in time).
//   wintool click HEXCAPTION BUTTON FINDMS EXITMS
//       waits up to FINDMS for a message box with that caption, prints its text (UTF-16 in
//       hex), clicks the button by id (6 Yes, 7 No, 1 OK) and waits up to EXITMS for the box's
//       process to end. Exits 0, 2 when no box appeared, 3 when the process went on.
//   wintool hold HEXPATH MS
//       opens the file without any sharing, prints "held", and keeps it open for MS.
//   wintool short HEXPATH
//       prints the path's short (8.3) spelling (UTF-16 in hex); exits 1 when it has none.
// Clicking through the box's own button is exact; keys typed at a display go astray when
// several boxes are up.
#include <windows.h>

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

int Run(const wchar_t* hexCommand, DWORD timeoutMs) {
  std::wstring command = FromHex(hexCommand);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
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

int Short(const wchar_t* hexPath) {
  const std::wstring path = FromHex(hexPath);
  wchar_t shortPath[MAX_PATH];
  const DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  PrintHex(std::wstring(shortPath, n));
  return 0;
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
  if (argc == 3 && std::wcscmp(argv[1], L"short") == 0) return Short(argv[2]);
  std::fprintf(
      stderr,
      "usage: wintool run HEXCMD MS | click HEXCAPTION BUTTON FINDMS EXITMS | hold HEXPATH "
      "MS | short HEXPATH\n");
  return 255;
}
