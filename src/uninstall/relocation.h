// Relocation: a bare /U hands the uninstall to a copy of the program. Plain C++.
#pragma once

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// A running program cannot delete its own file, so a bare /U copies the program into a new
// directory inside the temporary directory and starts the copy with /U and the program's
// directory. Does nothing when the default settings file is missing; starts nothing unless
// the copy was made. First removes the copies that earlier relocations left behind (a lone
// program file in a directory of the relocation's shape, when it can be deleted), and asks for
// the new copy and its directory to be removed at the next restart; a refusal is ignored.
// Returns the exit code of the run.
int RelocateAndRestart(Host& host, RunState& state);

}  // namespace axsetup
