// The uninstall mode: the confirmed uninstall of a directory, or the relocation that hands it
// to a copy. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Asks the user; on Yes opens and checks the directory (see CheckDirectory): a refused one gets
// its notice and nothing else is done, and nothing at dir ends the same way without a notice
// (a mistyped path must not read as a removal). Otherwise unregisters the controls and removes
// the shortcuts named by the directory's settings file (when it has one and the directory is
// not a link), then purges the directory through the handle that was checked and, once it is
// gone or queued for removal, removes the installation's entries from the uninstall list.
// Returns the exit code: kExitDeclined after No, kExitFailed when refused or anything stays
// past the restart, kExitRestartRequired when what stays goes at the restart, else
// kExitSuccess.
int RunUninstall(Host& host, RunState& state, const std::string& dir);

// The uninstall mode as the driver selects it; returns the run's exit code: kExitAnotherRunning,
// with nothing asked or done, while another uninstall of the installation runs
// (TakeUninstallExclusion).
int RunUninstallMode(Host& host, RunState& state);

}  // namespace axsetup
