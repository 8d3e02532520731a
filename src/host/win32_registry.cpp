// The host on Win32, settings files and the registry.
// Layering: the Win32 side of host/registry.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   a key that allows reading only         refuses an open that asks for more: reads ask KEY_READ
//   HKLM\Software on 64-bit Windows        two views; every open and deletion names its view
//   GetPrivateProfileStringW               reads an ANSI file, and UTF-16 after its byte-order
//                                          mark; cuts a value to the room given
#include "host/win32_support.h"

namespace axsetup {
namespace {

// A key name has at most 255 characters.
constexpr DWORD kMaxKeyName = 255;

HKEY RootKey(std::uint32_t root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root)); }

// Deletes the keys below first. Every open and deletion names the view, so that no key below
// is reached through the other one.
LSTATUS DeleteKeyTree(HKEY parent, const WideText& name, REGSAM view) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(parent, name.data(), 0,
                                 KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | view, &opened);
  if (status != ERROR_SUCCESS) return status;
  {
    UniqueRegKey key(opened);
    for (;;) {
      // Always the first: the one before it was just deleted.
      WideText child(kMaxKeyName + 1, L'\0');
      DWORD length = kMaxKeyName + 1;
      status =
          RegEnumKeyExW(key.get(), 0, child.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) return status;
      status = DeleteKeyTree(key.get(), child, view);
      if (status != ERROR_SUCCESS) return status;
    }
  }
  return RegDeleteKeyExW(parent, name.data(), view, 0);
}

}  // namespace

// The wide reader takes a file in the ANSI code page, as the ANSI one did, and a UTF-16
// file with its byte-order mark.
std::string Win32Host::GetProfileString(const std::string& path, const std::string& section,
                                        const std::string& key) {
  const WideText wideSection = Wide(section);
  const WideText wideKey = Wide(key);
  const WideText widePath = Wide(path);
  // A value that fills the room is cut: ask again with more, up to the bound.
  WideText buffer(2048);
  for (;;) {
    const DWORD n = GetPrivateProfileStringW(wideSection.data(), wideKey.data(), L"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), widePath.data());
    if (n + 1 < buffer.size()) return Narrow(buffer.data(), n);
    if (buffer.size() >= kMaxSettingLength + 2) return std::string();
    buffer.resize(std::min<std::size_t>(buffer.size() * 4, kMaxSettingLength + 2));
  }
}

RegistryValue Win32Host::ReadRegistryValue(std::uint32_t root, std::uint32_t view,
                                           const std::string& keyPath,
                                           const std::string& valueName) {
  RegistryValue result;
  const std::string subKey = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
  const WideText name = Wide(valueName);
  HKEY opened = nullptr;
  // Read access only: a standard user's token may be refused more.
  if (RegOpenKeyExW(RootKey(root), Wide(subKey).data(), 0, KEY_READ | view, &opened) !=
      ERROR_SUCCESS) {
    return result;
  }
  UniqueRegKey key(opened);
  // One read where the value fits the usual room for a path: each read is a request to Wine's
  // server. Room for one more unit than the data, zeroed: the stored value need not end in a
  // zero.
  WideText data(MAX_PATH + 2, L'\0');
  DWORD type = 0;
  LSTATUS status = ERROR_MORE_DATA;
  DWORD size = 0;
  while (status == ERROR_MORE_DATA) {
    size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(key.get(), name.data(), nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA) data.assign(size / sizeof(wchar_t) + 2, L'\0');
  }
  if (status != ERROR_SUCCESS) return result;
  result.kind = RegistryValueKind::rvText;
  if (size == 0) return result;  // a value without data reads as empty, whatever its type
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    result.kind = RegistryValueKind::rvNotText;
    return result;
  }
  data[(size + 1) / sizeof(wchar_t)] = L'\0';  // a last odd byte keeps its unit
  result.text = Narrow(data.data());           // cut at the first zero
  result.expandable = type == REG_EXPAND_SZ;
  return result;
}

std::vector<std::string> Win32Host::ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                                     const std::string& keyPath) {
  std::vector<std::string> names;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(RootKey(root), Wide(keyPath).data(), 0, KEY_ENUMERATE_SUB_KEYS | view,
                    &opened) != ERROR_SUCCESS) {
    return names;
  }
  UniqueRegKey key(opened);
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxKeyName + 1];
    DWORD length = kMaxKeyName + 1;
    if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return names;
    }
    names.push_back(Narrow(name, length));
  }
}

HostResult Win32Host::DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                         const std::string& keyPath) {
  return HostResult{static_cast<HostError>(DeleteKeyTree(RootKey(root), Wide(keyPath), view))};
}

std::string Win32Host::ExpandEnvironment(const std::string& text) {
  if (text.empty()) return text;
  const WideText wide = Wide(text);
  return ReadCounted(MAX_PATH, [&](wchar_t* buffer, DWORD room) {
    return ExpandEnvironmentStringsW(wide.data(), buffer, room);
  });
}

}  // namespace axsetup
