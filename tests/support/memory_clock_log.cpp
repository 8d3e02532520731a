// The in-memory host, clock, texts and the log: the system's texts for the errors it reports,
// and a log appended to as a file is, refused while the file is held or read-only. Modelled:
//   - a file opened to append to is made when missing (owned by the host's user), unless its
//     name holds a control character (error 123), and reports its own attributes, its final
//     path (directory links resolved), its names and its owner;
//   - a file link is opened itself, as Windows does, or its target, as Wine does
//     (fileLinksOpenTargets);
//   - a turn another process keeps costs kAppendTurnWaitMs of the clock once, and none is
//     waited for after that.
#include "support/memory_host.h"
#include "support/memory_shared.h"

namespace axsetup {

bool MemoryHost::RandomBytes(std::size_t count, std::string& bytes) {
  if (randomFails) return false;
  bytes.clear();
  while (bytes.size() < count) {
    // splitmix64: fixed output for a fixed seed on every machine.
    std::uint64_t z = (randomState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    for (int i = 0; i < 8 && bytes.size() < count; ++i)
      bytes.push_back(static_cast<char>(z >> (8 * i)));
  }
  return true;
}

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

OpenedFile MemoryHost::OpenFileToAppend(const std::string& path) {
  OpenedFile opened;
  if (HoldsControlCharacter(path)) {
    opened.error = kErrorInvalidName;
    return opened;
  }
  Node* node = Find(path);
  if (node && node->inUse) {
    opened.error = kErrorSharingViolation;
    return opened;
  }
  if (!node) {
    if (!DirExists(ParentKey(Canonical(path)))) {
      opened.error = kErrorPathNotFound;
      return opened;
    }
    AddFile(path);
    node = Find(path);
  }
  std::string key = Canonical(path);
  std::uint32_t linkBit = 0;
  if (!node->fileLinkTarget.empty()) {
    if (fileLinksOpenTargets) {
      key = Canonical(node->fileLinkTarget);
      node = Find(node->fileLinkTarget);
      if (!node) {
        opened.error = kErrorFileNotFound;
        return opened;
      }
    } else {
      linkBit = kAttrReparsePoint;
    }
  }
  if (node->directory || HeldKey(key) || (node->attributes & kAttrReadOnly)) {
    opened.error = kErrorAccessDenied;
    return opened;
  }
  opened.attributes = node->attributes | linkBit;
  // A directory link on the way is resolved, as in every final path.
  const std::string parentKey = ParentKey(key);
  const std::string parent = GetFinalPath(parentKey.size() == 2 ? parentKey + "\\" : parentKey);
  const std::string name = node->path.substr(node->path.rfind('\\') + 1);
  if (!parent.empty()) opened.finalPath = parent + (parent.back() == '\\' ? "" : "\\") + name;
  opened.linkCount = node->names;
  opened.owner = node->owner;
  opened.id = nextFile_++;
  openFiles_[opened.id] = key;
  return opened;
}

OpenedFile MemoryHost::OpenFileToAppendIn(const std::string& folder, const std::string& name) {
  OpenedFile refused;
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
    refused.error = 87;  // ERROR_INVALID_PARAMETER
    return refused;
  }
  // The folder itself, not followed: a link there now, or a folder whose final path changed,
  // is not the folder that was named.
  const std::string key = Canonical(folder);
  const auto node = nodes_.find(key);
  const bool link = node != nodes_.end() && !node->second.linkTarget.empty();
  if (!DirExists(key) || link || Canonical(FinalPathOf(key)) != key) {
    refused.error = kErrorPathNotFound;
    return refused;
  }
  const std::string final = FinalPathOf(key);
  return OpenFileToAppend(final + (final.back() == '\\' ? "" : "\\") + name);
}

HostResult MemoryHost::AppendToOpenFile(FileId file, const std::string& bytes) {
  const auto held = openFiles_.find(file);
  if (held == openFiles_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  const auto node = nodes_.find(held->second);
  if (node == nodes_.end()) return HostResult{kErrorFileNotFound};  // deleted while open
  if (node->second.turnKeptByOther && !turnsWaitedOut_) {
    Elapse(kAppendTurnWaitMs);
    turnsWaitedOut_ = true;
  }
  node->second.content += bytes;
  return HostResult{};
}

}  // namespace axsetup
