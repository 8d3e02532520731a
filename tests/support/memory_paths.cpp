// The in-memory host, what a path names: full and long forms, volumes, final paths, identities.
// Modelled:
//   - a full path is normalised as Windows does (\\?\ paths are left alone, so a name that ends
//     in a dot or a blank is reached exactly through one); a directory link in any component
//     but the last leads to its target;
//   - every final path has every link resolved, with each component's stored case;
//   - short (8.3) spellings are configured; GetLongPath expands them, and so do the final path,
//     the identity and the file number of what a path names, as an open by path does;
//   - what the system cannot tell is empty: a volume (noVolume), a final path (noFinalPath), a
//     file number (noFileNumber, or fileNumbersLeft for GetFileNumber), a full path
//     (unresolved);
//   - the same path on two drives gives the same file number: only the identity tells them
//     apart.
#include <algorithm>

#include "support/memory_host.h"
#include "support/memory_shared.h"

namespace axsetup {

std::string MemoryHost::GetFullPath(const std::string& path) {
  return unresolved.count(path) ? std::string() : FullPath(path);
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
  for (const std::string& lost : noVolume) {
    const std::string lostKey = Canonical(lost);
    if (key == lostKey || key.rfind(lostKey + "\\", 0) == 0) return std::string();
  }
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

std::string MemoryHost::TargetKey(const std::string& path) {
  const std::string longPath = GetLongPath(path);
  std::string key = Canonical(longPath.empty() ? path : longPath);
  if (key.size() < 2 || key[1] != ':' || !IsLetter(key[0])) return std::string();
  for (int hops = 0; hops < 32 && key.size() > 2; ++hops) {
    const auto it = nodes_.find(key);
    if (it == nodes_.end()) return std::string();
    if (it->second.linkTarget.empty()) return key;
    key = it->second.linkTarget;
  }
  return key.size() == 2 ? key : std::string();
}

std::string MemoryHost::GetFinalPath(const std::string& path) {
  const std::string key = TargetKey(path);
  const std::string final =
      key.empty() || Names(noFinalPath, key) ? std::string() : FinalPathOf(key);
  if (afterFinalPath) afterFinalPath(path);
  return final;
}

std::string MemoryHost::GetFileIdentity(const std::string& path) {
  const std::string key = TargetKey(path);
  return key.empty() ? key : "id " + key;
}

std::string MemoryHost::GetFileNumber(const std::string& path) {
  if (fileNumbersLeft == 0) return std::string();
  if (fileNumbersLeft > 0) --fileNumbersLeft;
  const std::string key = TargetKey(path);
  return key.empty() || Names(noFileNumber, key) ? std::string() : FileNumberOf(key);
}

std::vector<std::string> MemoryHost::GetFileNumbers(const std::vector<std::string>& paths) {
  std::vector<std::string> numbers;
  for (const std::string& path : paths) numbers.push_back(GetFileNumber(path));
  return numbers;
}

}  // namespace axsetup
