// The in-memory host: its file system's paths and nodes, the set-up helpers, and the faults it
// reports. Each concern's operations are in the file of that concern (memory_*.cpp), cut as the
// Win32 host is (see host/host.h).
#include "support/memory_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/memory_shared.h"

namespace axsetup {

HostError MemoryHost::Missing(const std::string& key) const {
  return DirExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound;
}

bool MemoryHost::Names(const std::set<std::string>& paths, const std::string& key) const {
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return Canonical(path) == key; });
}

std::string MemoryHost::FullPath(const std::string& given) const {
  if (given.empty()) return std::string();  // as Windows: nothing to resolve
  // Windows leaves a \\?\ path exactly as it is.
  if (given.rfind("\\\\?\\", 0) == 0) return given;
  std::string path = given;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string root;
  std::string rest;
  if (path.rfind("\\\\.\\", 0) == 0) {
    // A device path's root is \\.\ alone: ".." may climb over the device's name.
    root = "\\\\.";
    rest = path.substr(3);
  } else if (path.rfind("\\\\", 0) == 0) {
    // \\server\share stays the root.
    const auto server = path.find('\\', 2);
    const auto share =
        server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
    root = path.substr(0, share);
    rest = share == std::string::npos ? std::string() : path.substr(share);
  } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    root = path.substr(0, 2);
    rest = path.substr(2);
    if (rest.empty() || rest[0] != '\\') {
      const bool sameDrive = Lower(currentDir.substr(0, 2)) == Lower(root);
      rest = (sameDrive ? currentDir.substr(2) : std::string()) + "\\" + rest;
    }
  } else if (!path.empty() && path[0] == '\\') {
    root = currentDir.substr(0, 2);
    rest = path;
  } else {
    root = currentDir.substr(0, 2);
    rest = currentDir.substr(2) + "\\" + path;
  }
  std::vector<std::string> parts;
  std::string piece;
  std::istringstream stream(rest);
  while (std::getline(stream, piece, '\\')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // A name before a separator loses one dot that ends it ("App.\\x" is "App\\x"); Windows
    // and Wine part on names that end in more than one.
    const bool beforeSeparator = !stream.eof();
    if (beforeSeparator && piece.size() >= 2 && piece.back() == '.' &&
        piece[piece.size() - 2] != '.') {
      piece.pop_back();
    }
    parts.push_back(piece);
  }
  bool endsInSeparator = path.back() == '\\';
  // Windows drops the trailing dots and blanks of the whole text, which can only be in the
  // last component: one made of them alone goes, and its separator stays ("App \\ " is
  // "App \\", never "App ").
  if (!endsInSeparator && !parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) {
      parts.pop_back();
      endsInSeparator = true;
    }
  }
  std::string full = root;
  for (const std::string& part : parts) full += "\\" + part;
  if (parts.empty() || endsInSeparator) full += "\\";
  return full;
}

std::string MemoryHost::ChildKey(const std::string& dirKey, const std::string& name) const {
  return dirKey + "\\" +
         (caseSensitive.empty() || !caseSensitive.count(dirKey) ? Lower(name) : name);
}

std::string MemoryHost::Canonical(const std::string& path) const {
  std::string full = FullPath(path);
  if (full.rfind("\\\\?\\", 0) == 0 && full.size() >= 6 && full[5] == ':') full = full.substr(4);
  while (!full.empty() && full.back() == '\\') full.pop_back();
  std::string key = Lower(full);
  // In a case-sensitive directory the last component keeps its case.
  const auto sep = key.rfind('\\');
  if (!caseSensitive.empty() && sep != std::string::npos &&
      caseSensitive.count(key.substr(0, sep))) {
    key = key.substr(0, sep) + full.substr(sep);
  }
  // Every piece but the last goes through a directory link to its target; the last names
  // the entry itself, so that the link, not its target, is what gets removed.
  for (int hops = 0; hops < 32; ++hops) {
    bool followed = false;
    for (auto sep = key.find('\\'); sep != std::string::npos; sep = key.find('\\', sep + 1)) {
      const auto it = nodes_.find(key.substr(0, sep));
      if (it != nodes_.end() && !it->second.linkTarget.empty()) {
        key = it->second.linkTarget + key.substr(sep);
        followed = true;
        break;
      }
    }
    if (!followed) break;
  }
  return key;
}

std::string MemoryHost::ParentKey(const std::string& key) const {
  const auto sep = key.rfind('\\');
  return sep == std::string::npos ? std::string() : key.substr(0, sep);
}

bool MemoryHost::DirExists(const std::string& key) const {
  if (key.size() <= 2) return true;  // a drive root always exists
  const auto it = nodes_.find(key);
  return it != nodes_.end() && it->second.directory;
}

bool MemoryHost::HasChildren(const std::string& key) const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [&](const auto& item) { return ParentKey(item.first) == key; });
}

void MemoryHost::AddDir(const std::string& path) { AddDirKey(Canonical(path), path); }

void MemoryHost::AddDirKey(const std::string& key, const std::string& shown) {
  if (key.size() <= 2 || nodes_.count(key)) return;  // a drive root always exists
  const auto sep = shown.rfind('\\');
  AddDirKey(ParentKey(key), sep == std::string::npos ? ParentKey(key) : shown.substr(0, sep));
  Node node;
  node.path = shown;
  node.directory = true;
  node.attributes = kAttrDirectory;
  node.created = SystemTimeNow();
  node.fileId = nextFileId_++;
  nodes_[key] = node;
}

void MemoryHost::AddFile(const std::string& path, const std::string& content,
                         std::uint32_t attributes) {
  const std::string key = Canonical(path);
  const auto sep = path.rfind('\\');
  AddDirKey(ParentKey(key), sep == std::string::npos ? ParentKey(key) : path.substr(0, sep));
  Node node;
  node.path = path;
  node.attributes = attributes;
  node.content = content;
  node.created = SystemTimeNow();
  node.owner = userSid;
  node.fileId = nextFileId_++;
  nodes_[key] = node;
}

void MemoryHost::AddFileLink(const std::string& path, const std::string& target) {
  AddFile(path, "", kAttrArchive | kAttrReparsePoint);
  Node& node = *Find(path);
  node.fileLinkTarget = target;
  node.reparseTag = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
}

void MemoryHost::AddReparsePoint(const std::string& path, std::uint32_t tag, bool directory,
                                 const std::string& target) {
  if (directory) {
    AddDir(path);
  } else {
    AddFile(path);
  }
  Node& node = *Find(path);
  node.attributes |= kAttrReparsePoint;
  node.reparseTag = tag;
  node.reparseTarget = target;
}

void MemoryHost::AddLink(const std::string& path, const std::string& target) {
  AddDir(path);
  Node& node = nodes_[Canonical(path)];
  node.attributes = kAttrDirectory | kAttrReparsePoint;
  node.linkTarget = Canonical(target);
  node.reparseTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT, which junctions carry
  node.reparseTarget = "\\??\\" + target;
}

bool MemoryHost::Exists(const std::string& path) const { return Find(path) != nullptr; }

const MemoryHost::Node* MemoryHost::Find(const std::string& path) const {
  const auto it = nodes_.find(Canonical(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

MemoryHost::Node* MemoryHost::Find(const std::string& path) {
  const auto it = nodes_.find(Canonical(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

bool MemoryHost::HeldKey(const std::string& key) const {
  const auto it = nodes_.find(key);
  if (it != nodes_.end() && it->second.inUse) return true;
  if (key == Canonical(modulePath)) return true;  // the running program's own file
  return std::any_of(running_.begin(), running_.end(), [&](const Running& program) {
    return std::find(program.holds.begin(), program.holds.end(), key) != program.holds.end();
  });
}

void MemoryHost::Record(const std::string& call) {
  log.push_back(call);
  if (beforeCall) beforeCall(call);
}

void MemoryHost::Elapse(unsigned ms) {
  clockMs += ms;
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->endsAt > clockMs) {
      ++it;
      continue;
    }
    log.push_back("End " + it->commandLine);
    it = running_.erase(it);
  }
  WindowTick();
}

HostResult MemoryHost::Rename(const std::string& from, const std::string& to) {
  Record("Rename " + from + " " + to);
  const std::string fromKey = Canonical(from);
  const std::string toKey = Canonical(to);
  if (!nodes_.count(fromKey)) return HostResult{kErrorFileNotFound};
  const std::string current = Canonical(currentDir);
  const auto inside = [&](const std::string& key) {
    return key == fromKey || key.rfind(fromKey + "\\", 0) == 0;
  };
  const bool usedBelow =
      std::any_of(usedElsewhere.begin(), usedElsewhere.end(),
                  [&](const std::string& dir) { return inside(Canonical(dir)); });
  if (HeldBelow(fromKey) || HeldKey(fromKey) || inside(current) || usedBelow) {
    return HostResult{kErrorSharingViolation};
  }
  if (nodes_.count(toKey)) return HostResult{183};  // ERROR_ALREADY_EXISTS
  if (!DirExists(ParentKey(toKey))) return HostResult{kErrorPathNotFound};
  std::map<std::string, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == fromKey || it->first.rfind(fromKey + "\\", 0) == 0) {
      moved[toKey + it->first.substr(fromKey.size())] = it->second;
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  moved[toKey].path = to;
  nodes_.insert(moved.begin(), moved.end());
  return HostResult{};
}

void (*MemoryHost::reportFault)(const std::string& what) = [](const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
};

}  // namespace axsetup
