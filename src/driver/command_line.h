// Splitting the raw command line, scanning the arguments into RunState, and the /H integer
// grammar. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_state.h"

namespace axsetup {

// Splits the raw command line into the arguments after the program's name.
// Separators are bytes 1 to 32; byte 0 ends the text. Pairs of double quotes before an argument
// are skipped; inside one a double quote opens a stretch up to the next double quote (or the
// end) and the quotes themselves are dropped. A backslash is an ordinary byte. The list ends
// at the first argument that comes out empty.
std::vector<std::string> SplitCommandLine(const std::string& raw);

// Parses a 32-bit integer: leading blanks, one optional sign, then decimal digits in range, or
// a "$", "x", "X", "0x" or "0X" prefix and up to eight significant hexadecimal digits.
// Returns false for anything else, the empty text included.
bool ParseInteger(const std::string& text, std::int32_t& value);

// Scans the arguments into state. Before the first /U, /? sets UsageSwitch, /S sets
// SilentSwitch and /L takes the rest of its argument as LogPath (as given: the caller resolves
// it; the latest /L wins, and an empty one turns the log off); after it all three are pieces of
// the directory. Throws UnexpectedFailure (EConvertError) for a /H argument whose rest is not an
// integer; state then holds what was scanned before it, and the /?, /S and /L that stand between
// it and the first /U, so that they show the usage instead, or silence and log the failure's
// report, wherever they stand before /U.
void ScanArguments(const std::vector<std::string>& args, RunState& state);

}  // namespace axsetup
