// What an entry of a held directory is, for everything that deletes or enters entries: the one
// rule that tells a link (removed as itself, never entered, never queued) from a file or a
// directory that only carries a reparse point. Plain C++.
#pragma once

#include <cstdint>

#include "host/files.h"

namespace axsetup {

// Reparse tags with their Win32 values (IO_REPARSE_TAG_*).
constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // a junction, or a volume's mount point
constexpr std::uint32_t kTagSymlink = 0xA000000C;
constexpr std::uint32_t kTagWof = 0x80000017;    // a compressed (WOF) file
constexpr std::uint32_t kTagDedup = 0x80000013;  // a deduplicated file
constexpr std::uint32_t kTagCloud = 0x9000001A;  // a cloud placeholder (and 0x9000n01A)
constexpr std::uint32_t kTagAppExecLink = 0x8000001B;
constexpr std::uint32_t kTagProjFs = 0x9000001C;

enum class EntryKind {
  ekFile,       // deleted, moved aside and queued like any file
  ekDirectory,  // a directory of its own, whose entries may be listed
  ekLink,       // removed as itself: never entered, never queued
  // A directory whose reparse point keeps its children elsewhere (a cloud or ProjFS folder):
  // kept, never entered.
  ekForeignDirectory,
  ekMountPoint,  // a volume's mount point: kept
};

// An entry with the reparse attribute is a link when its tag is a name surrogate (symbolic
// links, junctions, WSL links), and also when it is 0, unknown or unreadable (Wine shows every
// directory link with tag 0): only a tag known to keep the entry's own data makes a file or a
// foreign directory of it. A mount-point tag whose target is a volume (\??\Volume{...}) is a
// mount point, whatever else it is.
EntryKind KindOfEntry(const DirEntry& entry);

}  // namespace axsetup
