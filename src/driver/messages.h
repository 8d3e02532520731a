// What the run tells the user and the administrator: boxes, and lines of the log that /L asks
// for. Plain C++ over the host.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Appends "<local date and time> <text>" and a line break to the log that SetLogPath opened.
// Nothing without /L, or when that log was refused or could not be opened: a log never changes
// the run.
void Log(Host& host, const RunState& state, const std::string& text);

// Opens the log that /L asks for, once, and holds it for the run (others may read, write and
// delete it meanwhile: a log inside an installation never keeps it from going). LogPath is path
// made absolute; LogFinalPath where it must be found, its folder's final path and its name in
// its long form. The folder is resolved and held first, and the file opened, or made when
// missing, relative to it: nothing is made in any other folder. The run may be elevated and the
// folder writable by others, so the log is kept only when it is the very file named and nobody
// else's: not a link or a reparse point, not a file whose final path is not LogFinalPath, not
// one with a second name (a hard link to another file); elevated, not a file owned by anyone
// but SYSTEM, Administrators or the running user (nor one whose owner cannot be told).
// Closes a log opened before.
void SetLogPath(Host& host, RunState& state, const std::string& path);

// Lets the log go: the run's last act.
void CloseLog(Host& host, RunState& state);

// Logs the notice, then shows it in an MB_OK box captioned "提示信息" and waits for the user;
// a silent run (IsSilentRun) shows nothing. A box closed without an answer counts as seen.
void ShowNotice(Host& host, const RunState& state, const std::string& text);

// Asks a yes-or-no question (MB_YESNO | MB_ICONWARNING) and logs it with the answer. A silent
// run (IsSilentRun) shows nothing and takes the answer as Yes; a box closed without an answer
// (any answer but IDYES) counts as No.
bool AskYesNo(Host& host, const RunState& state, const std::string& text,
              const std::string& caption);

// "exit code <code>: <what it means>", the log's last line; uninstall says whether the run was
// an uninstall's (its 0 means removed) or a registration's.
std::string ExitCodeLine(int code, bool uninstall);

// The usage: the switches and the exit codes in one MB_OK box captioned "使用说明", under the
// program's own name. A silent run (IsSilentRun) shows nothing.
void ShowUsage(Host& host, const RunState& state);

// "error <number>: <the system's text>", for the log and for notices that say why.
std::string DescribeError(Host& host, HostError error);

// "error <number> <its name>" (error 32 ERROR_SHARING_VIOLATION) for the errors a deletion
// meets, which an administrator looks up by name; DescribeError's text for any other.
std::string DescribeErrorName(Host& host, HostError error);

}  // namespace axsetup
