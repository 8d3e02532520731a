// The host's clock, texts and log: the time, fresh numbers, the system's text for an error,
// and lines appended to a log file.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_clock_log.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"
#include "host/files.h"

namespace axsetup {

class HostClockLog {
 public:
  // The current time, as DirEntry.created counts it.
  virtual FileTime SystemTimeNow() = 0;
  // The local date and time as "YYYY-MM-DD HH:MM:SS".
  virtual std::string LocalTimeText() = 0;
  // A number that differs between runs, to name fresh directories.
  virtual std::uint32_t UniqueNumber() = 0;
  // The system's text for an error number, without a trailing line break; empty when it has
  // none.
  virtual std::string ErrorText(HostError error) = 0;
  // Appends bytes to a file, creating it when it is missing; other writers may append too.
  virtual HostResult AppendToFile(const std::string& path, const std::string& bytes) = 0;

 protected:
  ~HostClockLog() = default;
};

}  // namespace axsetup
