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
//   - a folder's owner and access list are configured in SDDL (accessLists), or passed on from
//     its parent as Windows passes them to a new folder; openToOthers adds Everyone with full
//     control, passed on the same way; a protected directory has SYSTEM and Administrators
//     alone; a path that names no folder has nothing to read, a volume without access lists
//     (noAccessLists) reports none.
#include <algorithm>
#include <map>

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
  return MoveKey(source, target);
}

HostResult MemoryHost::MoveKey(const std::string& source, const std::string& target) {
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
  const bool protectedAccess = access != DirectoryAccess::daInherited;
  const bool ownUser = access == DirectoryAccess::daOwnUser;
  Record((ownUser           ? "CreateOwnUserDirectory "
          : protectedAccess ? "CreateProtectedDirectory "
                            : "CreateDirectory ") +
         path);
  return MakeDirectory(path, protectedAccess, ownUser);
}

HostResult MemoryHost::MakeDirectory(const std::string& path, bool protectedAccess,
                                     bool ownUserAccess) {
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
  nodes_[key].ownUserAccess = ownUserAccess;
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
    // A name without wildcards: that entry alone, itself, as FindFirstFile shows it.
    if (pattern.find_first_of("*?") != std::string::npos) return;
    const std::string key = Canonical(pattern);
    const auto node = nodes_.find(key);
    if (node == nodes_.end() || !DirExists(ParentKey(key))) return;
    for (const DirEntry& entry : Children(ParentKey(key))) {
      if (Canonical(ParentKey(key) + "\\" + entry.name) == key) visit(entry);
    }
    return;
  }
  // The directory is not the pattern's last component: Windows keeps its trailing dots and
  // blanks, so "C:\\App \\*.*" names a directory "App " that is not "App".
  std::string key = ParentKey(Canonical(pattern));
  if (!DirExists(key)) return;
  const auto link = nodes_.find(key);
  if (link != nodes_.end() && !link->second.linkTarget.empty()) key = link->second.linkTarget;
  std::vector<DirEntry> entries(2);
  entries[0].name = ".";
  entries[1].name = "..";
  entries[0].attributes = entries[1].attributes = kAttrDirectory;
  const std::vector<DirEntry> children = Children(key);
  entries.insert(entries.end(), children.begin(), children.end());
  for (const DirEntry& entry : entries) visit(entry);
}

namespace {

// The SDDL aliases the configured lists use, as SIDs.
std::string AliasSid(const std::string& alias) {
  static const std::map<std::string, std::string> kAliases = {
      {"SY", "S-1-5-18"},     {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"}, {"AU", "S-1-5-11"},
      {"WD", "S-1-1-0"},      {"CO", "S-1-3-0"},      {"OW", "S-1-3-4"},      {"AC", "S-1-15-2-1"},
      {"PU", "S-1-5-32-547"}, {"IU", "S-1-5-4"},      {"NS", "S-1-5-20"},     {"LS", "S-1-5-19"}};
  if (alias.rfind("S-", 0) == 0) return alias;
  const auto it = kAliases.find(alias);
  if (it == kAliases.end()) MemoryHost::reportFault("unknown SDDL account " + alias);
  return it == kAliases.end() ? std::string() : it->second;
}

std::uint32_t SddlRights(const std::string& text) {
  if (text.rfind("0x", 0) == 0) return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
  static const std::map<std::string, std::uint32_t> kRights = {
      {"GA", 0x10000000}, {"GX", 0x20000000}, {"GW", 0x40000000}, {"GR", 0x80000000},
      {"SD", 0x10000},    {"RC", 0x20000},    {"WD", 0x40000},    {"WO", 0x80000},
      {"FA", 0x1F01FF},   {"FR", 0x120089},   {"FW", 0x120116},   {"FX", 0x1200A0},
      {"CC", 0x1},        {"DC", 0x2},        {"LC", 0x4},        {"SW", 0x8},
      {"RP", 0x10},       {"WP", 0x20},       {"DT", 0x40},       {"LO", 0x80},
      {"CR", 0x100}};
  std::uint32_t mask = 0;
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    const auto it = kRights.find(text.substr(at, 2));
    if (it == kRights.end()) MemoryHost::reportFault("unknown SDDL right in " + text);
    if (it != kRights.end()) mask |= it->second;
  }
  return mask;
}

std::uint32_t SddlFlags(const std::string& text) {
  static const std::map<std::string, std::uint32_t> kFlags = {
      {"OI", 0x1}, {"CI", 0x2}, {"NP", 0x4}, {"IO", 0x8}, {"ID", 0x10}};
  std::uint32_t flags = 0;
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    const auto it = kFlags.find(text.substr(at, 2));
    if (it == kFlags.end()) MemoryHost::reportFault("unknown SDDL flag in " + text);
    if (it != kFlags.end()) flags |= it->second;
  }
  return flags;
}

// An owner and a list in SDDL; the group, the list's own flags and any SACL are left out.
FolderAccess ParseSddl(const std::string& sddl) {
  FolderAccess access;
  access.known = true;
  const std::size_t owner = sddl.find("O:");
  if (owner != std::string::npos) {
    const std::size_t end = sddl.find_first_of(":", owner + 2);
    std::string sid = sddl.substr(
        owner + 2, end == std::string::npos ? std::string::npos : end - 1 - (owner + 2));
    access.owner = AliasSid(sid);
  }
  const std::size_t list = sddl.find("D:");
  if (list == std::string::npos || sddl.compare(list, 6, "D:NO_A") == 0) return access;
  access.hasList = true;
  for (std::size_t open = sddl.find('(', list); open != std::string::npos;
       open = sddl.find('(', open + 1)) {
    const std::size_t close = sddl.find(')', open);
    const std::size_t sacl = sddl.find("S:", list);
    if (sacl != std::string::npos && open > sacl) break;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = open + 1; i <= close; ++i) {
      if (i == close || sddl[i] == ';') {
        fields.push_back(field);
        field.clear();
      } else {
        field += sddl[i];
      }
    }
    if (fields.size() != 6) MemoryHost::reportFault("not an SDDL entry: " + sddl.substr(open));
    if (fields.size() != 6) break;
    AccessEntry entry;
    entry.kind = fields[0] == "A"   ? AccessEntry::Kind::akAllowed
                 : fields[0] == "D" ? AccessEntry::Kind::akDenied
                                    : AccessEntry::Kind::akOther;
    entry.flags = SddlFlags(fields[1]);
    entry.mask = SddlRights(fields[2]);
    entry.sid = AliasSid(fields[5]);
    access.entries.push_back(entry);
  }
  return access;
}

// Generic rights as a file's: all, read, write, execute.
std::uint32_t MapGeneric(std::uint32_t mask) {
  std::uint32_t mapped = mask & 0x0FFFFFFF;
  if (mask & 0x10000000) mapped |= 0x1F01FF;
  if (mask & 0x20000000) mapped |= 0x1200A0;
  if (mask & 0x40000000) mapped |= 0x120116;
  if (mask & 0x80000000) mapped |= 0x120089;
  return mapped;
}

}  // namespace

// What a new folder takes of its parent's list, as Windows passes it on: an entry for folders
// (CI) applies to it, with generic rights and CREATOR OWNER made specific, and is kept
// inherit-only for what it will hold unless it stops there (NP); one for files only (OI)
// passes on inherit-only.
FolderAccess MemoryHost::AccessOf(const std::string& key, int depth) {
  for (const auto& [path, sddl] : accessLists) {
    if (Canonical(path) == key) return ParseSddl(sddl);
  }
  const auto node = nodes_.find(key);
  const std::string owner =
      node != nodes_.end() && !node->second.owner.empty() ? node->second.owner : userSid;
  FolderAccess access;
  access.known = true;
  access.hasList = true;
  access.owner = owner;
  const bool protectedList = node != nodes_.end() && node->second.protectedAccess;
  const std::uint32_t everything = 0x1 | 0x2;  // OI | CI
  const bool open = std::any_of(openToOthers.begin(), openToOthers.end(),
                                [&](const std::string& o) { return Canonical(o) == key; });
  const std::string parent = ParentKey(key);
  if (node != nodes_.end() && !node->second.directory) {
    // A file takes what its folder passes on to files, and passes nothing on.
    for (const AccessEntry& entry : AccessOf(parent, depth + 1).entries) {
      if (!(entry.flags & 0x1)) continue;
      AccessEntry applied = entry;
      applied.flags = 0x10;
      applied.mask = MapGeneric(entry.mask);
      if (entry.sid == "S-1-3-0") applied.sid = owner;
      access.entries.push_back(applied);
    }
    return access;
  }
  if (protectedList) {
    access.owner = "S-1-5-32-544";
    access.entries = {{AccessEntry::Kind::akAllowed, everything, 0x1F01FF, "S-1-5-18"},
                      {AccessEntry::Kind::akAllowed, everything, 0x1F01FF, "S-1-5-32-544"}};
    if (node->second.ownUserAccess) {
      access.owner = owner;  // its maker's, who is let in too
      access.entries.push_back({AccessEntry::Kind::akAllowed, everything, 0x1F01FF, userSid});
    }
  } else if (parent.empty() || depth > 64) {
    access.entries = {{AccessEntry::Kind::akAllowed, everything, 0x1F01FF, "S-1-5-18"},
                      {AccessEntry::Kind::akAllowed, everything, 0x1F01FF, owner}};
  } else {
    const FolderAccess above = AccessOf(parent, depth + 1);
    for (const AccessEntry& entry : above.entries) {
      if (entry.flags & 0x2) {
        AccessEntry applied = entry;
        applied.flags = 0x10 | ((entry.flags & 0x4) ? 0 : (entry.flags & 0x3));
        applied.mask = MapGeneric(entry.mask);
        const bool creator = entry.sid == "S-1-3-0";
        if (creator) applied.sid = owner;
        const bool split = creator || applied.mask != entry.mask;
        if (split && !(entry.flags & 0x4)) {
          AccessEntry passed = entry;
          passed.flags = (entry.flags & 0x3) | 0x8 | 0x10;
          applied.flags = 0x10;
          access.entries.push_back(applied);
          access.entries.push_back(passed);
        } else {
          access.entries.push_back(applied);
        }
      } else if ((entry.flags & 0x1) && !(entry.flags & 0x4)) {
        AccessEntry passed = entry;
        passed.flags = 0x1 | 0x8 | 0x10;
        access.entries.push_back(passed);
      }
    }
  }
  if (open)
    access.entries.push_back({AccessEntry::Kind::akAllowed, everything, 0x1F01FF, "S-1-1-0"});
  return access;
}

FolderAccess MemoryHost::GetFolderAccess(const std::string& path) {
  const std::string key = Canonical(path);
  if (key.size() < 2 || key[1] != ':' || (!DirExists(key) && !nodes_.count(key)))
    return FolderAccess{};
  for (const std::string& volume : noAccessLists) {
    if (Lower(GetVolumePath(path)) == Lower(volume)) {
      FolderAccess none;
      none.known = true;
      return none;
    }
  }
  return AccessOf(key, 0);
}

}  // namespace axsetup
