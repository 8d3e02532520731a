// Command-line splitting and scanning.
#include "driver/command_line.h"

#include "host/failure_report.h"

namespace axsetup {
namespace {

// Byte 0 is left out on purpose: NextArgument reads 0 past the end of the text, so counting it as
// a separator would make the skipping loop run forever.
bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// Reads one argument starting at pos; returns it and leaves pos after it.
std::string NextArgument(const std::string& raw, std::size_t& pos) {
  // Unsigned, so bytes from 128 up compare above 32 and stay part of an argument.
  auto at = [&](std::size_t i) -> unsigned char { return i < raw.size() ? raw[i] : 0; };
  for (;;) {
    while (IsSeparator(at(pos))) ++pos;
    if (at(pos) == '"' && at(pos + 1) == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string arg;
  // Quotes may open and close in mid-argument, and blanks between them are kept: /U"C:\My Dir"\x
  // gives the single argument /UC:\My Dir\x. Byte 0 stops this loop as well.
  while (at(pos) > 32) {
    if (at(pos) == '"') {
      ++pos;
      while (at(pos) != 0 && at(pos) != '"') arg += raw[pos++];
      // An unclosed quote runs to the end of the text, where there is no closing one to step over.
      if (at(pos) != 0) ++pos;
    } else {
      arg += raw[pos++];
    }
  }
  return arg;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Kept out of line so that the reported address is the raise site in the scan.
[[noreturn]] __attribute__((noinline)) void RaiseConvertError(const std::string& rest) {
  UnexpectedFailure failure;
  failure.typeName = "EConvertError";
  failure.message = "'" + rest + "' is not a valid integer value";
  failure.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  throw failure;
}

std::string SwitchKey(const std::string& arg) {
  // Only the first two characters choose the switch, in either case, so /s, /S and /Silent all
  // give "/S".
  std::string key = arg.substr(0, 2);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// /S and /L hold for the whole run wherever they stand before the first /U: the report of a
// bad /H is silenced, and logged, by the ones that come after it too.
void ScanOptionsBeforeUninstall(const std::vector<std::string>& args, std::size_t from,
                                RunState& state) {
  // When the bad /H itself stands after /U, UninstallSeen is already set and nothing is picked up
  // here.
  for (std::size_t i = from; i < args.size() && !state.UninstallSeen; ++i) {
    const std::string key = SwitchKey(args[i]);
    if (key == "/U") return;
    if (key == "/S") state.SilentSwitch = true;
    if (key == "/L") state.LogPath = args[i].substr(2);
    if (key == "/?") state.UsageSwitch = true;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& raw) {
  std::size_t pos = 0;
  NextArgument(raw, pos);  // the program's own name
  std::vector<std::string> args;
  for (;;) {
    std::string arg = NextArgument(raw, pos);
    // Since empty quote pairs are skipped, an empty argument can only mean that the text has
    // ended.
    if (arg.empty()) break;
    args.push_back(std::move(arg));
  }
  return args;
}

bool ParseInteger(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Refuses a sign or prefix without digits, such as "-" or "$", as well as the empty text.
  if (i == text.size()) return false;

  std::uint64_t magnitude = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<unsigned>(digit);
      // Checked after each digit, so the 64-bit magnitude can't wrap however long the text is;
      // leading zeros are harmless.
      if (magnitude > 0xFFFFFFFFull) return false;
    }
    // Hexadecimal fills the 32 bits as they stand: $FFFFFFFF gives -1, and so does -$1.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    // Lets 2147483648 through because it is valid with a minus sign; the check after the loop
    // refuses it without one.
    if (magnitude > 2147483648ull) return false;
  }
  if (!negative && magnitude > 2147483647ull) return false;
  // Negated in 64 bits, as 2147483648 doesn't fit a positive 32-bit integer.
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

void ScanArguments(const std::vector<std::string>& args, RunState& state) {
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    state.CurrentArg = arg;
    const std::string key = SwitchKey(arg);
    if (key == "/M") {
      state.MessageSwitch = true;
      continue;
    }
    if (key == "/H") {
      const std::string rest = arg.size() > 2 ? arg.substr(2) : std::string();
      std::int32_t unused = 0;
      // Only the validity counts, the value is dropped. A bare /H has an empty rest and so raises
      // too.
      if (!ParseInteger(rest, unused)) {
        ScanOptionsBeforeUninstall(args, index + 1, state);
        RaiseConvertError(rest);
      }
      continue;
    }
    // Like /M, /H and /K, this is taken out even after /U: "/UC:\My /R Dir" sets RegisterSwitch
    // and leaves the directory "C:\My Dir".
    if (key == "/R") {
      state.RegisterSwitch = true;
      continue;
    }
    if (key == "/K") {
      state.UnregisterSwitch = true;
      continue;
    }
    // Everything after the first /U is the directory, so these two only count before it.
    if (key == "/S" && !state.UninstallSeen) {
      state.SilentSwitch = true;
      continue;
    }
    if (key == "/L" && !state.UninstallSeen) {
      state.LogPath = arg.substr(2);
      continue;
    }
    if (key == "/?" && !state.UninstallSeen) {
      state.UsageSwitch = true;
      continue;
    }
    if (key == "/U") {
      state.UninstallSeen = true;
      // Taken before the prefix is cut off, so /UC:\A counts 6.
      state.CurrentArgLength = static_cast<std::int32_t>(state.CurrentArg.size());
      state.CurrentArg = state.CurrentArg.size() > 2 ? state.CurrentArg.substr(2) : std::string();
    }
    if (!state.UninstallSeen) continue;
    // Still empty after a bare /U, so "/U C:\A" gets no leading blank.
    if (state.UninstallDir.empty()) {
      state.UninstallDir = state.CurrentArg;
    } else {
      // Pieces are joined by one blank, whatever separators stood between them.
      state.UninstallDir += " " + state.CurrentArg;
    }
  }
}

}  // namespace axsetup
