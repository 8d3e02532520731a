// The host's clock, texts and log: the time, fresh numbers, the system's text for an error,
// and lines appended to a log file through an open that tells whose file it is.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_clock_log.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "host/errors.h"
#include "host/files.h"

namespace axsetup {

// A file the host holds open for the caller to append to; kNoFile for none.
using FileId = std::uint32_t;
constexpr FileId kNoFile = 0;

// What opening a file to append to found: enough to tell whether it is the file that was
// meant, and whose it is.
struct OpenedFile {
  FileId id = kNoFile;  // set when it was opened
  HostError error = 0;
  // The entry's own attributes: a link's own where the system opens the link itself.
  std::uint32_t attributes = 0;
  // Where the system says the open file lies, every link resolved, as it reports it
  // (\\?\C:\Logs\u.log); empty when it cannot tell.
  std::string finalPath;
  // How many names (hard links) the file has; 0 when the system cannot tell.
  std::uint32_t linkCount = 0;
  // Its owner as a SID's text (S-1-5-32-544); empty when the system cannot tell.
  std::string owner;
  explicit operator bool() const { return id != kNoFile; }
};

// The longest an append waits for its turn while another process keeps it.
constexpr unsigned kAppendTurnWaitMs = 100;

class HostClockLog {
 public:
  // The current time, as DirEntry.created counts it.
  virtual FileTime SystemTimeNow() = 0;
  // The local date and time as "YYYY-MM-DD HH:MM:SS".
  virtual std::string LocalTimeText() = 0;
  // A number that differs between runs, to name fresh directories.
  virtual std::uint32_t UniqueNumber() = 0;
  // count bytes from the system's cryptographic generator, for names nobody can guess or make
  // beforehand; false when the system cannot give them.
  virtual bool RandomBytes(std::size_t count, std::string& bytes) = 0;
  // The system's text for an error number, without a trailing line break; empty when it has
  // none.
  virtual std::string ErrorText(HostError error) = 0;
  // Opens the file at path to append to, without following a link in its last component: an
  // existing entry is opened as it is (Windows opens a link itself; Wine opens a file link's
  // target, which then shows in the final path), and a missing one is made only where no entry
  // of that name exists, so that nothing is ever made through a link. Others may read, write
  // and delete it meanwhile. Held until CloseFile.
  virtual OpenedFile OpenFileToAppend(const std::string& path) = 0;
  // The same for the entry name (a single component) in the folder whose final path is folder
  // (as GetFinalPath gives it): the folder is opened first without following a link, shared
  // with everyone, and the file is opened, or made, relative to that open only once it is a
  // directory whose final path is still folder, so that nothing is ever opened or made in
  // another folder, whatever happens to the path meanwhile. Fails with kErrorPathNotFound
  // when the folder is not that one any more.
  virtual OpenedFile OpenFileToAppendIn(const std::string& folder, const std::string& name) = 0;
  // Writes bytes at the end of a held file in one write, taking turns with the appends of
  // other processes so that lines never mix. A turn that another process keeps is waited for
  // kAppendTurnWaitMs at most, and written without after that; once one was kept that long,
  // this process waits for none again, so that nobody can hold its appends up for longer.
  virtual HostResult AppendToOpenFile(FileId file, const std::string& bytes) = 0;
  virtual void CloseFile(FileId file) = 0;

 protected:
  ~HostClockLog() = default;
};

}  // namespace axsetup
