// Collection: what earlier relocations left in the temporary directories, when a restart has
// not yet removed it. Plain C++.
#pragma once

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Collects what earlier relocations left in either temporary directory, when a restart has not
// yet done it: a directory of the relocation's shape ("<base>-" and eight hexadecimal digits),
// not a link, made more than a minute ago (a younger one may belong to a relocation that has
// not started its copy yet), holding only the copy, the waiting program's file (each with the
// running program's own bytes, at least one of them there) and the copy's result file. Their
// files are deleted; a directory in <Windows>\Temp stays, empty, for the restart entries that
// name it, and one in the user's temporary directory (never queued) is removed. A copy still
// running keeps its directory. Everything else stays as it is; a copy of another version is
// left to its restart entries.
void CollectEarlierCopies(Host& host, const RunState& state);

}  // namespace axsetup
