// The program-wide result of the command-line scan; lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace axsetup {

// Exit codes of an uninstall, as Windows Installer defines them, so that deployment tools read
// them without configuration. The registration modes end with 0, or 1 after a failure.
constexpr int kExitSuccess = 0;
constexpr int kExitUnexpectedFailure = 1;
constexpr int kExitDeclined = 1602;         // ERROR_INSTALL_USEREXIT: the user answered No
constexpr int kExitFailed = 1603;           // ERROR_INSTALL_FAILURE: something stays
constexpr int kExitAnotherRunning = 1618;   // ERROR_INSTALL_ALREADY_RUNNING: nothing was done
constexpr int kExitRestartRequired = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED

struct RunState {
  bool MessageSwitch = false;
  bool RegisterSwitch = false;
  bool UnregisterSwitch = false;
  bool UninstallSeen = false;  // never cleared once set
  std::string UninstallDir;
  // The argument being scanned; afterwards the uninstall mode uses it as a scratch path.
  std::string CurrentArg;
  std::int32_t CurrentArgLength = 0;  // length of the latest /U argument, prefix included
  std::string RelocatedCopyPath;
  bool SilentSwitch = false;  // /S: no box at all
  // The process's window station is one nobody sees (a service's, session 0): a box there
  // would wait for good, so the run is silent as with /S.
  bool InvisibleStation = false;
  bool UsageSwitch = false;  // /? before the first /U: the usage, and nothing else
  std::string LogPath;       // /L<file>, absolute; empty: nothing is logged
  // Where the log must be found, as a final path: its directory's, every link resolved when
  // the run began, and its name. Empty when that cannot be told: nothing is logged then.
  std::string LogFinalPath;
  // The log, held open by the host for the whole run (a FileId); 0 when nothing is logged.
  std::uint32_t LogFile = 0;
  // Notices the user has seen so far (ShowNotice counts them, though it reads the state only).
  mutable unsigned NoticesShown = 0;
};

// Whether the run is silent: /S, or a window station nobody sees. The one test for every box,
// the progress window and the notices: a silent run shows nothing and takes its question as
// answered Yes, as the deployment tool that started it means.
inline bool IsSilentRun(const RunState& state) {
  return state.SilentSwitch || state.InvisibleStation;
}

}  // namespace axsetup
