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
// ERROR_DELETE_PENDING: a directory whose removal took but that someone still holds (Windows
// refuses every open of it, with access denied and STATUS_DELETE_PENDING underneath).
constexpr HostError kErrorDeletePending = 303;
// ERROR_FILE_INVALID: the name no longer reaches the entry the listing showed (it was swapped,
// or under Wine a file link opened as its target).
constexpr HostError kErrorEntryChanged = 1006;

// ERROR_FILE_READ_ONLY: a read-only file with more than one name, which the old way of
// deletion would have to make writable: its attributes are every name's.
constexpr HostError kErrorReadOnlyLinks = 6009;

// What a changing call achieved: success, or why not.
struct HostResult {
  HostError error = 0;
  explicit operator bool() const { return error == 0; }
};

}  // namespace axsetup
