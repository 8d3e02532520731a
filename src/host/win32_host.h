// The host on the real system. Its implementation is one of the two files that include
// <windows.h>; this header does not.
#pragma once

#include <memory>

#include "host/host.h"

namespace axsetup {

std::unique_ptr<Host> MakeWin32Host();

}  // namespace axsetup
