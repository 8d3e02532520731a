// The host's settings and registry: profile strings read whole, registry values read, keys
// listed and deleted, each in the registry view asked for, and environment references in
// values expanded.
// Layering: plain C++, part of the host interface (see host/host.h); the Win32 side is
// host/win32_registry.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/errors.h"

namespace axsetup {

// The longest settings value read, in UTF-16 units; a longer one counts as missing.
constexpr std::size_t kMaxSettingLength = 32767;

// What a registry read found.
enum class RegistryValueKind { rvMissing, rvNotText, rvText };

struct RegistryValue {
  RegistryValueKind kind = RegistryValueKind::rvMissing;
  std::string text;  // set for rvText, as stored: references to variables are not expanded
  // Stored as REG_EXPAND_SZ: text holds %NAME% references that its readers expand
  // (ExpandEnvironment).
  bool expandable = false;
};

// Registry views, as their Win32 access flags. The default is the process's own view (the
// 32-bit one for this program). On 64-bit Windows HKLM\Software differs between the 32-bit
// and the 64-bit view, while HKCU\Software is one key in both; 32-bit Windows has one view.
constexpr std::uint32_t kRegistryDefaultView = 0;
constexpr std::uint32_t kRegistry64BitView = 0x0100;  // KEY_WOW64_64KEY
constexpr std::uint32_t kRegistry32BitView = 0x0200;  // KEY_WOW64_32KEY

class HostRegistry {
 public:
  // A profile string read whole, with an empty default; empty also for a value longer than
  // kMaxSettingLength, which is never handed out cut.
  virtual std::string GetProfileString(const std::string& path, const std::string& section,
                                       const std::string& key) = 0;
  // Reads a value in a view with read access only; the key is opened for this call alone.
  // root is the numeric value of a predefined root handle; keyPath may start with a backslash.
  virtual RegistryValue ReadRegistryValue(std::uint32_t root, std::uint32_t view,
                                          const std::string& keyPath,
                                          const std::string& valueName) = 0;
  // The names of the keys directly under a key in a view, in the registry's order; none when
  // the key is missing or cannot be listed.
  virtual std::vector<std::string> ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                                    const std::string& keyPath) = 0;
  // Deletes a key in a view with every key below it and their values. Fails with error 2 when
  // the key is missing and with error 5 without the right; what it deleted before a failure
  // stays deleted.
  virtual HostResult DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                        const std::string& keyPath) = 0;
  // The text with each %NAME% that names a variable of the process's environment replaced by
  // its value, as ExpandEnvironmentStrings does for a REG_EXPAND_SZ value (names without regard
  // to case; a reference to a variable that is not set stays as written, its percent signs
  // included). Empty when it cannot be expanded.
  virtual std::string ExpandEnvironment(const std::string& text) = 0;

 protected:
  ~HostRegistry() = default;
};

}  // namespace axsetup
