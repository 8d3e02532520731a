// How a file of a held directory is deleted through its own handle: the form of deletion a
// volume takes, remembered once learnt, and the one attribute change the old way needs.
// Layering: plain C++, shared by the host's Win32 side (host/win32_directories.cpp) and the
// in-memory host, so that both take the same steps in the same order.
#pragma once

#include <cstdint>

#include "host/errors.h"
#include "host/files.h"

namespace axsetup {

// The rights an entry is opened with for its deletion or its move, as DeleteFileW asks them:
// a parent's delete-child right grants DELETE and its list right FILE_READ_ATTRIBUTES, so an
// entry whose own access list gives nobody anything is still deleted. Nothing of the parent's
// grants SYNCHRONIZE or FILE_WRITE_ATTRIBUTES: the handle is not synchronous, and the attribute
// change of the old way asks for its right on a second handle (ReOpenFile), only then.
constexpr std::uint32_t kRightReadAttributes = 0x80;    // FILE_READ_ATTRIBUTES
constexpr std::uint32_t kRightWriteAttributes = 0x100;  // FILE_WRITE_ATTRIBUTES
constexpr std::uint32_t kEntryRights = kRightDelete | kRightReadAttributes;

// FILE_DISPOSITION_INFO_EX's flags; kDispositionDelete alone is the old FileDispositionInfo.
constexpr std::uint32_t kDispositionDelete = 0x1;
constexpr std::uint32_t kDispositionPosix = 0x2;
constexpr std::uint32_t kDispositionIgnoreReadOnly = 0x10;

// What a volume took: POSIX deletion ignoring the read-only bit (Windows 10 1809 and on),
// POSIX deletion alone (1709 and on), or only the old way (earlier, other file systems, Wine).
enum class DeletionForm { dfNotAsked, dfPosixIgnoringReadOnly, dfPosixOnly, dfOld };

// Whether an error of a disposition says the volume lacks the form asked for: 87
// (ERROR_INVALID_PARAMETER: before the form existed, Wine 8), 50 (a file system without it), 1.
bool DispositionRefused(HostError error);

// The attributes that clear a read-only bit and nothing else, as a handle sets them: only the
// settable bits, and the normal attribute where none is left (0 would change nothing). A
// blanket archive-only would drop hidden and system too.
std::uint32_t WithoutReadOnly(std::uint32_t attributes);

// Marks an entry for deletion through its handle (opened with kEntryRights) in the best form
// the volume takes, learning it into form: POSIX ignoring the read-only bit, then POSIX alone,
// then the old way, each asked for again only while no refusal (87, 50, 1) said it is not
// there. Where the read-only bit must be cleared first, only that bit goes, and not at all from
// a file with more than one name (kErrorReadOnlyLinks, with its count in names). calls offers,
// each giving the Windows error (0 on success) where it can fail:
//   SetDisposition(flags)   the flags above, kDispositionDelete alone for the old form;
//   Names()                 how many names the file has (NumberOfLinks); 0 when unknown;
//   ReopenForAttributes()   a second handle from the first with FILE_WRITE_ATTRIBUTES
//                           (ReOpenFile), never by the name;
//   SetAttributes(bits)     through the latest handle: the first one has no right to.
template <typename Calls>
HostResult MarkEntryForDeletion(Calls& calls, DeletionForm& form, std::uint32_t attributes,
                                std::uint32_t& names) {
  names = 0;
  if (form == DeletionForm::dfNotAsked || form == DeletionForm::dfPosixIgnoringReadOnly) {
    const HostError error =
        calls.SetDisposition(kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly);
    if (!DispositionRefused(error)) {
      if (!error) form = DeletionForm::dfPosixIgnoringReadOnly;
      return HostResult{error};
    }
    // Ignoring the read-only bit came a release after POSIX deletion: ask for that alone.
    form = DeletionForm::dfPosixOnly;
  }
  if (attributes & kAttrReadOnly) {
    names = calls.Names();
    if (names > 1) return HostResult{kErrorReadOnlyLinks};
    HostError error = calls.ReopenForAttributes();
    if (!error) error = calls.SetAttributes(WithoutReadOnly(attributes));
    if (error) return HostResult{error};
  }
  if (form == DeletionForm::dfPosixOnly) {
    const HostError error = calls.SetDisposition(kDispositionDelete | kDispositionPosix);
    if (!DispositionRefused(error)) return HostResult{error};
    form = DeletionForm::dfOld;
  }
  return HostResult{calls.SetDisposition(kDispositionDelete)};
}

}  // namespace axsetup
