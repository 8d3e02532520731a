// What an entry of a held directory is.
#include "uninstall/link_rule.h"

namespace axsetup {
namespace {

constexpr std::uint32_t kNameSurrogate = 0x20000000;

// Tags that Windows' own services set on an entry that still holds its own data or children:
// deleting the entry deletes what it is, and nothing it could point at.
bool KeepsItsOwnData(std::uint32_t tag) {
  if ((tag & 0xFFFF0FFF) == kTagCloud) return true;  // the sixteen cloud tags
  switch (tag) {
    case kTagWof:
    case kTagDedup:
    case kTagAppExecLink:
    case kTagProjFs:
    case 0xC0000004:  // HSM
    case 0x80000006:  // HSM2
    case 0x80000007:  // SIS
    case 0x80000008:  // WIM
    case 0x80000015:  // FILE_PLACEHOLDER
    case 0x8000001E:  // STORAGE_SYNC
    case 0x80000021:  // ONEDRIVE
      return true;
    default:
      return false;
  }
}

bool NamesVolume(const std::string& target) {
  static const char kPrefix[] = "\\??\\Volume{";
  if (target.size() < sizeof kPrefix - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
    char c = target[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char p = kPrefix[i];
    if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
    if (c != p) return false;
  }
  return true;
}

}  // namespace

EntryKind KindOfEntry(const DirEntry& entry) {
  const bool directory = (entry.attributes & kAttrDirectory) != 0;
  if (!(entry.attributes & kAttrReparsePoint)) {
    return directory ? EntryKind::ekDirectory : EntryKind::ekFile;
  }
  if (directory && entry.reparseTag == kTagMountPoint && NamesVolume(entry.reparseTarget)) {
    return EntryKind::ekMountPoint;
  }
  if ((entry.reparseTag & kNameSurrogate) || !KeepsItsOwnData(entry.reparseTag)) {
    return EntryKind::ekLink;
  }
  return directory ? EntryKind::ekForeignDirectory : EntryKind::ekFile;
}

}  // namespace axsetup
