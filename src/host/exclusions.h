// The host's exclusions between processes: named objects of the system's object namespace that
// one process at a time may hold, so that two runs that must not overlap can tell of each
// other. Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_exclusions.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"

namespace axsetup {

// An exclusion the host keeps open for the caller; kNoExclusion for none.
using ExclusionId = std::uint32_t;
constexpr ExclusionId kNoExclusion = 0;

// WAIT_TIMEOUT: another process holds the exclusion.
constexpr HostError kErrorHeldElsewhere = 258;

// What opening an exclusion found.
struct OpenedExclusion {
  ExclusionId id = kNoExclusion;  // set when it was opened
  // Why it could not be opened: 5 when its access list keeps this process out, 6 when another
  // kind of object has the name.
  HostError error = 0;
  bool existed = false;  // somebody had it open already: it was not made by this call
  // Its owner as a SID's text, whoever made it; empty when the system cannot tell.
  std::string owner;
  explicit operator bool() const { return id != kNoExclusion; }
};

class HostExclusions {
 public:
  // Opens the exclusion of that name (a mutex), making it when nobody has it open, owned by
  // DefaultOwnerSid; not yet held. A name that starts with "Global\" is one for every session
  // of the machine. An exclusion goes when the last process that has it open closes it or ends.
  virtual OpenedExclusion OpenExclusion(const std::string& name) = 0;
  // Takes an opened exclusion for this process without waiting: success when this process now
  // holds it (it already did, or its holder ended without letting it go), kErrorHeldElsewhere
  // when another process holds it.
  virtual HostResult TakeExclusion(ExclusionId id) = 0;
  // Lets it go, when this process took it, and closes it.
  virtual void CloseExclusion(ExclusionId id) = 0;
  // The owner the objects this process makes get, as a SID's text: its token's default owner
  // (on Windows the user, or Administrators for an elevated administrator). Empty when the
  // system cannot tell.
  virtual std::string DefaultOwnerSid() = 0;

 protected:
  ~HostExclusions() = default;
};

}  // namespace axsetup
