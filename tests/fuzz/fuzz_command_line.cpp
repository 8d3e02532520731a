// Treats the input as a raw command line and checks what the splitter, the /H parser and the
// scan must always guarantee, then runs the whole program on it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/run_state.h"
#include "host/failure_report.h"
#include "host/memory_host.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Rest(const std::string& arg) { return arg.size() > 2 ? arg.substr(2) : std::string(); }

bool IsHSwitch(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'H' || arg[1] == 'h');
}

// Blanks, one optional sign, at least one digit, nothing after.
bool IsDecimal(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
}

// Independent of ParseInteger: strtoll, then the 32-bit range.
bool ReferenceDecimal(const std::string& text, std::int32_t& value) {
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

void CheckParseInteger(const std::string& text) {
  std::int32_t value = 0;
  const bool accepted = axsetup::ParseInteger(text, value);
  if (!IsDecimal(text)) return;
  std::int32_t expected = 0;
  const bool inRange = ReferenceDecimal(text, expected);
  Check(accepted == inRange);
  Check(!accepted || value == expected);
}

// The rest of the first /H argument that does not parse, if any.
bool FirstBadInteger(const std::vector<std::string>& args, std::string& rest) {
  for (const std::string& arg : args) {
    std::int32_t unused = 0;
    if (IsHSwitch(arg) && !axsetup::ParseInteger(Rest(arg), unused)) {
      rest = Rest(arg);
      return true;
    }
  }
  return false;
}

void CheckScan(const std::vector<std::string>& args) {
  std::string badRest;
  const bool expectFailure = FirstBadInteger(args, badRest);
  axsetup::RunState state;
  bool failed = false;
  try {
    axsetup::ScanArguments(args, state);
  } catch (const axsetup::UnexpectedFailure& failure) {
    failed = true;
    Check(failure.typeName == "EConvertError");
    Check(failure.message == "'" + badRest + "' is not a valid integer value");
  }
  Check(failed == expectFailure);
  Check(state.UninstallSeen || state.UninstallDir.empty());
}

void CheckWholeRun(const std::string& commandLine) {
  axsetup::MemoryHost host;
  host.AddFile("C:\\App\\axsetup.exe");
  host.AddFile("C:\\App\\axsetup.ini", "[RegActiveX]\nAX1=a.ocx\n");
  host.AddFile("C:\\App\\a.ocx");
  host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  host.commandLine = commandLine;
  const int code = axsetup::RunProgram(host);
  Check(code == 0 || code == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = axsetup::SplitCommandLine(raw);
  for (const std::string& arg : args) {
    Check(!arg.empty());
    Check(arg.find('"') == std::string::npos && arg.find('\0') == std::string::npos);
    CheckParseInteger(Rest(arg));
  }
  CheckScan(args);
  CheckWholeRun(raw);
  return 0;
}
