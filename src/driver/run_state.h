// The program-wide result of the command-line scan; lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace axsetup {

struct RunState {
  bool MessageSwitch = false;
  bool RegisterSwitch = false;
  bool UnregisterSwitch = false;
  bool UninstallSeen = false;  // never cleared once set
  std::string UninstallDir;
  // The argument being scanned; afterwards the uninstall mode uses it as a scratch path.
  std::string CurrentArg;
  std::int32_t CurrentArgLength = 0;  // length of the latest /U argument, prefix included
  std::string RelocatedCopyPath;
};

}  // namespace axsetup
