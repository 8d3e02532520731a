// The benchmark's timing helper, run inside Wine. It reads a plan, one command per line in
// UTF-8, and carries the lines out in order, so that the caller decides the interleaving:
//   run COMMAND     time from CreateProcess to the process's end
//   answer COMMAND  wait for the process's box captioned 卸载提示, then time from the click
//                   on Yes to the process's end
//   memory COMMAND  run to the end, reading the process's peak working set as it runs
//   probe DIR       list DIR and try to delete every read-only file in it, attributes as found
// Output, one line per plan line: "INDEX EXITCODE MILLISECONDS EXTRA"; for answer EXTRA is the
// time from start to the box, for memory the peak working set in bytes. A line that fails
// prints "INDEX fail REASON". Times come from the performance counter.
// clang-format off
#include <windows.h>
#include <psapi.h>  // needs windows.h first
// clang-format on

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Long enough for the largest purge; a program stuck on an unexpected box is ended after it.
constexpr DWORD kTimeoutMs = 180000;
constexpr int kIdYes = 6;
const wchar_t kQuestionCaption[] = L"\u5378\u8f7d\u63d0\u793a";

double g_ticksPerMs = 0;

double NowMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / g_ticksPerMs;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

struct Child {
  PROCESS_INFORMATION info = {};
  bool Start(std::wstring command) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info) != 0;
  }
  bool Wait() { return WaitForSingleObject(info.hProcess, kTimeoutMs) == WAIT_OBJECT_0; }
  DWORD ExitCode() {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
  }
  ~Child() {
    if (info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info.hProcess, 1);
    }
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
};

struct BoxSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  wchar_t className[16];
  wchar_t title[64];
  if (!GetClassNameW(window, className, 16) || std::wcscmp(className, L"#32770") != 0) return TRUE;
  GetWindowTextW(window, title, 64);
  if (std::wcscmp(title, kQuestionCaption) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

void Run(int index, const std::wstring& command) {
  Child child;
  const double start = NowMs();
  if (!child.Start(command)) {
    std::printf("%d fail start-%lu\n", index, GetLastError());
    return;
  }
  if (!child.Wait()) {
    std::printf("%d fail timeout\n", index);
    return;
  }
  const double end = NowMs();
  std::printf("%d %lu %.3f 0\n", index, child.ExitCode(), end - start);
}

void Answer(int index, const std::wstring& command) {
  Child child;
  const double start = NowMs();
  if (!child.Start(command)) {
    std::printf("%d fail start-%lu\n", index, GetLastError());
    return;
  }
  BoxSearch search = {child.info.dwProcessId, nullptr};
  for (;;) {
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (WaitForSingleObject(child.info.hProcess, 1) == WAIT_OBJECT_0) {
      std::printf("%d fail ended-without-box\n", index);
      return;
    }
    if (NowMs() - start > kTimeoutMs) {
      std::printf("%d fail no-box\n", index);
      return;
    }
  }
  const double answered = NowMs();
  PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(kIdYes, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(search.found, kIdYes)));
  if (!child.Wait()) {
    std::printf("%d fail timeout\n", index);
    return;
  }
  const double end = NowMs();
  std::printf("%d %lu %.3f %.3f\n", index, child.ExitCode(), end - answered, answered - start);
}

// Wine answers a query about an ended process with zeros, so the peak is sampled while the
// child runs; the peak only grows, and the last sample comes within a millisecond of the end.
void Memory(int index, const std::wstring& command) {
  Child child;
  const double start = NowMs();
  if (!child.Start(command)) {
    std::printf("%d fail start-%lu\n", index, GetLastError());
    return;
  }
  SIZE_T peak = 0;
  for (;;) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(child.info.hProcess, &counters, sizeof counters) &&
        counters.PeakWorkingSetSize > peak) {
      peak = counters.PeakWorkingSetSize;
    }
    if (WaitForSingleObject(child.info.hProcess, 1) == WAIT_OBJECT_0) break;
    if (NowMs() - start > kTimeoutMs) {
      std::printf("%d fail timeout\n", index);
      return;
    }
  }
  const double end = NowMs();
  if (peak == 0) {
    std::printf("%d fail no-memory-sample\n", index);
    return;
  }
  std::printf("%d %lu %.3f %lu\n", index, child.ExitCode(), end - start,
              static_cast<unsigned long>(peak));
}

// Reports "files readonly hidden refused": how many files the listing shows, how many of them
// carry each attribute, and how many read-only ones DeleteFile refused with access denied.
// A read-only file that DeleteFile removes counts as not refused.
void Probe(int index, const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    std::printf("%d fail list-%lu\n", index, GetLastError());
    return;
  }
  int files = 0, readOnly = 0, hidden = 0, refused = 0;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++files;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ++hidden;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) continue;
    ++readOnly;
    const std::wstring path = dir + L"\\" + data.cFileName;
    if (!DeleteFileW(path.c_str()) && GetLastError() == ERROR_ACCESS_DENIED) ++refused;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::printf("%d 0 0 %d/%d/%d/%d\n", index, files, readOnly, hidden, refused);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: benchtool PLANFILE\n");
    return 2;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  g_ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;

  FILE* plan = _wfopen(argv[1], L"rb");
  if (!plan) {
    std::fprintf(stderr, "benchtool: cannot open the plan\n");
    return 2;
  }
  std::vector<char> line(65536);
  int index = 0;
  while (std::fgets(line.data(), static_cast<int>(line.size()), plan)) {
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) continue;
    const std::string kind = text.substr(0, blank);
    const std::wstring argument = Widen(text.substr(blank + 1));
    if (kind == "run") {
      Run(index, argument);
    } else if (kind == "answer") {
      Answer(index, argument);
    } else if (kind == "memory") {
      Memory(index, argument);
    } else if (kind == "probe") {
      Probe(index, argument);
    } else {
      std::printf("%d fail unknown-kind\n", index);
    }
    std::fflush(stdout);
    ++index;
  }
  std::fclose(plan);
  return 0;
}
