// Whether someone else could redirect what the restart deletes by a path: the restart runs as
// SYSTEM and looks every entry up again, so whoever can rename, delete or replace a folder on
// the path chooses what it deletes. Plain C++: the host reports each folder's owner and access
// list, judged here.
#pragma once

#include <string>

#include "host/host.h"

namespace axsetup {

// What the last folder of a judged path is.
enum class LastFolder {
  // The restart deletes entries in it by their names, or removes it: what others may add to
  // it, or to its parent, counts (a file or a folder of a queued name, or one made in its
  // place once it is gone).
  lfInPlace,
  // A protected directory of this program's making, whose entries the restart deletes by
  // names nobody could know beforehand: what others may add to its parent cannot aim the
  // restart at anything of theirs (<Windows>\Temp lets every user add folders).
  lfAside,
};

// Whether anyone but SYSTEM, Administrators, TrustedInstaller or the running user may rename,
// delete or replace a folder on the path of folder (its volume's root down to folder itself):
// by owning one, changing its list or owner, deleting it, or deleting or adding entries in the
// folder above it. Adding to a folder does not count where the folder below it on the path
// stands until the restart: the volume's root (it cannot be renamed), Program Files and the
// Windows directory (the system runs from them; only their own list and owner are judged).
// True also where a folder cannot be read, has no list, or lies on a volume that keeps none.
bool OthersMayRedirect(Host& host, const std::string& folder,
                       LastFolder last = LastFolder::lfInPlace);

// Whether anyone but those accounts may replace or change the file at path: by owning it,
// writing or deleting it, changing its list or owner, or through a folder on its path under
// OthersMayRedirect's rule (its own folder as one whose entries are named). True also where the
// file's rights cannot be read. What an elevated run loads must pass it: code that others could
// have put there would run with an administrator's rights.
bool OthersMayChangeFile(Host& host, const std::string& path);

}  // namespace axsetup
