// The in-memory host, files and directories by path. Modelled:
//   - a listing returns "." and ".." and every entry, hidden, system and directories included,
//     from a copy taken when it starts, so the visitor may delete what it is shown;
//   - deleting a read-only, missing or in-use file fails; hidden and system files go as they are;
//   - a copy takes the source's attributes, and fails onto a file in use or read-only;
//   - removing a directory fails while it holds entries or is a current directory, here or in
//     another process (usedElsewhere);
//   - deleting or removing what is not there fails with 2, or with 3 when its parent is missing;
//   - creating a directory fails when the name exists or its parent does not, when it holds a
//     control character (123), or where it is refused (createErrors); a protected directory is one
//     whose access list was asked for; it is not enforced;
//   - a deletion at restart is only queued, whether or not the entry exists, unless refused;
//   - a program's running file cannot be deleted (5) but can be moved on its volume; a move
//     across volumes fails (17), as does one onto an existing name (183); directories are not
//     moved;
//   - a folder's access list lets others change it when the folder is one of openToOthers or
//     inherits from one (no protected directory on the way), and a path that names no folder
//     has no list to read: it counts as changeable.
#include <algorithm>

#include "support/memory_host.h"
#include "support/memory_shared.h"

namespace axsetup {

bool MemoryHost::FileExists(const std::string& path) {
  const std::size_t prefix = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  if (path.find_first_of("*?", prefix) != std::string::npos) return false;
  const Node* node = Find(path);
  return node && !node->directory;
}

std::uint32_t MemoryHost::GetAttributes(const std::string& path) {
  const std::string key = Canonical(path);
  if (key.size() == 2 && key[1] == ':') return kAttrDirectory;
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? kNoAttributes : it->second.attributes;
}

void MemoryHost::SetFileAttributes(const std::string& path, std::uint32_t attributes) {
  Record("SetAttributes " + path);
  Node* node = Find(path);
  if (node) node->attributes = attributes | (node->directory ? kAttrDirectory : 0);
}

HostResult MemoryHost::CopyFile(const std::string& source, const std::string& target,
                                bool failIfExists) {
  Record("Copy " + source + " " + target);
  const Node* from = Find(source);
  if (!from || from->directory) return HostResult{kErrorFileNotFound};
  if (!DirExists(ParentKey(Canonical(target)))) return HostResult{kErrorPathNotFound};
  if (const Node* to = Find(target)) {
    if (failIfExists) return HostResult{80};  // ERROR_FILE_EXISTS
    if (HeldKey(Canonical(target))) return HostResult{kErrorSharingViolation};
    if (to->directory || (to->attributes & kAttrReadOnly)) return HostResult{kErrorAccessDenied};
  }
  const Node copy = *from;
  AddFile(target, copy.content, copy.attributes | kAttrArchive);
  return HostResult{};
}

HostResult MemoryHost::MoveFile(const std::string& source, const std::string& target) {
  Record("Move " + source + " " + target);
  const std::string from = Canonical(source);
  const std::string to = Canonical(target);
  const auto it = nodes_.find(from);
  if (it == nodes_.end()) return HostResult{kErrorFileNotFound};
  if (it->second.directory) return HostResult{kErrorAccessDenied};  // not modelled
  if (it->second.inUse) return HostResult{kErrorSharingViolation};
  // A started program may be moved; a file it holds open may not.
  for (const Running& program : running_) {
    const auto held = std::find(program.holds.begin(), program.holds.end(), from);
    if (held != program.holds.end() && held != program.holds.begin()) {
      return HostResult{kErrorSharingViolation};
    }
  }
  if (nodes_.count(to)) return HostResult{kErrorAlreadyExists};
  if (!DirExists(ParentKey(to))) return HostResult{kErrorPathNotFound};
  // However either path is spelled (\\?\C:\ is C:\).
  const auto volume = [&](const std::string& path) {
    const std::string root = Lower(GetVolumePath(path));
    return root.rfind("\\\\?\\", 0) == 0 ? root.substr(4) : root;
  };
  if (volume(source) != volume(target)) {
    return HostResult{kErrorNotSameDevice};
  }
  for (Running& program : running_) {
    if (!program.holds.empty() && program.holds.front() == from) program.holds.front() = to;
  }
  Node node = it->second;
  nodes_.erase(it);
  node.path = target;
  nodes_[to] = node;
  return HostResult{};
}

HostResult MemoryHost::DeleteFile(const std::string& path) {
  Record("Delete " + path);
  const auto it = nodes_.find(Canonical(path));
  if (it == nodes_.end()) return HostResult{Missing(Canonical(path))};
  if (it->second.inUse) return HostResult{kErrorSharingViolation};
  if (it->second.directory || it->second.running || HeldKey(it->first) ||
      (it->second.attributes & kAttrReadOnly)) {
    return HostResult{kErrorAccessDenied};
  }
  nodes_.erase(it);
  return HostResult{};
}

HostResult MemoryHost::DeleteAtRestart(const std::string& path) {
  Record("DeleteAtRestart " + path);
  if (restartDeletionsRefused) return HostResult{kErrorAccessDenied};
  deletionsAtRestart.push_back(path);
  return HostResult{};
}

HostResult MemoryHost::ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                                     std::string& bytes) {
  bytes.clear();
  const Node* node = Find(path);
  if (!node) return HostResult{kErrorFileNotFound};
  if (node->directory) return HostResult{kErrorAccessDenied};
  if (node->inUse) return HostResult{kErrorSharingViolation};
  if (node->content.size() > maxBytes) return HostResult{223};  // ERROR_FILE_TOO_LARGE
  bytes = node->content;
  return HostResult{};
}

HostResult MemoryHost::CreateDirectory(const std::string& path, DirectoryAccess access) {
  const bool protectedAccess = access == DirectoryAccess::daProtected;
  Record((protectedAccess ? "CreateProtectedDirectory " : "CreateDirectory ") + path);
  return MakeDirectory(path, protectedAccess);
}

HostResult MemoryHost::MakeDirectory(const std::string& path, bool protectedAccess) {
  if (HoldsControlCharacter(path)) return HostResult{kErrorInvalidName};
  const std::string key = Canonical(path);
  if (key.size() <= 2 || nodes_.count(key)) return HostResult{kErrorAlreadyExists};
  const std::string parent = ParentKey(key);
  if (!DirExists(parent)) return HostResult{kErrorPathNotFound};
  for (const auto& [folder, error] : createErrors) {
    if (Canonical(folder) == parent) return HostResult{error};
  }
  AddDir(path);
  nodes_[key].protectedAccess = protectedAccess;
  if (afterCreateDirectory) afterCreateDirectory(path);
  return HostResult{};
}

HostResult MemoryHost::RemoveDirectory(const std::string& path) {
  Record("RemoveDirectory " + path);
  const std::string key = Canonical(path);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return HostResult{Missing(key)};
  if (!it->second.directory) return HostResult{267};  // ERROR_DIRECTORY
  if (HasChildren(key)) return HostResult{kErrorDirNotEmpty};
  if (Canonical(currentDir) == key || HeldBelow(key) || Names(usedElsewhere, key)) {
    return HostResult{kErrorSharingViolation};
  }
  nodes_.erase(it);
  return HostResult{};
}

bool MemoryHost::SetCurrentDirectory(const std::string& path) {
  Record("SetCurrentDirectory " + path);
  const std::string key = Canonical(path);
  if (!DirExists(key)) return false;
  currentDir = GetFullPath(path);
  if (currentDir.size() > 3 && currentDir.back() == '\\') currentDir.pop_back();
  return true;
}

void MemoryHost::ListDirectory(const std::string& pattern,
                               const std::function<void(const DirEntry&)>& visit) {
  Record("List " + pattern);
  const std::string suffix = "\\*.*";
  if (pattern.size() < suffix.size() ||
      pattern.compare(pattern.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return;
  }
  // The directory is not the pattern's last component: Windows keeps its trailing dots and
  // blanks, so "C:\\App \\*.*" names a directory "App " that is not "App".
  std::string key = ParentKey(Canonical(pattern));
  if (!DirExists(key)) return;
  const auto link = nodes_.find(key);
  if (link != nodes_.end() && !link->second.linkTarget.empty()) key = link->second.linkTarget;
  std::vector<DirEntry> entries = {{".", kAttrDirectory}, {"..", kAttrDirectory}};
  const std::vector<DirEntry> children = Children(key);
  entries.insert(entries.end(), children.begin(), children.end());
  for (const DirEntry& entry : entries) visit(entry);
}

bool MemoryHost::OthersMayChange(const std::string& path) {
  const std::string key = Canonical(path);
  if (key.size() < 2 || key[1] != ':' || !DirExists(key)) return true;
  // Inherited from the folders above, down to the first with a protected list.
  for (std::string folder = key; !folder.empty(); folder = ParentKey(folder)) {
    if (std::any_of(openToOthers.begin(), openToOthers.end(),
                    [&](const std::string& open) { return Canonical(open) == folder; })) {
      return true;
    }
    const auto node = nodes_.find(folder);
    if (node != nodes_.end() && node->second.protectedAccess) return false;
  }
  return false;
}

}  // namespace axsetup
