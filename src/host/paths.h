// The host's answers about what a path names: its absolute and long forms, its volume, where
// it lies once every link is resolved, and which entry it is.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_paths.cpp.
#pragma once

#include <string>
#include <vector>

namespace axsetup {

class HostPaths {
 public:
  // The absolute form of a path, resolved against the current directory; empty on failure.
  virtual std::string GetFullPath(const std::string& path) = 0;
  // The long form of an existing path: every short (8.3) name in it replaced by the name it
  // stands for. Empty when the path does not name an entry.
  virtual std::string GetLongPath(const std::string& path) = 0;
  // The root of the volume that holds path (with a trailing backslash), as the system reports
  // it; empty when the system cannot tell.
  virtual std::string GetVolumePath(const std::string& path) = 0;
  // The final path (as in OpenedDirectory) of what path names, every link followed; empty when
  // it cannot be opened.
  virtual std::string GetFinalPath(const std::string& path) = 0;
  // Which entry path leads to, every link followed (its volume and file number, as text):
  // two paths give the same identity exactly when they reach the same entry. Empty when it
  // cannot be opened.
  virtual std::string GetFileIdentity(const std::string& path) = 0;
  // The file number of the entry path leads to, every link followed, without its volume: much
  // cheaper than GetFileIdentity under Wine, which asks a service for every volume serial.
  // Paths that reach the same entry give the same number (and OpenedDirectory.fileNumber
  // gives it too), so a differing number rules the entry out; entries on two volumes may
  // share one, so only GetFileIdentity can tell that they are the same. Empty when it cannot
  // be opened or the system cannot tell.
  virtual std::string GetFileNumber(const std::string& path) = 0;
  // The file numbers of paths, in their order, each as GetFileNumber gives it: one request for
  // many. The Win32 host reads those of directories that share a parent from one listing of
  // it, where each open would cost Wine's server three requests.
  virtual std::vector<std::string> GetFileNumbers(const std::vector<std::string>& paths) = 0;

 protected:
  ~HostPaths() = default;
};

}  // namespace axsetup
