// Emptying one directory of its files and removing it. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// The notice that refuses a drive: "不能删除 [<dir>] 目录内容，它可能是驱动器。"
void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir);

// True for a text of at most three characters that holds a colon (C:, C:\, ::, 中:).
bool LooksLikeDriveName(const std::string& dir);

// True for a text of at most three characters that holds a colon, or a full path that names a
// volume root: by the volume the system reports for it, or by its text (C:\, \\server\share,
// \\?\C:\, \\?\GLOBALROOT\??\C:\, \\.\UNC\server\share and the like, prefixes in any case).
// An empty fullPath (a failed resolution) counts as a root.
bool LooksLikeDrive(Host& host, const std::string& dir, const std::string& fullPath);

// Deletes the files directly inside dir (read-only ones after making them archive-only),
// leaves sub-directories alone, makes the program's directory current and removes dir.
// A drive is refused with a notice. A file that cannot be deleted is queued for deletion at
// the next restart and gets a notice that says so; one that cannot be queued either (no
// right to ask) gets the plain in-use notice and stays. When the directory stays with no
// file kept for good and no sub-directory, its removal is queued after its files. A relative
// dir is made absolute first. A dir that is a link (junction, symbolic link, mount point) is
// not entered: only the link itself is removed, where the system allows, and never queued.
// shownDir, when given, is how the drive notice names dir (the caller resolved it from that).
struct PurgeResult {
  int deleted = 0;             // files deleted
  int kept = 0;                // files that stay, not even queued
  int queued = 0;              // files that the restart deletes
  int subdirectories = 0;      // sub-directories left in place
  bool refused = false;        // refused before anything was touched (a root)
  bool removed = false;        // the directory is gone, or was never there
  bool removalQueued = false;  // the directory stays until the restart removes it
};

PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir = "");

}  // namespace axsetup
