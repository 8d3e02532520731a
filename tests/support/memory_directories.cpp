// The in-memory host, held directories: opened as Windows opens them, listed and removed through
// their handles. Modelled:
//   - a directory is opened as Windows opens it: a link itself, with its own attributes and
//     its own final path; an open fails (error 32) on a directory already held, and one that is
//     current, here or in another process (usedElsewhere), is held but cannot be removed
//     through its handle while it is;
//   - a path whose name holds a control character does not open (error 123);
//   - a listing through it shows every entry but those it is told to miss (unlisted);
//   - a held directory, and every directory above it, cannot be renamed (error 32) or removed
//     by path; removed through its handle when empty, it goes when it is closed, unless a
//     folder watcher holds it (watched) and there is no POSIX deletion: then it stays pending
//     deletion, listed by its parent, and refuses every open (303) unless pendingDirsOpen;
//   - a file is deleted or moved through the held directory only when the name still reaches
//     the entry listed (its file number), a file link's target where fileLinksOpenTargets, in
//     the steps Windows takes (MarkEntryForDeletion): POSIX deletion, ignoring the read-only
//     bit unless posixIgnoresReadOnly is off; the old way clears the bit first, through a second
//     handle (the first has no right to) that a file whose own list refuses all cannot get, and
//     leaves a file another program holds with delete sharing (watched) pending deletion:
//     listed, refusing opens (303) unless pendingDirsOpen;
//   - names in a case-sensitive directory (caseSensitive) keep their case, so twins can exist.
#include <algorithm>

#include "host/entry_deletion.h"
#include "support/memory_host.h"
#include "support/memory_shared.h"

namespace axsetup {

bool MemoryHost::HeldBelow(const std::string& key) const {
  return std::any_of(heldDirs_.begin(), heldDirs_.end(), [&](const auto& held) {
    return held.second.key == key || held.second.key.rfind(key + "\\", 0) == 0;
  });
}

// \\?\ and the key's components as they were created, the drive letter in capitals.
std::string MemoryHost::FinalPathOf(const std::string& key) const {
  std::string final = "\\\\?\\";
  final += static_cast<char>(key[0] >= 'a' && key[0] <= 'z' ? key[0] - 'a' + 'A' : key[0]);
  final += ':';
  if (key.size() == 2) return final + "\\";
  for (auto sep = key.find('\\'); sep != std::string::npos;) {
    const auto next = key.find('\\', sep + 1);
    const std::string prefix = key.substr(0, next);
    const auto it = nodes_.find(prefix);
    std::string name = key.substr(sep + 1, next == std::string::npos ? next : next - sep - 1);
    if (it != nodes_.end()) name = it->second.path.substr(it->second.path.rfind('\\') + 1);
    final += "\\" + name;
    sep = next;
  }
  return final;
}

std::vector<DirEntry> MemoryHost::Children(const std::string& key) const {
  std::vector<DirEntry> entries;
  for (const auto& item : nodes_) {
    if (ParentKey(item.first) != key) continue;
    const std::string& shown = item.second.path;
    const auto sep = shown.rfind('\\');
    entries.push_back({sep == std::string::npos ? shown : shown.substr(sep + 1),
                       item.second.attributes, item.second.content.size(), item.second.created,
                       item.second.fileId, item.second.reparseTag, item.second.reparseTarget});
  }
  return entries;
}

OpenedDirectory MemoryHost::OpenDirectory(const std::string& path) {
  Record("OpenDirectory " + path);
  OpenedDirectory opened;
  std::string key = Canonical(path);
  if (key.size() < 2 || key[1] != ':' || !IsLetter(key[0])) {
    opened.error = kErrorPathNotFound;  // UNC and other device paths: not modelled
    return opened;
  }
  if (HoldsControlCharacter(path)) {
    opened.error = kErrorInvalidName;
    return opened;
  }
  for (const auto& [refused, error] : openErrors) {
    if (Canonical(refused) == key) {
      opened.error = error;
      return opened;
    }
  }
  auto it = nodes_.find(key);
  if (key.size() > 2 && it == nodes_.end()) {
    opened.error = Missing(key);
    return opened;
  }
  if (it != nodes_.end() && it->second.deletePending && !pendingDirsOpen) {
    opened.error = kErrorDeletePending;
    return opened;
  }
  std::uint32_t linkBit = 0;
  if (linksOpenAsTargets && it != nodes_.end() && !it->second.linkTarget.empty()) {
    linkBit = kAttrReparsePoint;
    key = it->second.linkTarget;
    it = nodes_.find(key);
  }
  // Both this open and the one that holds the directory refuse delete sharing.
  const bool held = std::any_of(heldDirs_.begin(), heldDirs_.end(),
                                [&](const auto& item) { return item.second.key == key; });
  // The process's current directory is held all the same, without the right to remove it.
  if (held) {
    opened.error = kErrorSharingViolation;
    return opened;
  }
  opened.id = nextDir_++;
  heldDirs_[opened.id] = HeldDir{key, false, !Names(usedElsewhere, key)};
  opened.attributes = (it == nodes_.end() ? kAttrDirectory : it->second.attributes) | linkBit;
  if (!Names(noFinalPath, key)) opened.finalPath = FinalPathOf(key);
  opened.identity = "id " + key;
  if (!Names(noFileNumber, key)) opened.fileNumber = FileNumberOf(key);
  return opened;
}

void MemoryHost::ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return;
  const std::string key = held->second.key;
  Record("ListOpenDirectory " + FinalPathOf(key));
  const auto node = nodes_.find(key);
  // A link opened itself has no entries to list.
  if (node != nodes_.end() && (!node->second.directory || !node->second.linkTarget.empty())) return;
  for (const DirEntry& entry : Children(key)) {
    if (!Names(unlisted, ChildKey(key, entry.name))) visit(entry);
  }
}

MemoryHost::Node* MemoryHost::ListedFile(const std::string& dirKey, const DirEntry& entry,
                                         HostError& error) {
  const std::string key = ChildKey(dirKey, entry.name);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) {
    error = Missing(key);
    return nullptr;
  }
  if (it->second.deletePending && !pendingDirsOpen) {
    error = kErrorDeletePending;
    return nullptr;
  }
  Node* reached = &it->second;
  if (fileLinksOpenTargets && !reached->fileLinkTarget.empty()) {
    reached = Find(reached->fileLinkTarget);
    if (!reached) {
      error = kErrorFileNotFound;
      return nullptr;
    }
  }
  if (reached->directory || reached->fileId != entry.fileId) {
    error = kErrorEntryChanged;
    return nullptr;
  }
  return &it->second;
}

EntryDeletion MemoryHost::DeleteEntry(DirId dir, const DirEntry& entry) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return EntryDeletion{{6}};  // ERROR_INVALID_HANDLE
  const std::string dirKey = held->second.key;
  Record("Delete " + FinalPathOf(dirKey) + "\\" + entry.name);
  HostError error = 0;
  Node* node = ListedFile(dirKey, entry, error);
  if (!node) return EntryDeletion{{error}};
  const std::string key = ChildKey(dirKey, entry.name);
  if (node->inUse) return EntryDeletion{{kErrorSharingViolation}};
  if (node->running || HeldKey(key)) return EntryDeletion{{kErrorAccessDenied}};
  // The parent's rights grant DELETE and FILE_READ_ATTRIBUTES; anything more is the file's own
  // list's to give.
  if (node->ownListRefuses && (kEntryRights & ~(kRightDelete | kRightReadAttributes))) {
    return EntryDeletion{{kErrorAccessDenied}};
  }
  struct Calls {
    MemoryHost& host;
    Node* node;
    const std::string& key;
    bool mayWriteAttributes = false;  // the first handle was not opened for it
    HostError SetDisposition(std::uint32_t flags) {
      if (((flags & kDispositionPosix) && !host.posixDeletion) ||
          ((flags & kDispositionIgnoreReadOnly) && !host.posixIgnoresReadOnly)) {
        ++host.refusedDispositions;
        return 87;
      }
      if (!(flags & kDispositionIgnoreReadOnly) && (node->attributes & kAttrReadOnly)) {
        return kErrorAccessDenied;  // STATUS_CANNOT_DELETE
      }
      if (!(flags & kDispositionPosix) && host.Names(host.watched, key)) {
        node->deletePending = true;  // the other program's handle keeps the name
      } else {
        host.nodes_.erase(key);
        node = nullptr;
      }
      return 0;
    }
    std::uint32_t Names() { return node->names; }
    HostError ReopenForAttributes() {
      if (node->ownListRefuses) return kErrorAccessDenied;
      mayWriteAttributes = true;
      return 0;
    }
    HostError SetAttributes(std::uint32_t attributes) {
      if (!mayWriteAttributes) return kErrorAccessDenied;
      host.log.push_back("SetAttributesByHandle " + host.nodes_[key].path);
      node->attributes = attributes & ~0x80u;  // FILE_ATTRIBUTE_NORMAL: none
      return 0;
    }
  };
  Calls calls{*this, node, key};
  EntryDeletion deletion;
  deletion.error =
      MarkEntryForDeletion(calls, deletionForm_, entry.attributes, deletion.names).error;
  return deletion;
}

// One by one, so that every row sees each deletion where it would see DeleteEntry's.
void MemoryHost::DeleteEntries(const std::vector<HeldEntry>& entries, const EntryDone& done) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    done(i, DeleteEntry(entries[i].dir, entries[i].entry));
  }
}

HostResult MemoryHost::MoveEntry(DirId dir, const DirEntry& entry, const std::string& target) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  const std::string path = FinalPathOf(held->second.key) + "\\" + entry.name;
  Record("Move " + path + " " + target);
  HostError error = 0;
  if (!ListedFile(held->second.key, entry, error)) return HostResult{error};
  return MoveKey(path, target);
}

OpenedDirectory MemoryHost::OpenEntryDirectory(DirId dir, const DirEntry& entry) {
  OpenedDirectory opened;
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) {
    opened.error = 6;  // ERROR_INVALID_HANDLE
    return opened;
  }
  const std::string key = ChildKey(held->second.key, entry.name);
  Record("OpenEntryDirectory " + FinalPathOf(held->second.key) + "\\" + entry.name);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) {
    opened.error = Missing(key);
    return opened;
  }
  // A link opens itself here, or its target where linksOpenAsTargets: neither is what was
  // listed as a plain directory.
  const Node* reached = &it->second;
  if (linksOpenAsTargets && !reached->linkTarget.empty()) {
    const auto target = nodes_.find(reached->linkTarget);
    reached = target == nodes_.end() ? nullptr : &target->second;
  }
  if (!reached || !reached->directory || (reached->attributes & kAttrReparsePoint) ||
      reached->fileId != entry.fileId) {
    opened.error = kErrorEntryChanged;
    return opened;
  }
  const bool taken = std::any_of(heldDirs_.begin(), heldDirs_.end(),
                                 [&](const auto& item) { return item.second.key == key; });
  if (taken) {
    opened.error = kErrorSharingViolation;
    return opened;
  }
  opened.id = nextDir_++;
  heldDirs_[opened.id] = HeldDir{key, false, !Names(usedElsewhere, key)};
  opened.attributes = it->second.attributes;
  return opened;
}

HostResult MemoryHost::RemoveLinkEntry(DirId dir, const DirEntry& entry) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  const std::string key = ChildKey(held->second.key, entry.name);
  Record("RemoveLink " + FinalPathOf(held->second.key) + "\\" + entry.name);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return HostResult{Missing(key)};
  // Where links open as their targets, what is opened shows no reparse point.
  const bool link = !it->second.linkTarget.empty() || !it->second.fileLinkTarget.empty() ||
                    (it->second.attributes & kAttrReparsePoint);
  if (!link || (linksOpenAsTargets && !it->second.linkTarget.empty()) ||
      (fileLinksOpenTargets && !it->second.fileLinkTarget.empty())) {
    return HostResult{kErrorEntryChanged};
  }
  nodes_.erase(it);
  return HostResult{};
}

bool MemoryHost::HeldForRemoval(DirId dir) {
  const auto held = heldDirs_.find(dir);
  return held != heldDirs_.end() && held->second.forRemoval;
}

void MemoryHost::WatcherLetsGo() {
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = it->second.deletePending ? nodes_.erase(it) : std::next(it);
  }
  watched.clear();
}

HostResult MemoryHost::RemoveOpenDirectory(DirId dir) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  const auto node = nodes_.find(held->second.key);
  if (node == nodes_.end()) return HostResult{kErrorAccessDenied};  // a drive root
  Record("RemoveOpenDirectory " + node->second.path);
  if (!node->second.directory) return HostResult{267};  // ERROR_DIRECTORY
  if (HasChildren(held->second.key)) return HostResult{kErrorDirNotEmpty};
  if (Canonical(currentDir) == held->second.key || Names(usedElsewhere, held->second.key)) {
    return HostResult{kErrorSharingViolation};
  }
  held->second.removing = true;
  return HostResult{};
}

void MemoryHost::CloseDirectory(DirId dir) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return;
  const HeldDir closed = held->second;
  heldDirs_.erase(held);
  const auto node = nodes_.find(closed.key);
  if (closed.removing && node != nodes_.end()) {
    // Not a call of its own: a process that ends closes its handles, and the removal happens.
    log.push_back("RemoveDirectory " + node->second.path);
    if (!posixDeletion && Names(watched, closed.key)) {
      node->second.deletePending = true;  // the watcher's handle keeps its name
    } else {
      nodes_.erase(node);
    }
  }
}

}  // namespace axsetup
