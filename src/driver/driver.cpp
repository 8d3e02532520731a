// The program's only control flow.
#include "driver/driver.h"

#include <exception>

#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/run_state.h"
#include "driver/version.h"
#include "host/failure_report.h"
#include "locations/locations.h"
#include "registration/registration.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

// The log path as typed is relative to the current directory, which the uninstall changes and
// a relocated copy does not share: resolved once, every process of the run writes one file.
// Since Vista nobody sees a station of session 0, whatever its flags say.
bool Visible(const WindowStation& station) {
  return station.flaggedVisible && station.session != 0;
}

void OpenLog(Host& host, RunState& state, const WindowStation& station) {
  if (!state.LogPath.empty()) SetLogPath(host, state, state.LogPath);
  if (state.LogFile == 0) return;
  // What ran, where and with which rights, on one line that an administrator reads first.
  const std::string windows = host.GetWindowsVersion();
  Log(host, state,
      "axsetup " AXSETUP_VERSION_TEXT ", Windows " +
          (windows.empty() ? std::string("version unknown") : windows) + ", session " +
          (station.session == kUnknownSession ? std::string("unknown")
                                              : std::to_string(station.session)) +
          ", window station " + (station.name.empty() ? std::string("unknown") : station.name) +
          (Visible(station) ? " visible" : " nobody sees") +
          (host.IsElevated() ? ", elevated" : ", not elevated") +
          "; command line: " + host.GetCommandLine());
}

// A box on a station nobody sees waits for good: the run goes as /S, and the log says why.
// Judged by the station, not the account: SYSTEM in an interactive session still sees boxes.
void JudgeStation(Host& host, RunState& state, const WindowStation& station) {
  if (Visible(station)) return;
  state.InvisibleStation = true;
  if (state.SilentSwitch) return;
  Log(host, state,
      "no visible window station (session " + std::to_string(station.session) + ", station " +
          (station.name.empty() ? std::string("unknown") : station.name) + "): run as /S");
}

// Logged on one line; shown unless the run is silent, whose exit code 1 says it all.
void ReportFailure(Host& host, const RunState& state, const UnexpectedFailure& failure) {
  std::string text = FormatFailureReport(failure, GetProgramFileName(host));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.replace(at, 2, " ");
  }
  Log(host, state, "unexpected failure: " + text);
  if (!IsSilentRun(state)) ShowFailureReport(host, failure);
}

// Closes the run's log on every way out of it.
struct LogCloser {
  Host& host;
  RunState& state;
  ~LogCloser() { CloseLog(host, state); }
};

}  // namespace

int RunProgram(Host& host) {
  // Outside the try: a failure of the scan still knows the switches scanned before it.
  RunState state;
  const LogCloser closer{host, state};
  bool logOpened = false;
  UnexpectedFailure failure;
  try {
    try {
      ScanArguments(SplitCommandLine(host.GetCommandLine()), state);
    } catch (const UnexpectedFailure&) {
      // The usage asked for anywhere before /U wins over a bad /H.
      if (!state.UsageSwitch) throw;
    }
    // Nothing else: no log, no mode.
    const WindowStation station = host.GetWindowStation();
    if (state.UsageSwitch) {
      JudgeStation(host, state, station);
      ShowUsage(host, state);
      return kExitSuccess;
    }
    OpenLog(host, state, station);
    logOpened = true;
    JudgeStation(host, state, station);
    if (state.UninstallSeen) return RunUninstallMode(host, state);
    RunRegistrationModes(host, state);
    Log(host, state, ExitCodeLine(kExitSuccess, false));
    return kExitSuccess;
  } catch (const UnexpectedFailure& raised) {
    failure = raised;
  } catch (const std::exception& e) {
    failure = UnexpectedFailure{"Exception", e.what(), 0};
  }
  if (!logOpened) {
    const WindowStation station = host.GetWindowStation();
    OpenLog(host, state, station);
    JudgeStation(host, state, station);
  }
  ReportFailure(host, state, failure);
  Log(host, state, ExitCodeLine(kExitUnexpectedFailure, state.UninstallSeen));
  return kExitUnexpectedFailure;
}

}  // namespace axsetup
