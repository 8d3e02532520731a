// Emptying one directory of its files and removing it. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "host/held_directory.h"
#include "host/host.h"

namespace axsetup {

// The notice that refuses a drive: "不能删除 [<dir>] 目录内容，它可能是驱动器。"
void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir);

// The notice that refuses a folder that holds more than an installation:
// "不能删除 [<dir>] 目录内容，它是系统或用户文件夹。"
void ShowSystemFolderNotice(Host& host, const RunState& state, const std::string& dir);

// True for a text of at most three characters that holds a colon (C:, C:\, ::, 中:).
bool LooksLikeDriveName(const std::string& dir);

// True for a text of at most three characters that holds a colon, or a full path that names a
// volume root: by the volume the system reports for it, or by its text (C:\, \\server\share,
// \\?\C:\, \\?\GLOBALROOT\??\C:\, \\.\UNC\server\share and the like, prefixes in any case).
// An empty fullPath (a failed resolution) counts as a root.
bool LooksLikeDrive(Host& host, const std::string& dir, const std::string& fullPath);

// The exact path of the entry listed as name in the directory whose final path (as the host
// reports it, \\?\C:\Real) is finalPath: the \\?\ form, which Windows takes as it stands, so a
// name ending in a dot or a blank names that entry and no other. Only meaningful while the
// directory is held, which keeps every component of finalPath in place.
std::string EntryPath(const std::string& finalPath, const std::string& name);

// What the checks found for a directory about to be purged.
enum class DirVerdict {
  dvOpen,          // held, and may be purged
  dvMissing,       // nothing there: nothing to do
  dvNotDirectory,  // a file: nothing to delete, and it stays
  dvLink,          // a junction, symbolic link or mount point: only the link may go
  dvRoot,          // a volume root, or what cannot be opened or asked: refused
  dvSystemFolder,  // a folder that holds more than an installation: refused
  dvOutside,       // not inside the folder it was named relative to: ignored
};

// A directory resolved, opened and checked once; while it is held, everything the purge does
// to it goes through the handle and its final path, whatever happens to other spellings.
struct CheckedDirectory {
  DirVerdict verdict = DirVerdict::dvRoot;
  std::string full;       // how log lines and notices name it (fully qualified: as given)
  std::string resolved;   // its absolute form, which was opened
  std::string finalPath;  // where the system says it lies
  HeldDirectory held;     // set for dvOpen
};

// Resolves dir once (making the program's directory current only when dir is in use as the
// current directory), opens it without following a link and decides, in this order: a drive
// name or root text, a target that cannot be opened for another reason than its absence, or
// whose final path is a volume root, is dvRoot; a link is dvLink; with base given, a final path
// not strictly inside base's final path is dvOutside; one of the folders the system reports
// (Host::GetSystemFolders, and the shell folders with their fallbacks) by final path is
// dvSystemFolder. Shows nothing. These checks are all that stands between the user's text and
// the first deletion. A directory that cannot be held is refused: as a system folder when its
// final path (asked without holding it) is one, else as a root.
CheckedDirectory CheckDirectory(Host& host, const std::string& dir, const std::string& base = "");

// Checks dir (CheckDirectory), then deletes the files directly inside it (read-only ones
// after making them archive-only), each by its exact listed name inside the held directory,
// leaves sub-directories alone, makes the program's directory current and removes dir through
// its handle. A root or a system folder is refused with its notice. A file that cannot be
// deleted waits for the restart, with a notice that says so, only where no user can redirect
// its deletion: elevated, it is renamed into a protected directory on its volume (the
// relocated copy's own, or a fresh one: ProtectedRelocationDir, CreateProtectedRunDir) and
// queued there, the directory after it; one that cannot be renamed is queued in place when no
// folder on dir's final path lets others change it (Host::OthersMayChange). Otherwise, and
// always for a link or when not elevated, it gets the plain in-use notice and stays. When the
// directory stays with no file kept for good and no sub-directory, its removal is queued after
// its files under the same rule. A relative dir is made absolute first. A dir that is a
// link (junction, symbolic link, mount point) is not entered: only the link itself is removed,
// where the system allows, and never queued.
// shownDir, when given, is how a refusal's notice names dir (the caller resolved it from that).
struct PurgeResult {
  int deleted = 0;             // files deleted
  int kept = 0;                // files that stay, not even queued
  int queued = 0;              // files that the restart deletes
  int subdirectories = 0;      // sub-directories left in place
  bool refused = false;        // refused before anything was touched (a root, a system folder)
  bool removed = false;        // the directory is gone, or was never there, or was ignored
  bool removalQueued = false;  // the directory stays until the restart removes it
};

PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir = "");

// What an installation's purge leaves to its end, so that an uninstall cut off before it
// leaves an installation whose uninstall still starts: the files named here (exact names,
// compared without regard to case) are deleted after every other entry, in the order given.
// With lastMovedTo set, the last of them is moved there instead (a running program's file can
// be moved, not deleted); when that move fails it is deleted like the others.
struct PurgeLast {
  std::vector<std::string> names;
  std::string lastMovedTo;
};

// The same for a directory checked beforehand; the check's verdict says what is done, and a
// held directory is listed and deleted from through its handle and closed at the end.
PurgeResult PurgeChecked(Host& host, const RunState& state, CheckedDirectory& dir,
                         const std::string& shownDir = "", const PurgeLast& last = {});

// Shows the notice for a refused verdict (dvRoot, dvSystemFolder), naming the directory as
// shownDir; true when it was refused.
bool RefuseChecked(Host& host, const RunState& state, const CheckedDirectory& dir,
                   const std::string& shownDir);

}  // namespace axsetup
