// Relocation: a bare /U hands the uninstall to a copy of the program and waits for it. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"
#include "uninstall/purge.h"

namespace axsetup {

// A running program cannot delete its own file, so a bare /U copies the program into a fresh
// directory and starts the copy with /U and the program's directory (after /S and /L when the
// run has them), then waits for the copy without a bound. Returns the outcome the copy reported
// (ReportOutcome) when what is then seen agrees with it: 0 only when the installation
// directory is gone, 3010 only when it is gone or queued for removal at the restart; else
// kExitFailed, and so for a copy that was killed or crashed, whatever exit code the system
// gives for it.
// Elevated, the directory is made under <Windows>\Temp with an access list that lets only
// SYSTEM and Administrators in, so that nobody else can swap the copy before it starts
// elevated; the copy, the waiting program's file-to-be, the copy's outcome and the directory
// are then queued for removal at the next restart. Not elevated, the directory is made in the
// user's temporary directory with the user's own rights and nothing is queued (the queue takes an
// administrator). First collects the copies earlier relocations left (CollectEarlierCopies).
// Returns kExitFailed without doing anything when the default settings file is missing; when
// no directory or copy could be made or the copy could not be started, shows the notice
// "无法开始卸载：<why>" and returns kExitFailed, leaving nothing of its own behind but, once
// restart entries name it, its empty directory.
int RelocateAndRestart(Host& host, RunState& state);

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

// Where an elevated relocation makes its directory: <Windows>\Temp, which only administrators
// can change. Empty when the Windows directory is unknown.
std::string SystemTempDir(Host& host);

// The directory this program runs from when an elevated relocation made it protected: an
// elevated run from a directory of the relocation's shape directly in <Windows>\Temp whose
// access list lets nobody else change it. Empty otherwise.
std::string ProtectedRelocationDir(Host& host);

// A fresh directory of the relocation's shape in parent, made with the protected access list
// (Host::CreateProtectedDirectory); empty when none could be made.
std::string CreateProtectedRunDir(Host& host, const std::string& parent);

// Called in the copy as its last act, with the exit code it ends with: when it runs from a
// relocation directory, writes the code into a file of that directory, where nobody but the
// relocation's own user (elevated: only administrators) can write, for the waiting program to
// read. Only a copy that reached its end leaves one.
void ReportOutcome(Host& host, const RunState& state, int exitCode);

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
