// Relocation: a bare /U hands the uninstall to a copy of the program and waits for it. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"
#include "uninstall/directory_check.h"

namespace axsetup {

// A running program cannot delete its own file, so a bare /U copies the program into a fresh
// directory and starts the copy with /U and the program's directory (after /S and /L when the
// run has them), then waits for the copy without a bound. The copy is bound to this program
// before it runs (a job that ends it, and what it starts, when this program ends, however that
// comes), so that a caller that ends this program ends the uninstall; where it cannot be bound,
// the copy's own exclusion keeps other runs out until it ends. The log says which. Returns the
// outcome the copy reported (ReportOutcome) when what is then seen agrees with it: 0 only when the
// installation directory is gone, 3010 only when it is gone or queued for removal at the restart;
// else kExitFailed, and so for a copy that was killed or crashed, whatever exit code the system
// gives for it.
// Elevated, the directory is made under <Windows>\Temp with an access list that lets only
// SYSTEM and Administrators in, so that nobody else can swap the copy before it starts
// elevated; the directory alone is then queued for removal at the next restart. Once the copy
// has ended, its file and the copy's outcome are deleted, and the waiting program's file (which
// runs) is given a fresh name nobody can guess and queued under it, the directory again after
// it: no entry names a fixed name, which a link in the directory's place after a cleanup of
// <Windows>\Temp could aim at another product's files. Not elevated, the directory is made in the
// user's temporary directory with an access list of its own that lets only the running user,
// SYSTEM and Administrators in (that directory may be shared by all users), and nothing is
// queued (the queue takes an administrator). First collects the copies earlier relocations left
// (CollectEarlierCopies). Returns kExitFailed without doing anything when the default settings file
// is missing; when no directory or copy could be made or the copy could not be started, shows the
// notice "无法开始卸载：<why>" and returns kExitFailed, leaving nothing of its own behind but, once
// restart entries name it, its empty directory.
int RelocateAndRestart(Host& host, RunState& state);

// Called in the copy, after the Yes, once the installation directory target passed its checks:
// where the purge moves the waiting program's file (<program file name> in target, named exactly
// in the held directory) instead of deleting it, as its last act (PurgeLast): the copy's own
// directory, where it was queued for removal at restart and where CollectEarlierCopies knows it,
// so that the purge does not meet a running program. Last, so that an uninstall cut off before it
// leaves the program that its entry in Programs and Features starts. Empty unless this program
// runs from a relocation directory, target passed its checks (dvOpen), and the file has this
// program's own bytes. A move across volumes fails; the file is then purged like any other in use:
// moved into a protected directory on its own volume and queued there for the restart.
std::string WaitingProgramAside(Host& host, const CheckedDirectory& target);

}  // namespace axsetup
