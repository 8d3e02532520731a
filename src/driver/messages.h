// What the run tells the user and the administrator: boxes, and lines of the log that /L asks
// for. Plain C++ over the host.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Appends "<local date and time> <text>" and a line break to the log named by /L. Nothing
// without /L; a log that cannot be written is passed over, so that it never changes the run.
// The run may be elevated and the log's folder writable by others, so a line goes only into
// the very file that was named, and only when it is nobody else's: not through a link or a
// reparse point, not into a file whose final path is not state.LogFinalPath, not into one with
// a second name (a hard link to another file); elevated, not into a file owned by anyone but
// SYSTEM, Administrators or the running user (nor one whose owner cannot be told).
void Log(Host& host, const RunState& state, const std::string& text);

// Names the log that /L asks for: LogPath is path made absolute, and LogFinalPath where it
// must be found, its directory's final path now and its name in its long form (empty when the
// directory's cannot be told). Fixed once: a link put in place of its folder later does not
// lead the lines elsewhere.
void SetLogPath(Host& host, RunState& state, const std::string& path);

// Logs the notice, then shows it in an MB_OK box captioned "提示信息" and waits for the user;
// a silent run (/S) shows nothing.
void ShowNotice(Host& host, const RunState& state, const std::string& text);

// Asks a yes-or-no question (MB_YESNO | MB_ICONWARNING) and logs it with the answer. A silent
// run shows nothing and takes the answer as Yes.
bool AskYesNo(Host& host, const RunState& state, const std::string& text,
              const std::string& caption);

// "error <number>: <the system's text>", for the log and for notices that say why.
std::string DescribeError(Host& host, HostError error);

}  // namespace axsetup
