// How paths are spelled: the texts that name a volume root, a device path or the entry of a
// held directory, and how two spellings of one place compare. Plain C++: rules over texts,
// but for LooksLikeDrive, which asks the host for a path's volume.
#pragma once

#include <string>

#include "host/host.h"

namespace axsetup {

std::string WithoutTrailingBackslashes(std::string path);

// A root by its text alone, for the spellings the system cannot resolve. A "." or ".." piece
// makes any device or UNC path a root: such paths are not normalised, and the piece may climb
// back to one.
bool IsVolumeRootText(const std::string& fullPath);

// A device path that reaches the object namespace rather than a drive or a share
// (\\?\GLOBALROOT\..., \\?\Volume{...}, \\.\Global\...): where it leads cannot be told from
// its text, so a missing one is not taken for a plain missing folder.
bool ReachesObjectNamespace(const std::string& path);

// A path without its \\?\ or \\?\UNC\ prefix and its trailing backslashes, to compare what
// the system reports in one form with what it reports in another.
std::string Plain(const std::string& path);

// Whether two spellings, neither empty, name one place once their prefixes are dropped.
bool SamePlace(const std::string& a, const std::string& b);

// True when inner lies strictly inside outer (both final paths); a prefix sibling does not.
bool StrictlyInside(const std::string& inner, const std::string& outer);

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

}  // namespace axsetup
