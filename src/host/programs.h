// The host's screen and programs: message boxes, the programs it starts, and what this process
// was started as. Layering: plain C++, part of the host interface (see host/host.h); the Win32
// side is host/win32_programs.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"

namespace axsetup {

// Message box styles and answers, with their Win32 values.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNoWarning = 0x34;      // MB_YESNO | MB_ICONWARNING
constexpr unsigned kMbErrorTaskModal = 0x2010;  // MB_ICONERROR | MB_TASKMODAL
constexpr int kIdYes = 6;

// Show states.
constexpr int kSwShowNormal = 1;
constexpr int kSwShowNa = 8;

// Waits without a bound.
constexpr unsigned kWaitForever = 0xFFFFFFFF;

// What starting a program achieved.
struct StartResult {
  HostError error = 0;         // why it could not be started; 0 when it was
  bool ended = false;          // it ended within the wait
  std::uint32_t exitCode = 0;  // its exit code, when it ended
  // Asked to end with this process: why it could not be bound so (0 when it was); it runs all
  // the same.
  HostError unbound = 0;
  explicit operator bool() const { return error == 0; }
};

// The window station this process's boxes would be shown on, as the system describes it.
struct WindowStation {
  std::string name;  // empty when the system cannot tell
  // The process's session; kUnknownSession when the system cannot tell.
  std::uint32_t session = 1;
  bool flaggedVisible = true;  // its WSF_VISIBLE flag is set, or its flags cannot be read
};
constexpr std::uint32_t kUnknownSession = 0xFFFFFFFF;

class HostPrograms {
 public:
  // Shows a box and blocks until it is dismissed; returns the button id. It has no owner but
  // the progress window, while that is up (see host/window.h).
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  // Starts a command line with a show state, in currentDirectory (empty: the caller's own).
  // With waitMs > 0, waits that long at most for the program to end (kWaitForever: until it
  // ends), and reports whether it did and its exit code. endsWithThis binds the program, and
  // whatever it starts, to this process before it runs its first instruction: it is ended
  // when this process ends, however that comes, unless it ended within the wait.
  virtual StartResult StartProgram(const std::string& commandLine, int showState, unsigned waitMs,
                                   const std::string& currentDirectory,
                                   bool endsWithThis = false) = 0;
  // The program's own full path (argument 0).
  virtual std::string GetModuleFileName() = 0;
  virtual std::string GetCommandLine() = 0;
  // Whether the process runs with an elevated token: an administrator's full rights.
  virtual bool IsElevated() = 0;
  // The SID of the user the process runs as, as text; empty when the system cannot tell.
  virtual std::string GetUserSid() = 0;
  // Where a box of this process would show.
  virtual WindowStation GetWindowStation() = 0;
  // The Windows version as the system reports it whatever the manifest claims ("10.0 build
  // 19045"); empty when it cannot tell.
  virtual std::string GetWindowsVersion() = 0;

 protected:
  ~HostPrograms() = default;
};

}  // namespace axsetup
