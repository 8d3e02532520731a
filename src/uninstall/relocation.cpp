// Relocation: the copy of the program that uninstalls its installation.
#include "uninstall/relocation.h"

#include <vector>

#include "driver/messages.h"
#include "host/hex_text.h"
#include "locations/locations.h"

namespace axsetup {
namespace {

constexpr int kFreshNameAttempts = 100;
constexpr int kFreshNameDigits = 8;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The shape CreateFreshTempDir gives: "<base>-" and eight hexadecimal digits, in either case.
bool IsRelocationDirName(const std::string& name, const std::string& base) {
  const std::size_t prefix = base.size() + 1;
  if (name.size() != prefix + static_cast<std::size_t>(kFreshNameDigits)) return false;
  if (!SameName(name.substr(0, base.size()), base) || name[base.size()] != '-') return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (!IsHexDigit(name[i])) return false;
  }
  return true;
}

// Removes the copies that earlier relocations left in the temporary directory, when a restart
// has not yet done it. Only a directory of the relocation's shape holding nothing but a file
// named like the program is touched: anything else may be someone's own. A copy still running
// cannot be deleted and keeps its directory. Nothing is reported.
void CollectEarlierCopies(Host& host) {
  const std::string temp = GetTempDir(host);
  const std::string base = GetProgramBaseName(host);
  const std::string program = GetProgramFileName(host);
  std::vector<std::string> dirs;
  host.ListDirectory(temp + "\\*.*", [&](const DirEntry& entry) {
    // A junction would lead the deletion out of the temporary directory.
    if ((entry.attributes & (kAttrDirectory | kAttrReparsePoint)) != kAttrDirectory) return;
    if (IsRelocationDirName(entry.name, base)) dirs.push_back(temp + "\\" + entry.name);
  });
  for (const std::string& dir : dirs) {
    int entries = 0;
    std::string copy;
    host.ListDirectory(dir + "\\*.*", [&](const DirEntry& entry) {
      if (entry.name == "." || entry.name == "..") return;
      ++entries;
      if (!(entry.attributes & kAttrDirectory) && SameName(entry.name, program)) copy = entry.name;
    });
    if (entries != 1 || copy.empty()) continue;
    if (host.DeleteFile(dir + "\\" + copy)) host.RemoveDirectory(dir);
  }
}

// Creates a directory inside the temporary directory under a name that did not exist, so
// nothing anyone planted there beforehand can be started in place of the copy. Empty when no
// name could be created.
std::string CreateFreshTempDir(Host& host) {
  const std::string base = GetTempDir(host) + "\\" + GetProgramBaseName(host) + "-";
  const std::uint32_t seed = host.UniqueNumber();
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const std::string dir = base + HexDigits(seed + attempt * 7919u, kFreshNameDigits);
    if (host.CreateDirectory(dir)) return dir;
  }
  return std::string();
}

}  // namespace

int RelocateAndRestart(Host& host, RunState& state) {
  state.UninstallDir = GetProgramDir(host);
  state.CurrentArg = GetProgramPath(host);
  if (!host.FileExists(GetDefaultSettingsPath(host))) {
    Log(host, state, "no settings file " + GetDefaultSettingsPath(host) + ": nothing to do");
    return kExitFailed;
  }
  CollectEarlierCopies(host);
  const std::string dir = CreateFreshTempDir(host);
  if (dir.empty()) return kExitFailed;
  state.RelocatedCopyPath = dir + "\\" + ExtractFileName(state.CurrentArg);
  if (!host.CopyFile(state.CurrentArg, state.RelocatedCopyPath, true)) {
    host.RemoveDirectory(dir);
    return kExitFailed;
  }
  // Nothing waits for the copy to end, so only a restart can remove it; the file goes first so
  // that the directory is empty when its turn comes. Without the right to ask, the next
  // relocation collects the copy instead.
  if (host.DeleteAtRestart(state.RelocatedCopyPath)) host.DeleteAtRestart(dir);
  // The directory is quoted so that it reaches the copy unchanged, runs of blanks included.
  if (!host.StartProgram("\"" + state.RelocatedCopyPath + "\" /U\"" + state.UninstallDir + "\"",
                         kSwShowNa, 0)) {
    return kExitFailed;
  }
  return kExitSuccess;
}

}  // namespace axsetup
