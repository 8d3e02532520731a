// The top-level failure report.
#include "host/failure_report.h"

#include "host/hex_text.h"
#include "locations/locations.h"

namespace axsetup {

std::string FormatFailureReport(const UnexpectedFailure& failure, const std::string& moduleName) {
  // Two digits per byte, leading zeros kept: in a 32-bit build 0x401000 gives 00401000.
  const std::string address = HexDigits(failure.address, 2 * sizeof(std::uintptr_t));
  const std::string& message = failure.message;
  // Emptiness is tested first because back() on an empty string is undefined; an empty message
  // leaves a blank second line.
  const bool addStop = !message.empty() && message.back() != '.';
  return "Exception " + failure.typeName + " in module " + moduleName + " at " + address + ".\r\n" +
         message + (addStop ? "." : "") + "\r\n";
}

// Does not consult RunState, so /S does not suppress the box here.
void ShowFailureReport(Host& host, const UnexpectedFailure& failure) {
  const std::string text = FormatFailureReport(failure, GetProgramFileName(host));
  host.MessageBox(text, "Application Error", kMbErrorTaskModal);
}

}  // namespace axsetup
