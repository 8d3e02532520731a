// The in-memory host, clock, texts and the log: the system's texts for the errors it reports,
// and a log appended to as a file is, refused while the file is held or read-only.
#include "support/memory_host.h"

namespace axsetup {

std::string MemoryHost::ErrorText(HostError error) {
  switch (error) {
    case kErrorFileNotFound:
      return "The system cannot find the file specified.";
    case kErrorPathNotFound:
      return "The system cannot find the path specified.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    case kErrorDirNotEmpty:
      return "The directory is not empty.";
    default:
      return std::string();
  }
}

HostResult MemoryHost::AppendToFile(const std::string& path, const std::string& bytes) {
  Node* node = Find(path);
  if (node && node->inUse) return HostResult{kErrorSharingViolation};
  if (node && (node->directory || HeldKey(Canonical(path)) || (node->attributes & kAttrReadOnly))) {
    return HostResult{kErrorAccessDenied};
  }
  if (!node) {
    if (!DirExists(ParentKey(Canonical(path)))) return HostResult{kErrorPathNotFound};
    AddFile(path);
    node = Find(path);
  }
  node->content += bytes;
  return HostResult{};
}

}  // namespace axsetup
