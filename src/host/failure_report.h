// The report shown when a failure escapes to the top of the run. Plain C++ over the host.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace axsetup {

// A failure that no step handles where it arises; it ends the run with exit code 1.
struct UnexpectedFailure {
  std::string typeName;  // e.g. "EConvertError"
  std::string message;
  std::uintptr_t address = 0;
};

// "Exception %s in module %s at %p.\r\n%s%s\r\n", with a full stop added to a message that
// does not end in one. moduleName is the program's file name without its directory.
std::string FormatFailureReport(const UnexpectedFailure& failure, const std::string& moduleName);

// Shows the report as an "Application Error" box (MB_ICONERROR | MB_TASKMODAL).
void ShowFailureReport(Host& host, const UnexpectedFailure& failure);

}  // namespace axsetup
