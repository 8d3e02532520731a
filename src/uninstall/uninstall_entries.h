// The installation's entries in the uninstall list that Programs and Features shows, and
// winget reads. Plain C++ over the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// Where every installer writes its entry, under HKLM (both views) and HKCU.
extern const char* const UninstallListKey;

// One key directly under UninstallListKey.
struct UninstallEntry {
  std::uint32_t root = 0;  // the numeric value of the predefined root handle
  std::uint32_t view = 0;  // kRegistry32BitView, kRegistry64BitView or kRegistryDefaultView
  std::string key;         // its path from the root
};

// The program that a command line starts: the text in its leading quotes, or without them
// the text up to the first ".exe" (any case) that a blank or the end follows; empty when
// there is none.
std::string CommandLineProgram(const std::string& commandLine);

// The entries whose UninstallString or QuietUninstallString starts this program's file in the
// directory whose final path is dirFinalPath (the checked one, held, as the host reports it):
// the program's path is fully qualified and, opened as the file system opens it (short names
// and links resolved), its final path is that file's, compared without case. A path whose
// file is gone is judged by its directory's final path and its name. Call it while the
// program's file is still there. HKLM is searched in its 32-bit and its 64-bit view, HKCU once.
std::vector<UninstallEntry> FindUninstallEntries(Host& host, const RunState& state,
                                                 const std::string& dirFinalPath);

// With directoryGone (the installation directory is removed, or queued for removal at the
// restart) deletes each entry with its sub-keys, an entry already gone counting as deleted;
// without it deletes nothing, so that the user can try again from Programs and Features.
// Logs what is removed or kept. False when an entry that should go stays.
bool RemoveUninstallEntries(Host& host, const RunState& state,
                            const std::vector<UninstallEntry>& entries, bool directoryGone);

}  // namespace axsetup
