// The host's files and directories by path: attributes, copies, moves, deletions (now or at the
// restart), whole reads, directories made and removed, and listings by pattern.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_files.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/errors.h"

namespace axsetup {

// File attribute bits.
constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrHidden = 0x02;
constexpr std::uint32_t kAttrSystem = 0x04;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrArchive = 0x20;
constexpr std::uint32_t kAttrReparsePoint = 0x400;   // a junction, symbolic link or mount point
constexpr std::uint32_t kNoAttributes = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES: nothing there

// A time as Windows counts it in a FILETIME: 100-nanosecond units since 1601 (UTC).
using FileTime = std::uint64_t;
constexpr FileTime kFileTimeSecond = 10000000;

struct DirEntry {
  std::string name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;  // bytes, for a file
  FileTime created = 0;    // when the entry was made, as the file system reports it
  // Its file number, as a held directory's listing reports it (0 from a listing by pattern):
  // what an action through the held directory checks it still reaches.
  std::uint64_t fileId = 0;
  // For an entry with the reparse attribute, from a held directory's listing: its tag, 0 when
  // it cannot be read, and for a mount-point tag on a directory where it points (its
  // substitute name, \??\C:\Real or \??\Volume{...}\; empty when unreadable).
  std::uint32_t reparseTag = 0;
  std::string reparseTarget;
};

// Who may enter a directory that is made.
enum class DirectoryAccess {
  daInherited,  // what its parent passes on
  // An explicit, protected access list (nothing inherited): SYSTEM and Administrators have full
  // control, nobody else anything, and what is made inside inherits the same.
  daProtected,
  // The same, with the running user given full control too: for a directory that a standard
  // user's run makes where others may add folders (a temporary directory shared by all users).
  daOwnUser,
};

// Rights of an access list's entry on a folder, with their Win32 values.
constexpr std::uint32_t kRightAddFile = 0x2;          // FILE_ADD_FILE
constexpr std::uint32_t kRightAddSubdirectory = 0x4;  // FILE_ADD_SUBDIRECTORY
constexpr std::uint32_t kRightDeleteChild = 0x40;     // FILE_DELETE_CHILD
constexpr std::uint32_t kRightDelete = 0x10000;       // DELETE
constexpr std::uint32_t kRightWriteDac = 0x40000;     // WRITE_DAC
constexpr std::uint32_t kRightWriteOwner = 0x80000;   // WRITE_OWNER
constexpr std::uint32_t kRightGenericAll = 0x10000000;
constexpr std::uint32_t kRightGenericWrite = 0x40000000;  // on a folder: adding entries
// An entry's flag: it only passes on to what the folder will hold, and grants nothing on it.
constexpr std::uint32_t kAceInheritOnly = 0x08;

struct AccessEntry {
  enum class Kind {
    akAllowed,
    akDenied,  // of any form: it can only take rights away
    akOther,   // an allowing form not read here (object, callback): judged as allowing all
  };
  Kind kind = Kind::akAllowed;
  std::uint32_t flags = 0;  // as the list holds them (kAceInheritOnly, ...)
  std::uint32_t mask = 0;
  std::string sid;  // as text, "S-1-5-18"
};

// A folder's owner and access list. Nothing known when there is no folder there or its rights
// cannot be read; no list where it has none (a null list, or a volume that keeps no lists,
// such as FAT): then anyone may do anything with it.
struct FolderAccess {
  bool known = false;
  bool hasList = false;
  std::string owner;  // as text; empty: none
  std::vector<AccessEntry> entries;
};

class HostFiles {
 public:
  // True only for an existing entry that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  // The attributes of the entry itself (a link's own, not its target's); kNoAttributes when
  // there is none.
  virtual std::uint32_t GetAttributes(const std::string& path) = 0;
  // Replaces all attributes; the result is not reported.
  virtual void SetFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual HostResult CopyFile(const std::string& source, const std::string& target,
                              bool failIfExists) = 0;
  // Gives a file another name on its own volume (fails across volumes: kErrorNotSameDevice;
  // fails when the target exists). A running program's file can be moved.
  virtual HostResult MoveFile(const std::string& source, const std::string& target) = 0;
  virtual HostResult DeleteFile(const std::string& path) = 0;
  // Asks the system to delete a file, or remove an empty directory, at the next restart; the
  // request is queued behind earlier ones and carried out in order. Fails when the process
  // lacks the right to make it. Whether the entry exists is not checked now.
  virtual HostResult DeleteAtRestart(const std::string& path) = 0;
  // The paths queued for deletion at the next restart (DeleteAtRestart's requests, whoever
  // made them), in the queue's order, as the system holds them with its \??\ prefix taken
  // off; renames are left out. Empty when there are none or the queue cannot be read.
  virtual std::vector<std::string> PendingDeletionsAtRestart() = 0;
  // Reads a whole file into bytes; fails when it holds more than maxBytes.
  virtual HostResult ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                                   std::string& bytes) = 0;
  // Fails when the directory already exists, or its parent does not.
  virtual HostResult CreateDirectory(const std::string& path, DirectoryAccess access) = 0;
  virtual HostResult RemoveDirectory(const std::string& path) = 0;
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  // Visits every entry that the pattern matches, "." and ".." included, in the host's order; a
  // path without wildcards matches that entry alone, which is not opened.
  // The visitor may delete the entries it is shown; the search is closed on every path out.
  virtual void ListDirectory(const std::string& pattern,
                             const std::function<void(const DirEntry&)>& visit) = 0;
  // Who may do what to the folder (or file) at path: its owner and its access list as it
  // holds it, inherited entries included, for the caller to judge.
  virtual FolderAccess GetFolderAccess(const std::string& path) = 0;

 protected:
  ~HostFiles() = default;
};

}  // namespace axsetup
