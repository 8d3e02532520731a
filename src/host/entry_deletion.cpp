// How a file of a held directory is deleted through its own handle.
#include "host/entry_deletion.h"

namespace axsetup {

bool DispositionRefused(HostError error) { return error == 87 || error == 50 || error == 1; }

std::uint32_t WithoutReadOnly(std::uint32_t attributes) {
  constexpr std::uint32_t kSettable = 0x31A7;  // what SetFileAttributes may set
  constexpr std::uint32_t kNormal = 0x80;      // FILE_ATTRIBUTE_NORMAL
  const std::uint32_t cleared = attributes & kSettable & ~kAttrReadOnly;
  return cleared ? cleared : kNormal;
}

}  // namespace axsetup
