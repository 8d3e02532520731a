// The sub-folders of an installation that its settings file names (SubDirN), removed whole
// from the held installation directory, one held folder at a time and never through a link.
// Plain C++.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "host/held_directory.h"
#include "host/host.h"
#include "uninstall/purge_result.h"
#include "uninstall/restart_plan.h"

namespace axsetup {

// Folders deeper than this below a named folder are kept: no walk holds more handles on one
// path, however long the path.
constexpr int kMaxTreeDepth = 1000;

// Whether name is among names, without regard to case.
bool AmongNames(const std::vector<std::string>& names, const std::string& name);

// The SubDir values of the settings file at settingsPath, as TakeSubDir gives them. A refused
// value is logged and skipped; the list goes on with the next number. A value that lies inside
// another (or repeats it) is dropped: the walk of the other covers it.
std::vector<std::string> ReadNamedFolders(Host& host, const RunState& state,
                                          const std::string& settingsPath);

// The installation directory and every folder of the named trees, held, with their files as
// listed.
struct NamedTrees {
  struct Folder {
    HeldDirectory held;           // empty for the installation directory, which the caller holds
    DirId id = kNoDir;            // what it is held as
    std::string finalPath;        // its parent's and its listed name: \\?\C:\App\plugins\a
    std::string shown;            // how the log and the notices name it
    std::string name;             // as its parent lists it
    std::size_t parent = 0;       // its index in folders
    int depth = 0;                // below the named folder it lies in
    std::vector<DirEntry> files;  // files and links, as listed; a named link in its parent's
    int stays = 0;                // entries in or below it that stay for good
    int waits = 0;                // entries in or below it that the restart deletes
    // The installation directory, or a folder between it and a named one: never removed.
    bool onTheWay = false;
  };
  std::vector<Folder> folders;  // the installation directory first, each one after its parent
  std::size_t Steps() const;    // files and folders, for the progress window
};

// Reaches each named folder from the held directory dir (final path finalPath, named shownDir)
// one component at a time: each opened relative to its held parent by the exact name the
// parent's listing shows, only when it is that listed directory, and never when it is a link
// or when more than one entry matches it (case twins): those stay, logged. A named folder
// that is a link is listed with its parent's files, to be removed as one, its target
// untouched. Below a named folder every folder is listed, held, to kMaxTreeDepth.
NamedTrees ListNamedTrees(Host& host, const RunState& state, DirId dir,
                          const std::string& finalPath, const std::string& shownDir,
                          const std::vector<std::string>& named);

// Deletes the files of every listed folder (PurgeEntry: in use, they go aside or wait for the
// restart as the directory's own files do), then removes the folders, the deepest first. A
// folder that stays only for what the restart deletes is queued after its contents, under
// QueueRemovalAtRestart's rule. Counts into result; passed gets the names of the installation
// directory's own sub-folders that went or wait for the restart.
void PurgeNamedTrees(Host& host, const RunState& state, RestartPlan& plan, NamedTrees& trees,
                     PurgeResult& result, ProgressCounters* progress,
                     std::vector<std::string>& passed);

}  // namespace axsetup
