// What a purge achieved, as its callers judge an uninstall by it. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace axsetup {

struct PurgeResult {
  int deleted = 0;             // files deleted
  int kept = 0;                // files that stay, not even queued
  int queued = 0;              // files that the restart deletes
  int subdirectories = 0;      // sub-directories left in place
  bool refused = false;        // refused before anything was touched (a root, a system folder)
  bool removed = false;        // the directory is gone, or was never there, or was ignored
  bool removalQueued = false;  // the directory stays until the restart removes it
  // Its removal took, but its name stays while someone else holds it (pending deletion).
  bool pending = false;
  // The directory's sub-folders that stay, by name, which no notice tells of.
  std::vector<std::string> stays;
};

}  // namespace axsetup
