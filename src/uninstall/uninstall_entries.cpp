// Programs-and-Features entries.
#include "uninstall/uninstall_entries.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "locations/shell_folders.h"

namespace axsetup {

const char* const UninstallListKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

namespace {

// The values an entry starts its uninstaller with.
const char* const kCommandValues[] = {"UninstallString", "QuietUninstallString"};

// Whether a fully qualified path names the program's file, whose final path is program:
// through every link and short name on its way, as an open reaches it.
bool NamesProgram(Host& host, const std::string& path, const std::string& program,
                  const std::string& programName) {
  const std::string full = host.GetFullPath(path);
  const std::size_t sep = full.rfind('\\');
  if (sep == std::string::npos) return false;
  const std::string name = full.substr(sep + 1);
  // Only a path that ends in the program's name, or in a short name, can name it: the others
  // are not opened at all.
  const bool sameName = SameName(name, programName);
  if (!sameName && name.find('~') == std::string::npos) return false;
  const std::string finalPath = host.GetFinalPath(full);
  if (!finalPath.empty()) return SameName(finalPath, program);
  std::string dir = full.substr(0, sep);
  if (!dir.empty() && dir.back() == ':') dir += '\\';
  const std::string dirFinal = host.GetFinalPath(dir);
  return sameName && !dirFinal.empty() &&
         SameName(WithTrailingBackslash(dirFinal) + programName, program);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string EntryName(const UninstallEntry& entry) {
  const char* root = entry.root == SelectRootKey(rkLocalMachine) ? "HKLM" : "HKCU";
  const char* view = entry.view == kRegistry64BitView   ? " (64-bit view)"
                     : entry.view == kRegistry32BitView ? " (32-bit view)"
                                                        : "";
  return std::string(root) + "\\" + entry.key + view;
}

}  // namespace

std::string CommandLineProgram(const std::string& commandLine) {
  std::size_t start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  if (start < commandLine.size() && commandLine[start] == '"') {
    const std::size_t close = commandLine.find('"', start + 1);
    if (close == std::string::npos) return std::string();
    return commandLine.substr(start + 1, close - start - 1);
  }
  // Unquoted, a path with blanks still ends where its program's name does.
  for (std::size_t at = start; at + 4 <= commandLine.size(); ++at) {
    if (!SameName(commandLine.substr(at, 4), ".exe")) continue;
    if (at + 4 == commandLine.size() || IsBlank(commandLine[at + 4])) {
      return commandLine.substr(start, at + 4 - start);
    }
  }
  return std::string();
}

std::vector<UninstallEntry> FindUninstallEntries(Host& host, const RunState& state,
                                                 const std::string& dirFinalPath) {
  const std::string programName = GetProgramFileName(host);
  const std::string program = WithTrailingBackslash(dirFinalPath) + programName;
  const std::uint32_t machine = SelectRootKey(rkLocalMachine);
  const UninstallEntry lists[] = {
      {machine, kRegistry32BitView, UninstallListKey},
      {machine, kRegistry64BitView, UninstallListKey},
      {SelectRootKey(rkCurrentUser), kRegistryDefaultView, UninstallListKey}};
  std::vector<UninstallEntry> found;
  if (dirFinalPath.empty()) return found;
  for (const UninstallEntry& list : lists) {
    for (const std::string& name : host.ListRegistryKeys(list.root, list.view, list.key)) {
      const UninstallEntry entry{list.root, list.view, list.key + "\\" + name};
      for (const char* value : kCommandValues) {
        const RegistryValue command =
            host.ReadRegistryValue(entry.root, entry.view, entry.key, value);
        const std::string path = CommandLineProgram(command.text);
        // A relative path names no file of its own: what it starts depends on who starts it.
        if (!IsFullyQualified(path) || !NamesProgram(host, path, program, programName)) continue;
        Log(host, state, "uninstall entry " + EntryName(entry) + ": " + value + " " + command.text);
        found.push_back(entry);
        break;
      }
    }
  }
  return found;
}

bool RemoveUninstallEntries(Host& host, const RunState& state,
                            const std::vector<UninstallEntry>& entries, bool directoryGone) {
  bool allGone = true;
  for (const UninstallEntry& entry : entries) {
    if (!directoryGone) {
      Log(host, state, "kept uninstall entry " + EntryName(entry) + ": the directory stays");
      continue;
    }
    const HostResult deletion = host.DeleteRegistryTree(entry.root, entry.view, entry.key);
    // On 32-bit Windows both views are one key, so the second deletion finds it gone.
    if (deletion || deletion.error == kErrorFileNotFound) {
      Log(host, state, "removed uninstall entry " + EntryName(entry));
    } else {
      allGone = false;
      Log(host, state,
          "kept uninstall entry " + EntryName(entry) + ": " + DescribeError(host, deletion.error));
    }
  }
  return allGone;
}

}  // namespace axsetup
