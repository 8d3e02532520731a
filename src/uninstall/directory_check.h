// Whether a directory may be purged, decided once through the directory held open: the rules
// that stand between the user's text and the first deletion. Plain C++.
//
// In order: a drive name or a root's spelling is refused; so is what cannot be opened for
// another reason than its absence, and a directory whose final path is a volume root. A link
// is only ever removed itself, never entered. A directory named relative to a folder must lie
// strictly inside that folder's final path. A folder that holds more than an installation
// (the system's folders, the shell folders of the user and of all users) is refused by
// identity, however it is spelled.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/held_directory.h"
#include "host/host.h"

namespace axsetup {

// The notice that refuses a drive: "不能删除 [<dir>] 目录内容，它可能是驱动器。"
void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir);

// The notice that refuses a folder that holds more than an installation:
// "不能删除 [<dir>] 目录内容，它是系统或用户文件夹。"
void ShowSystemFolderNotice(Host& host, const RunState& state, const std::string& dir);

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
  // Set for dvOpen; for dvLink with a base, its parent, in which resolved names the link.
  HeldDirectory held;
};

// Resolves dir once (making the program's directory current only when dir is in use as the
// current directory), opens it without following a link and decides, in this order: a drive
// name or root text, a target that cannot be opened for another reason than its absence, or
// whose final path is a volume root, is dvRoot; a link is dvLink, but with base given only where
// its parent's final path is base's or inside it (the parent is then held, and resolved names
// the link in it by its final path), else dvOutside; with base given, a final path not strictly
// inside base's final path is dvOutside; one of the folders the system reports
// (Host::GetSystemFolders, and the shell folders with their fallbacks) by final path is
// dvSystemFolder. Shows nothing. These checks are all that stands between the user's text and
// the first deletion. A directory that cannot be held is refused: as a system folder when its
// final path (asked without holding it) is one, else as a root.
CheckedDirectory CheckDirectory(Host& host, const std::string& dir, const std::string& base = "");

// Shows the notice for a refused verdict (dvRoot, dvSystemFolder), naming the directory as
// shownDir; true when it was refused.
bool RefuseChecked(Host& host, const RunState& state, const CheckedDirectory& dir,
                   const std::string& shownDir);

}  // namespace axsetup
