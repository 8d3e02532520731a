// The program's only control flow.
#include "driver/driver.h"

#include <exception>

#include "driver/command_line.h"
#include "driver/run_state.h"
#include "host/failure_report.h"
#include "registration/registration.h"
#include "uninstall/uninstall.h"

namespace axsetup {

int RunProgram(Host& host) {
  try {
    RunState state;
    ScanArguments(SplitCommandLine(host.GetCommandLine()), state);
    if (state.UninstallSeen) return RunUninstallMode(host, state);
    RunRegistrationModes(host, state);
    return kExitSuccess;
  } catch (const UnexpectedFailure& failure) {
    ShowFailureReport(host, failure);
  } catch (const std::exception& e) {
    ShowFailureReport(host, UnexpectedFailure{"Exception", e.what(), 0});
  }
  return 1;
}

}  // namespace axsetup
