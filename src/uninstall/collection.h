// Collection: what earlier relocations left in the temporary directories, when a restart has
// not yet removed it. Plain C++.
#pragma once

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Collects what earlier relocations left, when a restart has not yet done it: a directory of
// the relocation's shape ("<base>-" and eight hexadecimal digits), not a link, made more than a
// minute ago (a younger one may belong to a relocation that has not started its copy yet),
// that nobody but the running user, SYSTEM and Administrators may change, holding only the
// copy and the waiting program's file (each with the running program's own bytes), the copy's
// result file and files of fresh 32-digit names, at least one of them with the program's own
// bytes. In the user's temporary directory such directories are found by its listing, and
// removed; in <Windows>\Temp, where every user may add folders, only those that restart
// entries name are looked at (never its listing, so that nothing a user planted there is ever
// opened), and they stay, empty, for their entries. At most 16 directories a run are opened;
// the rest waits for a later run. A copy still running keeps its directory. Everything else
// stays as it is.
void CollectEarlierCopies(Host& host, const RunState& state);

}  // namespace axsetup
