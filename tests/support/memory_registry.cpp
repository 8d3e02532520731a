// The in-memory host, settings files and the registry. Modelled:
//   - profile strings come from the file's text (UTF-8, or UTF-16 after a byte-order mark),
//     names case-insensitive, values trimmed; a value longer than kMaxSettingLength reads as
//     missing;
//   - registry values are a type and raw bytes, strings in UTF-16, read as the Win32 host
//     reads them; a key exists while it or a key below it holds a value; HKLM\Software has a
//     32-bit view (the default, as for a 32-bit program) and a 64-bit one, everything else is
//     one key in every view; deleting a key takes the keys below with it, and fails (error 5)
//     in HKLM while that is refused, as for a standard user;
//   - environment references expand from the configured environment as ExpandEnvironmentStrings
//     expands them.
#include <algorithm>
#include <sstream>

#include "host/wtf8.h"
#include "support/memory_host.h"
#include "support/memory_shared.h"

namespace axsetup {
namespace {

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

}  // namespace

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
      SetRegistryData(root, keyPath, valueName, value.expandable ? kRegExpandSz : kRegSz,
                      Utf16Bytes(value.text));
      break;
  }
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
RegistryValue MemoryHost::ReadRegistryValue(std::uint32_t root, std::uint32_t view,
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
  result.expandable = data.type == kRegExpandSz;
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
  Record("DeleteRegistryTree " + std::to_string(root) + "/" + std::to_string(view) + " " + keyPath);
  const std::vector<std::string> tree = RegistryTree(root, view, keyPath);
  if (tree.empty()) return HostResult{kErrorFileNotFound};
  if (root == kLocalMachine && machineRegistryReadOnly) return HostResult{kErrorAccessDenied};
  for (const std::string& item : tree) registry.erase(item);
  return HostResult{};
}

// As ExpandEnvironmentStrings: %NAME% of a variable that is set becomes its value; a pair of
// percent signs around anything else stays as written, and so does a lone one.
std::string MemoryHost::ExpandEnvironment(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    out += text.substr(at, open - at);
    const auto set = environment.find(Lower(text.substr(open + 1, close - open - 1)));
    out += set == environment.end() ? text.substr(open, close - open + 1) : set->second;
    at = close + 1;
  }
  return out + text.substr(std::min(at, text.size()));
}

}  // namespace axsetup
