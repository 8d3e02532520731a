// The host's held directories: a directory opened once and then listed, emptied and removed
// through its handle, so that nothing done to its path meanwhile changes what is reached.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_directories.cpp; host/held_directory.h owns what OpenDirectory hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/errors.h"
#include "host/files.h"

namespace axsetup {

// A directory the host holds open for the caller; kNoDir for none.
using DirId = std::uint32_t;
constexpr DirId kNoDir = 0;

// What a deletion through a held directory achieved; names is set with kErrorReadOnlyLinks.
struct EntryDeletion : HostResult {
  std::uint32_t names = 0;
};

// What opening a directory found.
struct OpenedDirectory {
  DirId id = kNoDir;  // set when it was opened
  HostError error = 0;
  // The entry's own attributes: a link's, not its target's (see OpenDirectory).
  std::uint32_t attributes = 0;
  // Where the system says the open entry lies, every link resolved, as it reports it
  // (\\?\C:\Real, \\?\UNC\server\share\x); empty when it cannot tell, or when what it
  // reports names another entry (Wine drops a trailing dot or blank from a name in it).
  std::string finalPath;
  // Which entry it is (its volume and file number): equal to GetFileIdentity of every path
  // that leads to it.
  std::string identity;
  // Its file number alone (as GetFileNumber gives it); empty when the system cannot tell.
  std::string fileNumber;
  explicit operator bool() const { return id != kNoDir; }
};

// A file that a held directory's listing showed.
struct HeldEntry {
  DirId dir = kNoDir;
  DirEntry entry;
};

class HostDirectories {
 public:
  // Opens the directory at path without following a link in its last component, and holds it
  // until CloseDirectory: while it is held it can be neither renamed nor removed by anyone
  // else (no delete sharing), so its final path keeps naming it. Where another handle, such as
  // a process's current directory, does not share deletion, it is held without the right to
  // delete it; RemoveOpenDirectory then asks for that right again (see HeldForRemoval).
  // A directory pending deletion fails with kErrorDeletePending on Windows. Windows opens a
  // link itself; Wine opens its target, and the Win32 host then marks the entry as a link by
  // what the path reports, so a link is always shown as one.
  virtual OpenedDirectory OpenDirectory(const std::string& path) = 0;
  // Visits every entry of a held directory through its handle, "." and ".." left out, with
  // each name exactly as stored (trailing dots and blanks included), from a listing taken in
  // pieces: the visitor may delete the entries it is shown.
  virtual void ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) = 0;
  // Deletes a file of a held directory that its listing showed, through a handle opened
  // relative to the directory by the exact listed name without following a link, with only the
  // rights DeleteFileW asks for (kEntryRights), and only when that handle reaches the very
  // entry listed (its file number): else kErrorEntryChanged and nothing is done. A name that is
  // not there fails with 2, one pending deletion with kErrorDeletePending. Marked in the best
  // form the volume takes (MarkEntryForDeletion): with POSIX semantics the name goes at once,
  // whoever holds the file with delete sharing; the old way leaves it pending deletion while
  // they do. A read-only file with several names that would need its bit cleared is left
  // (kErrorReadOnlyLinks, with the count).
  virtual EntryDeletion DeleteEntry(DirId dir, const DirEntry& entry) = 0;
  // Deletes files that the listings of held directories showed, each exactly as DeleteEntry
  // does, and hands each result to done on the calling thread, in their order, as it comes, so
  // that the caller judges them one by one as if it had deleted them itself. A large batch
  // may be shared with a second thread, which has ended when this returns. The directories
  // lie on one volume, whose deletion form the batch learns once. done must close none of
  // them.
  using EntryDone = std::function<void(std::size_t index, const EntryDeletion& deletion)>;
  virtual void DeleteEntries(const std::vector<HeldEntry>& entries, const EntryDone& done) = 0;
  // Gives that file the full path target on its volume, through such a handle and after the
  // same check; fails when target exists.
  virtual HostResult MoveEntry(DirId dir, const DirEntry& entry, const std::string& target) = 0;
  // Opens a sub-directory of a held directory that its listing showed, relative to the held
  // directory by the exact listed name without following a link, and holds it as OpenDirectory
  // holds one; only when that open reaches the very entry listed (its file number) and it is no
  // link: else kErrorEntryChanged and nothing is held. Neither a path nor its length is
  // involved. The result tells its attributes alone: the parent's final path and the listed
  // name give its own, and the listing its number.
  virtual OpenedDirectory OpenEntryDirectory(DirId dir, const DirEntry& entry) = 0;
  // Removes a link (a junction or a symbolic link) that a held directory's listing showed, as
  // itself: through a handle opened relative to the directory by the exact listed name without
  // following it, and only when that handle shows the link's reparse point and is the entry
  // listed (its file number); else kErrorEntryChanged and nothing is done. Wine opens a
  // directory link's target, and a removal through that handle or by the link's path would
  // remove the target when empty: such a link stays.
  virtual HostResult RemoveLinkEntry(DirId dir, const DirEntry& entry) = 0;
  // Whether a held directory was opened with the right to delete it: false when another handle,
  // such as a process's current directory, does not share deletion, so that its removal now
  // would fail.
  virtual bool HeldForRemoval(DirId dir) = 0;
  // Removes a held directory through its handle, which works only when it is empty; it goes
  // when it is closed. With POSIX semantics where the system offers them, so that its name is
  // free at once; else the old way, and then a directory that someone else holds with delete
  // sharing (a folder watcher) stays pending deletion under its name until they let it go.
  // Never used on a link, which Wine would have opened as its target.
  virtual HostResult RemoveOpenDirectory(DirId dir) = 0;
  virtual void CloseDirectory(DirId dir) = 0;

 protected:
  ~HostDirectories() = default;
};

}  // namespace axsetup
