// The outcome the copy hands back to the waiting program: the copy writes its exit code into
// its own directory as its last act, and the waiting program believes it only as far as what
// it then sees agrees. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Called in the copy as its last act, with the exit code it ends with: when it runs from a
// relocation directory, writes the code into a file of that directory, where nobody but the
// relocation's own user (elevated: only administrators) can write, for the waiting program to
// read. Only a copy that reached its end leaves one. pending: the copy saw the installation
// directory's removal take while its name stayed (someone else holds it), which a 3010 says.
void ReportOutcome(Host& host, const RunState& state, int exitCode, bool pending = false);

// The exit code the waiting program ends with: the copy's reported outcome when what is seen
// agrees with it (0 only with the installation directory's name free, 3010 only with it free,
// queued for the restart, or, where the copy saw it pending deletion, refusing opens as such or
// empty), else kExitFailed. The copy's own exit code proves nothing: Wine
// reports 0 for a process killed from outside, Windows whatever code ended it.
int JudgeOutcome(Host& host, const RunState& state, const std::string& copyDir,
                 const std::string& installationFinalPath);

}  // namespace axsetup
