// The host on Win32, screen and programs: message boxes, started programs, this process's own
// path, command line and token.
// Layering: the Win32 side of host/programs.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed on Windows and Wine, and relied on by the callers:
//   GetExitCodeProcess of a program killed  Windows: the code TerminateProcess was given;
//     from outside                          Wine: 0 (so 0 never proves a child finished)
//   a message box without a display         Wine: not shown, returns at once
//   a box on a station without WSF_VISIBLE,  shown to nobody: it waits for good
//     or in session 0 (since Vista)
//   WinSta0's flags                         Wine: WSF_VISIBLE, with or without a display
// Under Wine (observed, not relied on):
//   the token                               always elevated (TokenElevation 1), manifest or not
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <sddl.h>

namespace axsetup {

int Win32Host::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  // While the progress window is up it owns the box, so that a click on it cannot hide a box
  // the work waits for.
  if (window_) return ShowBoxOverWindow(*window_, Wide(text), Wide(caption), style);
  return MessageBoxW(nullptr, Wide(text).data(), Wide(caption).data(), style);
}

namespace {

// A job that ends its processes once its last handle closes: with this process, however it ends.
// Not inherited, so that no child can keep it open.
UniqueKernelHandle MakeEndingJob(HostError& error) {
  UniqueKernelHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
    error = LastError();
    job.reset();
  }
  return job;
}

}  // namespace

StartResult Win32Host::StartProgram(const std::string& commandLine, int showState, unsigned waitMs,
                                    const std::string& currentDirectory, bool endsWithThis) {
  WideText mutableLine = Wide(commandLine);  // CreateProcessW may write into it
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info = {};
  const WideText directory = Wide(currentDirectory);
  StartResult result;
  UniqueKernelHandle job;
  if (endsWithThis) job = MakeEndingJob(result.unbound);
  // Suspended until it is in the job: nothing it starts can escape it.
  if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE,
                      endsWithThis ? CREATE_SUSPENDED : 0, nullptr,
                      currentDirectory.empty() ? nullptr : directory.data(), &startup, &info)) {
    return StartResult{LastError(), false, 0, 0};
  }
  UniqueKernelHandle process(info.hProcess);
  UniqueKernelHandle thread(info.hThread);
  if (endsWithThis) {
    // Fails where the process is in a job already that admits no other (Windows 7).
    if (job && !AssignProcessToJobObject(job.get(), process.get())) {
      result.unbound = LastError();
      job.reset();
    }
    ResumeThread(thread.get());
  }
  if (waitMs > 0 && WaitForSingleObject(process.get(), waitMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    result.ended = GetExitCodeProcess(process.get(), &code) != 0;
    result.exitCode = code;
  }
  if (job && result.ended) {
    // It ended of itself: what it left running (a registration program past its wait) goes on.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION none = {};
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &none, sizeof none);
  } else if (job) {
    jobs_.push_back(std::move(job));  // held until this process ends, and the program with it
  }
  return result;
}

std::string Win32Host::GetModuleFileName() {
  // Unlike the other queries, this one truncates and returns the room when it is too small.
  WideText buffer(261);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return Narrow(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Host::GetCommandLine() { return Narrow(GetCommandLineW()); }

bool Win32Host::IsElevated() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  UniqueKernelHandle token(opened);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

WindowStation Win32Host::GetWindowStation() {
  WindowStation station;
  DWORD session = 0;
  station.session =
      ProcessIdToSessionId(GetCurrentProcessId(), &session) ? session : kUnknownSession;
  const HWINSTA own = GetProcessWindowStation();  // the process's: not to be closed
  USEROBJECTFLAGS flags = {};
  DWORD size = 0;
  if (own && GetUserObjectInformationW(own, UOI_FLAGS, &flags, sizeof flags, &size)) {
    station.flaggedVisible = (flags.dwFlags & WSF_VISIBLE) != 0;
  }
  wchar_t name[256] = L"";
  if (own && GetUserObjectInformationW(own, UOI_NAME, name, sizeof name - sizeof *name, &size)) {
    station.name = Narrow(name);
  }
  return station;
}

std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::string();
  UniqueLocalMemory owned(text);
  return Narrow(text);
}

std::string Win32Host::GetUserSid() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return std::string();
  UniqueKernelHandle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<LONGLONG> buffer(size / sizeof(LONGLONG) + 1);  // aligned for the SID inside
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(),
                           static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)), &size)) {
    return std::string();
  }
  return SidText(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

// GetVersionEx answers what the manifest claims to support; ntdll answers what runs.
std::string Win32Host::GetWindowsVersion() {
  using GetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  static const GetVersionCall getVersion = FromNtdll<GetVersionCall>("RtlGetVersion");
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!getVersion || getVersion(&info) != 0) return std::string();
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
         " build " + std::to_string(info.dwBuildNumber);
}

}  // namespace axsetup
