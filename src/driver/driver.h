// The run: scan the command line, run one mode, return the exit code. Plain C++.
#pragma once

#include "host/host.h"

namespace axsetup {

// Returns 0 after a normal run, 1 after an unexpected failure, which it reports first.
int RunProgram(Host& host);

}  // namespace axsetup
