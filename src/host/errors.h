// How a host operation reports failure: the Windows error, carried as a value.
// Layering: plain C++, part of the host interface (see host/host.h).
#pragma once

#include <cstdint>

namespace axsetup {

// A Windows error number (GetLastError), read right after the call that failed; 0 for success.
using HostError = std::uint32_t;
constexpr HostError kErrorFileNotFound = 2;
constexpr HostError kErrorPathNotFound = 3;
constexpr HostError kErrorAccessDenied = 5;
constexpr HostError kErrorNotSameDevice = 17;
constexpr HostError kErrorSharingViolation = 32;
constexpr HostError kErrorDirNotEmpty = 145;
constexpr HostError kErrorAlreadyExists = 183;

// What a changing call achieved: success, or why not.
struct HostResult {
  HostError error = 0;
  explicit operator bool() const { return error == 0; }
};

}  // namespace axsetup
