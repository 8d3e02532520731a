// The sub-folders an uninstall removes whole.
#include "settings/sub_dirs.h"

#include <cstring>

namespace axsetup {
namespace {

// Names Windows takes for a device in any folder, whatever follows a dot: "nul.txt" is NUL.
bool IsDeviceName(const char* component, std::size_t length) {
  std::size_t base = 0;
  while (base < length && component[base] != '.') ++base;
  while (base > 0 && component[base - 1] == ' ') --base;
  char upper[8] = {};
  if (base >= sizeof upper) return false;
  for (std::size_t i = 0; i < base; ++i) {
    const char c = component[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (std::strcmp(upper, device) == 0) return true;
  }
  return base == 4 && (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '0' && upper[3] <= '9';
}

const char* Refusal(const char* component, std::size_t length) {
  if (length == 0) return "it has an empty component";
  if (std::strspn(component, ". ") >= length) return "it has a component of dots and blanks";
  if (component[length - 1] == '.' || component[length - 1] == ' ') {
    return "it has a component ending in a dot or a blank";
  }
  if (IsDeviceName(component, length)) return "it names a device";
  return nullptr;
}

}  // namespace

std::string ReadSubDirEntry(Host& host, const SettingsFile& file, unsigned n) {
  return ReadSetting(host, file, "UnInstall", "SubDir" + std::to_string(n));
}

bool TakeSubDir(const std::string& value, std::string& folder, std::string& why) {
  folder = value;
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  const char* refusal = nullptr;
  if (!folder.empty() && folder[0] == '\\') {
    refusal = "it is not relative to the installation directory";
  } else if (folder.find(':') != std::string::npos) {
    refusal = "it holds a colon";
  } else {
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    for (std::size_t start = 0; !refusal && start <= folder.size();) {
      std::size_t end = folder.find('\\', start);
      if (end == std::string::npos) end = folder.size();
      refusal = Refusal(folder.c_str() + start, end - start);
      start = end + 1;
    }
  }
  why = refusal ? refusal : "";
  if (refusal) folder.clear();
  return !refusal;
}

}  // namespace axsetup
