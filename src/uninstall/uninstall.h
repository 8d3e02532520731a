// The uninstall mode: the confirmed uninstall of a directory, or the relocation that hands it
// to a copy. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Asks the user; on Yes unregisters the controls and removes the shortcuts named by the
// directory's settings file (when it has one), then purges the directory. Returns the exit
// code: kExitDeclined after No, kExitFailed when anything stays or when there is nothing at dir
// (refused after the question: a mistyped path must not read as a removal), else kExitSuccess.
int RunUninstall(Host& host, RunState& state, const std::string& dir);

// The uninstall mode as the driver selects it; returns the run's exit code.
int RunUninstallMode(Host& host, RunState& state);

}  // namespace axsetup
