// The in-memory host.
#include "support/memory_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/wtf8.h"

namespace axsetup {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

constexpr std::uint32_t kLocalMachine = 0x80000002u;

std::string WithoutLeadingBackslash(const std::string& keyPath) {
  return !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A profile file's text: UTF-16 after its byte-order mark, else taken as it stands.
std::string ProfileText(const std::string& content) {
  if (content.rfind("\xFF\xFE", 0) != 0) return content;
  std::vector<char16_t> units;
  for (std::size_t i = 2; i + 1 < content.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(content[i]) |
                                          static_cast<unsigned char>(content[i + 1]) << 8));
  }
  return FromUtf16(units.data(), units.size());
}

// A text as the registry holds a string: UTF-16LE with its terminating zero.
std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (const char16_t unit : ToUtf16<char16_t>(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The program a command line starts, then every path it names in quotes after it.
std::vector<std::string> CommandLinePaths(const std::string& line) {
  std::vector<std::string> paths;
  std::size_t next = 0;
  if (!line.empty() && line[0] != '"') {
    next = std::min(line.find(' '), line.size());
    paths.push_back(line.substr(0, next));
  }
  for (;;) {
    const auto open = line.find('"', next);
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) break;
    paths.push_back(line.substr(open + 1, close - open - 1));
    next = close + 1;
  }
  return paths;
}

// The same path on every drive gives the same number, as two volumes may: only the identity
// tells them apart.
std::string FileNumberOf(const std::string& key) { return "n " + key.substr(2); }

}  // namespace

std::string MemoryHost::GetFullPath(const std::string& path) { return FullPath(path); }

HostResult MemoryHost::DeleteAtRestart(const std::string& path) {
  log.push_back("DeleteAtRestart " + path);
  if (restartDeletionsRefused) return HostResult{kErrorAccessDenied};
  deletionsAtRestart.push_back(path);
  return HostResult{};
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
    parts.push_back(piece);
  }
  const bool endsInSeparator = path.back() == '\\';
  // Windows drops trailing dots and blanks from the last component.
  if (!endsInSeparator && !parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) parts.pop_back();
  }
  std::string full = root;
  for (const std::string& part : parts) full += "\\" + part;
  if (parts.empty() || endsInSeparator) full += "\\";
  return full;
}

std::string MemoryHost::Canonical(const std::string& path) const {
  std::string key = Lower(FullPath(path));
  if (key.rfind("\\\\?\\", 0) == 0 && key.size() >= 6 && key[5] == ':') key = key.substr(4);
  while (!key.empty() && key.back() == '\\') key.pop_back();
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
  nodes_[key] = node;
}

void MemoryHost::AddLink(const std::string& path, const std::string& target) {
  AddDir(path);
  Node& node = nodes_[Canonical(path)];
  node.attributes = kAttrDirectory | kAttrReparsePoint;
  node.linkTarget = Canonical(target);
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

std::string MemoryHost::RegistryKey(std::uint32_t root, const std::string& keyPath,
                                    const std::string& valueName) {
  return RegistryKey(root, kRegistryDefaultView, keyPath, valueName);
}

std::string MemoryHost::RegistryKey(std::uint32_t root, std::uint32_t view,
                                    const std::string& keyPath, const std::string& valueName) {
  const std::string key = Lower(WithoutLeadingBackslash(keyPath));
  // Only HKLM\Software has a 64-bit view of its own.
  const bool own64 = root == kLocalMachine && view == kRegistry64BitView &&
                     (key == "software" || key.rfind("software\\", 0) == 0);
  return std::to_string(root) + (own64 ? "/64" : "") + "|" + key + "|" + Lower(valueName);
}

void MemoryHost::SetRegistryData(std::uint32_t root, const std::string& keyPath,
                                 const std::string& valueName, std::uint32_t type,
                                 std::string bytes) {
  SetRegistryData(root, kRegistryDefaultView, keyPath, valueName, type, std::move(bytes));
}

void MemoryHost::SetRegistryData(std::uint32_t root, std::uint32_t view, const std::string& keyPath,
                                 const std::string& valueName, std::uint32_t type,
                                 std::string bytes) {
  registry[RegistryKey(root, view, keyPath, valueName)] =
      RegistryData{type, std::move(bytes), WithoutLeadingBackslash(keyPath)};
}

void MemoryHost::SetRegistryText(std::uint32_t root, std::uint32_t view, const std::string& keyPath,
                                 const std::string& valueName, const std::string& text) {
  SetRegistryData(root, view, keyPath, valueName, kRegSz, Utf16Bytes(text));
}

std::vector<std::string> MemoryHost::RegistryTree(std::uint32_t root, std::uint32_t view,
                                                  const std::string& keyPath) const {
  // The key's own entries start with its prefix and a separator before the value name, the
  // keys below with the prefix and a backslash.
  const std::string own = RegistryKey(root, view, keyPath, "");
  const std::string below = own.substr(0, own.size() - 1) + "\\";
  std::vector<std::string> found;
  for (const auto& item : registry) {
    if (item.first.rfind(own, 0) == 0 || item.first.rfind(below, 0) == 0) {
      found.push_back(item.first);
    }
  }
  return found;
}

bool MemoryHost::RegistryKeyExists(std::uint32_t root, std::uint32_t view,
                                   const std::string& keyPath) const {
  return !RegistryTree(root, view, keyPath).empty();
}

void MemoryHost::SetRegistry(std::uint32_t root, const std::string& keyPath,
                             const std::string& valueName, const RegistryValue& value) {
  switch (value.kind) {
    case RegistryValueKind::rvMissing:
      registry.erase(RegistryKey(root, keyPath, valueName));
      break;
    case RegistryValueKind::rvNotText:
      SetRegistryData(root, keyPath, valueName, kRegDword, std::string(4, '\0'));
      break;
    case RegistryValueKind::rvText:
      SetRegistryData(root, keyPath, valueName, kRegSz, Utf16Bytes(value.text));
      break;
  }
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
}

bool MemoryHost::HeldKey(const std::string& key) const {
  const auto it = nodes_.find(key);
  if (it != nodes_.end() && it->second.inUse) return true;
  if (key == Canonical(modulePath)) return true;  // the running program's own file
  return std::any_of(running_.begin(), running_.end(), [&](const Running& program) {
    return std::find(program.holds.begin(), program.holds.end(), key) != program.holds.end();
  });
}

void (*MemoryHost::reportFault)(const std::string& what) = [](const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
};

int MemoryHost::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  boxes.push_back(Box{text, caption, style});
  if (afterBox) afterBox(text);
  if (failOnBox) reportFault("a box in a silent run: [" + caption + "] " + text);
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (style & 0xF) == 0x4 ? 7 : 1;  // IDNO for a question, IDOK otherwise
}

StartResult MemoryHost::StartProgram(const std::string& line, int showState, unsigned waitMs) {
  const std::vector<std::string> paths = CommandLinePaths(line);
  const Node* program = paths.empty() ? nullptr : Find(paths[0]);
  if (!startSucceeds) return StartResult{kErrorAccessDenied, false, 0};
  if (!program || program->directory) return StartResult{kErrorFileNotFound, false, 0};
  started.push_back(Started{line, showState, waitMs});
  log.push_back("Start " + line);
  const std::string programKey = Canonical(paths[0]);
  unsigned runs = 0;
  std::uint32_t exitCode = 0;
  for (const auto& [path, ms] : runTimes) {
    if (Canonical(path) == programKey) runs = ms;
  }
  for (const auto& [path, code] : exitCodes) {
    if (Canonical(path) == programKey) exitCode = code;
  }
  StartResult result;
  if (runs > 0) {
    Running process{line, {}, clockMs + runs};
    for (const std::string& path : paths) process.holds.push_back(Canonical(path));
    running_.push_back(process);
    if (waitMs > 0) Elapse(std::min(waitMs, runs));
  }
  if (waitMs > 0 && (runs == 0 || waitMs >= runs)) {
    result.ended = true;
    result.exitCode = exitCode;
  }
  return result;
}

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

std::string MemoryHost::GetVolumePath(const std::string& path) {
  const std::string full = FullPath(path);
  const std::size_t start = full.rfind("\\\\?\\", 0) == 0 || full.rfind("\\\\.\\", 0) == 0 ? 4 : 0;
  if (full.size() < start + 2 || !IsLetter(full[start]) || full[start + 1] != ':') {
    return std::string();  // UNC and other device paths: not modelled
  }
  const Node* node = Find(path);
  // Wine reports none for a link to a drive root (and the drive for one to a folder); what
  // tells a link is its attribute.
  if (node && !node->linkTarget.empty()) return std::string();
  const std::string key = Canonical(path);
  std::string deepest;
  for (const std::string& mount : mountPoints) {
    const std::string mountKey = Canonical(mount);
    if ((key == mountKey || key.rfind(mountKey + "\\", 0) == 0) &&
        mountKey.size() > deepest.size()) {
      deepest = mountKey;
    }
  }
  if (!deepest.empty()) return deepest + "\\";
  return full.substr(0, start + 2) + "\\";
}

void MemoryHost::SetFileAttributes(const std::string& path, std::uint32_t attributes) {
  log.push_back("SetAttributes " + path);
  Node* node = Find(path);
  if (node) node->attributes = attributes | (node->directory ? kAttrDirectory : 0);
}

HostResult MemoryHost::CopyFile(const std::string& source, const std::string& target,
                                bool failIfExists) {
  log.push_back("Copy " + source + " " + target);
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

HostResult MemoryHost::DeleteFile(const std::string& path) {
  log.push_back("Delete " + path);
  const auto it = nodes_.find(Canonical(path));
  if (it == nodes_.end()) return HostResult{kErrorFileNotFound};
  if (it->second.inUse) return HostResult{kErrorSharingViolation};
  if (it->second.directory || it->second.running || HeldKey(it->first) ||
      (it->second.attributes & kAttrReadOnly)) {
    return HostResult{kErrorAccessDenied};
  }
  nodes_.erase(it);
  return HostResult{};
}

HostResult MemoryHost::CreateDirectory(const std::string& path) {
  log.push_back("CreateDirectory " + path);
  return MakeDirectory(path, false);
}

HostResult MemoryHost::CreateProtectedDirectory(const std::string& path) {
  log.push_back("CreateProtectedDirectory " + path);
  return MakeDirectory(path, true);
}

HostResult MemoryHost::MakeDirectory(const std::string& path, bool protectedAccess) {
  const std::string key = Canonical(path);
  if (key.size() <= 2 || nodes_.count(key)) return HostResult{kErrorAlreadyExists};
  const std::string parent = ParentKey(key);
  if (!DirExists(parent)) return HostResult{kErrorPathNotFound};
  AddDir(path);
  nodes_[key].protectedAccess = protectedAccess;
  if (afterCreateDirectory) afterCreateDirectory(path);
  return HostResult{};
}

HostResult MemoryHost::MoveFile(const std::string& source, const std::string& target) {
  log.push_back("Move " + source + " " + target);
  const std::string from = Canonical(source);
  const std::string to = Canonical(target);
  const auto it = nodes_.find(from);
  if (it == nodes_.end()) return HostResult{kErrorFileNotFound};
  if (it->second.directory) return HostResult{kErrorAccessDenied};  // not modelled
  if (it->second.inUse) return HostResult{kErrorSharingViolation};
  if (from == Canonical(modulePath)) return HostResult{kErrorAccessDenied};  // not modelled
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

HostResult MemoryHost::RemoveDirectory(const std::string& path) {
  log.push_back("RemoveDirectory " + path);
  const std::string key = Canonical(path);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return HostResult{kErrorFileNotFound};
  if (!it->second.directory) return HostResult{267};  // ERROR_DIRECTORY
  if (HasChildren(key)) return HostResult{kErrorDirNotEmpty};
  if (Canonical(currentDir) == key || HeldBelow(key)) return HostResult{kErrorSharingViolation};
  nodes_.erase(it);
  return HostResult{};
}

bool MemoryHost::SetCurrentDirectory(const std::string& path) {
  log.push_back("SetCurrentDirectory " + path);
  const std::string key = Canonical(path);
  if (!DirExists(key)) return false;
  currentDir = GetFullPath(path);
  if (currentDir.size() > 3 && currentDir.back() == '\\') currentDir.pop_back();
  return true;
}

void MemoryHost::ListDirectory(const std::string& pattern,
                               const std::function<void(const DirEntry&)>& visit) {
  log.push_back("List " + pattern);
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
  for (const auto& item : nodes_) {
    if (ParentKey(item.first) != key) continue;
    const std::string& shown = item.second.path;
    const auto sep = shown.rfind('\\');
    entries.push_back({sep == std::string::npos ? shown : shown.substr(sep + 1),
                       item.second.attributes, item.second.content.size(), item.second.created});
  }
  for (const DirEntry& entry : entries) visit(entry);
}

std::string MemoryHost::GetProfileString(const std::string& path, const std::string& section,
                                         const std::string& key) {
  ++profileReads;
  const Node* node = Find(path);
  if (!node || node->directory) return std::string();
  std::istringstream lines(ProfileText(node->content));
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '[') {
      const auto close = trimmed.find(']');
      inSection = Lower(Trim(trimmed.substr(1, close - 1))) == Lower(section);
      continue;
    }
    const auto eq = trimmed.find('=');
    if (!inSection || eq == std::string::npos) continue;
    if (Lower(Trim(trimmed.substr(0, eq))) != Lower(key)) continue;
    std::string value = Trim(trimmed.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    // Read whole; one too long for any room counts as missing.
    return ToUtf16<char16_t>(value).size() - 1 > kMaxSettingLength ? std::string() : value;
  }
  return std::string();
}

// Read as the Win32 host reads what the registry gives it.
RegistryValue MemoryHost::ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                            const std::string& valueName) {
  return ReadRegistryValueInView(root, kRegistryDefaultView, keyPath, valueName);
}

RegistryValue MemoryHost::ReadRegistryValueInView(std::uint32_t root, std::uint32_t view,
                                                  const std::string& keyPath,
                                                  const std::string& valueName) {
  RegistryValue result;
  const auto it = registry.find(RegistryKey(root, view, keyPath, valueName));
  if (it == registry.end()) return result;
  const RegistryData& data = it->second;
  result.kind = RegistryValueKind::rvText;
  if (data.bytes.empty()) return result;
  if (data.type != kRegSz && data.type != kRegExpandSz) {
    result.kind = RegistryValueKind::rvNotText;
    return result;
  }
  // An odd last byte is the low half of a unit whose high half is zero.
  std::vector<char16_t> units((data.bytes.size() + 1) / 2, u'\0');
  for (std::size_t i = 0; i < data.bytes.size(); ++i) {
    units[i / 2] |= static_cast<char16_t>(static_cast<unsigned char>(data.bytes[i]) << (i % 2 * 8));
  }
  const auto end = std::find(units.begin(), units.end(), u'\0');  // cut at the first zero
  result.text = FromUtf16(units.data(), static_cast<std::size_t>(end - units.begin()));
  return result;
}

std::vector<std::string> MemoryHost::ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                                      const std::string& keyPath) {
  const std::string parent = WithoutLeadingBackslash(keyPath);
  std::vector<std::string> names;
  for (const std::string& item : RegistryTree(root, view, parent)) {
    const std::string& shown = registry.at(item).keyPath;
    if (shown.size() <= parent.size()) continue;  // a value of the key itself
    std::string name = shown.substr(parent.size() + 1);
    name = name.substr(0, name.find('\\'));
    const bool listed = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return Lower(n) == Lower(name); });
    if (!listed) names.push_back(name);
  }
  return names;
}

HostResult MemoryHost::DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                          const std::string& keyPath) {
  log.push_back("DeleteRegistryTree " + std::to_string(root) + "/" + std::to_string(view) + " " +
                keyPath);
  const std::vector<std::string> tree = RegistryTree(root, view, keyPath);
  if (tree.empty()) return HostResult{kErrorFileNotFound};
  if (root == kLocalMachine && machineRegistryReadOnly) return HostResult{kErrorAccessDenied};
  for (const std::string& item : tree) registry.erase(item);
  return HostResult{};
}

std::string MemoryHost::GetLongPath(const std::string& path) {
  std::string full = FullPath(path);
  // Each spelling stands for a whole path: the longest one that leads the path wins.
  const std::string lower = Lower(full);
  std::size_t longest = 0;
  std::string replaced = full;
  for (const auto& [shortPath, longPath] : shortNames) {
    const std::string prefix = Lower(FullPath(shortPath));
    if (prefix.size() > longest && (lower == prefix || lower.rfind(prefix + "\\", 0) == 0)) {
      longest = prefix.size();
      replaced = longPath + full.substr(prefix.size());
    }
  }
  return Exists(replaced) ? replaced : std::string();
}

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
                       item.second.attributes, item.second.content.size(), item.second.created});
  }
  return entries;
}

OpenedDirectory MemoryHost::OpenDirectory(const std::string& path) {
  log.push_back("OpenDirectory " + path);
  OpenedDirectory opened;
  const std::string key = Canonical(path);
  if (key.size() < 2 || key[1] != ':' || !IsLetter(key[0])) {
    opened.error = kErrorPathNotFound;  // UNC and other device paths: not modelled
    return opened;
  }
  for (const auto& [refused, error] : openErrors) {
    if (Canonical(refused) == key) {
      opened.error = error;
      return opened;
    }
  }
  const auto it = nodes_.find(key);
  if (key.size() > 2 && it == nodes_.end()) {
    opened.error = DirExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound;
    return opened;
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
  heldDirs_[opened.id] = HeldDir{key};
  opened.attributes = it == nodes_.end() ? kAttrDirectory : it->second.attributes;
  opened.finalPath = FinalPathOf(key);
  opened.identity = "id " + key;
  opened.fileNumber = FileNumberOf(key);
  return opened;
}

void MemoryHost::ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return;
  const std::string key = held->second.key;
  log.push_back("ListOpenDirectory " + FinalPathOf(key));
  const auto node = nodes_.find(key);
  // A link opened itself has no entries to list.
  if (node != nodes_.end() && (!node->second.directory || !node->second.linkTarget.empty())) return;
  for (const DirEntry& entry : Children(key)) visit(entry);
}

HostResult MemoryHost::RemoveOpenDirectory(DirId dir) {
  const auto held = heldDirs_.find(dir);
  if (held == heldDirs_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  const auto node = nodes_.find(held->second.key);
  if (node == nodes_.end()) return HostResult{kErrorAccessDenied};  // a drive root
  log.push_back("RemoveOpenDirectory " + node->second.path);
  if (!node->second.directory) return HostResult{267};  // ERROR_DIRECTORY
  if (HasChildren(held->second.key)) return HostResult{kErrorDirNotEmpty};
  if (Canonical(currentDir) == held->second.key) return HostResult{kErrorSharingViolation};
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
    log.push_back("RemoveDirectory " + node->second.path);
    nodes_.erase(node);
  }
}

std::string MemoryHost::GetFinalPath(const std::string& path) {
  std::string key = Canonical(path);
  if (key.size() < 2 || key[1] != ':' || !IsLetter(key[0])) return std::string();
  for (int hops = 0; hops < 32 && key.size() > 2; ++hops) {
    const auto it = nodes_.find(key);
    if (it == nodes_.end()) return std::string();
    if (it->second.linkTarget.empty()) return FinalPathOf(key);
    key = it->second.linkTarget;
  }
  return key.size() == 2 ? FinalPathOf(key) : std::string();
}

std::string MemoryHost::GetFileIdentity(const std::string& path) {
  const std::string final = GetFinalPath(path);
  return final.empty() ? final : "id " + Canonical(final);
}

std::string MemoryHost::GetFileNumber(const std::string& path) {
  const std::string final = GetFinalPath(path);
  return final.empty() ? final : FileNumberOf(Canonical(final));
}

std::vector<std::string> MemoryHost::GetSystemFolders() {
  std::vector<std::string> folders = {windowsDir, systemDir, tempPath};
  // Every value of the current user's shell-folder key.
  const std::string keyPath =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::string prefix = RegistryKey(0x80000001u, keyPath, "");
  for (const auto& item : registry) {
    if (item.first.rfind(prefix, 0) != 0) continue;
    const RegistryValue value =
        ReadRegistryValue(0x80000001u, keyPath, item.first.substr(prefix.size()));
    if (value.kind == RegistryValueKind::rvText) folders.push_back(value.text);
  }
  folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
  return folders;
}

HostResult MemoryHost::Rename(const std::string& from, const std::string& to) {
  log.push_back("Rename " + from + " " + to);
  const std::string fromKey = Canonical(from);
  const std::string toKey = Canonical(to);
  if (!nodes_.count(fromKey)) return HostResult{kErrorFileNotFound};
  const std::string current = Canonical(currentDir);
  if (HeldBelow(fromKey) || HeldKey(fromKey) || current == fromKey ||
      current.rfind(fromKey + "\\", 0) == 0) {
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

}  // namespace axsetup
