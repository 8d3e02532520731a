// What stays of an installation is judged on its directory as it is when the settings file and
// the program's file go, and each entry is deleted with only the rights and the form it needs.
// Per-handle rights, POSIX deletion, STATUS_DELETE_PENDING and access lists cannot be shown
// under Wine: the double's rows are where they are seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "support/memory_host.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

constexpr int kIdYes = 6;
const std::string kApp = "C:\\App";

void Install(MemoryHost& host) {
  host.elevated = true;
  host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
  host.AddFile(host.modulePath);
  host.AddFile(kApp + "\\axsetup.exe");
  host.AddFile(kApp + "\\axsetup.ini", "[UnInstall]\n");
  host.AddFile(kApp + "\\a.txt");
  host.AddFile(kApp + "\\b.txt");
  host.AddDir("C:\\Logs");
}

// Runs fn once, before the first call whose log line is call: what another program does
// between the listing and that call.
void Before(MemoryHost& host, const std::string& call, std::function<void()> fn) {
  host.beforeCall = [call, fn, done = false](const std::string& line) mutable {
    if (done || line != call) return;
    done = true;
    fn();
  };
}

struct Outcome {
  int exitCode = 0;
  std::vector<std::string> left;  // what is still in the directory, as listed
  std::vector<std::string> atRestart;
  std::size_t notices = 0;  // boxes besides the question
  std::string log;
};

Outcome Uninstall(MemoryHost& host) {
  RunState state;
  state.LogFile = host.OpenFileToAppend("C:\\Logs\\u.log").id;
  host.answers = {kIdYes};
  Outcome outcome;
  outcome.exitCode = RunUninstall(host, state, kApp);
  host.CloseFile(state.LogFile);
  const OpenedDirectory dir = host.OpenDirectory(kApp);
  if (dir) {
    host.ListOpenDirectory(dir.id, [&](const DirEntry& e) { outcome.left.push_back(e.name); });
    host.CloseDirectory(dir.id);
  }
  outcome.atRestart = host.deletionsAtRestart;
  outcome.notices = host.boxes.size() - 1;
  outcome.log = host.Find("C:\\Logs\\u.log")->content;
  return outcome;
}

using Names = std::vector<std::string>;

std::size_t At(const MemoryHost& host, const std::string& line) {
  for (std::size_t i = 0; i < host.log.size(); ++i) {
    if (host.log[i] == line) return i;
  }
  ADD_FAILURE() << "not done: " << line;
  return host.log.size();
}
const std::string kQueued = "\\\\?\\C:\\App";

TEST(WhatStays, IsJudgedOnTheDirectoryAsItIsWhenTheLastNamesGo) {
  const std::string deleteB = "Delete \\\\?\\C:\\App\\b.txt";
  struct Case {
    const char* what;
    std::function<void(MemoryHost&)> arrange;
    int exitCode;
    Names left;
    Names atRestart;
    std::size_t notices;  // besides the question: a held file's
  };
  const Case cases[] = {
      {"a file that came after the listing",
       [&](MemoryHost& h) { Before(h, deleteB, [&h] { h.AddFile(kApp + "\\late.log"); }); },
       kExitFailed,
       {"axsetup.exe", "axsetup.ini", "late.log"},
       {},
       0},
      {"a late file under another name that takes a deleted file's number (Wine's numbers "
       "are inodes, which the volume hands out again): still a late file",
       [&](MemoryHost& h) {
         const std::uint64_t freed = h.Find(kApp + "\\a.txt")->fileId;
         Before(h, deleteB, [&h, freed] {
           h.AddFile(kApp + "\\late.log");
           h.Find(kApp + "\\late.log")->fileId = freed;
         });
       },
       kExitFailed,
       {"axsetup.exe", "axsetup.ini", "late.log"},
       {},
       0},
      {"the same with a held file, which is still queued",
       [&](MemoryHost& h) {
         h.Find(kApp + "\\a.txt")->inUse = true;
         Before(h, deleteB, [&h] { h.AddFile(kApp + "\\late.log"); });
       },
       kExitFailed,
       {"a.txt", "axsetup.exe", "axsetup.ini", "late.log"},
       {kQueued + "\\a.txt"},
       1},
      {"a name pending deletion (no POSIX deletion, another program holds it with delete "
       "sharing): queued, and the directory after it",
       [](MemoryHost& h) {
         h.posixDeletion = false;
         h.watched = {kApp + "\\a.txt"};
       },
       kExitRestartRequired,
       {"a.txt"},
       {kQueued + "\\a.txt", kQueued},
       0},
      {"the same where nothing may be queued: the way back stays",
       [](MemoryHost& h) {
         h.posixDeletion = false;
         h.watched = {kApp + "\\a.txt"};
         h.restartDeletionsRefused = true;
       },
       kExitFailed,
       {"a.txt", "axsetup.exe", "axsetup.ini"},
       {},
       0},
      {"a deleted name made again by another program: a late file",
       [&](MemoryHost& h) { Before(h, deleteB, [&h] { h.AddFile(kApp + "\\a.txt"); }); },
       kExitFailed,
       {"a.txt", "axsetup.exe", "axsetup.ini"},
       {},
       0},
      {"a name already pending deletion, whose open says so (STATUS_DELETE_PENDING)",
       [](MemoryHost& h) { h.Find(kApp + "\\a.txt")->deletePending = true; },
       kExitRestartRequired,
       {"a.txt"},
       {kQueued + "\\a.txt", kQueued},
       0},
      {"the settings file already pending deletion: queued, and the program goes with it",
       [](MemoryHost& h) { h.Find(kApp + "\\axsetup.ini")->deletePending = true; },
       kExitRestartRequired,
       {"axsetup.ini"},
       {kQueued + "\\axsetup.ini", kQueued},
       0},
      {"a file gone since the listing",
       [&](MemoryHost& h) { Before(h, deleteB, [&h] { h.DeleteFile(kApp + "\\b.txt"); }); },
       kExitSuccess,
       {},
       {},
       0},
      {"a link to nothing that lists as a file (as under Wine): not gone, since still listed",
       [](MemoryHost& h) {
         h.fileLinksOpenTargets = true;
         h.Find(kApp + "\\b.txt")->fileLinkTarget = "C:\\Gone\\target.txt";
       },
       kExitFailed,
       {"axsetup.exe", "axsetup.ini", "b.txt"},
       {},
       0},
      {"a file that came after the last names: the directory is not queued",
       [](MemoryHost& h) {
         h.Find(kApp + "\\a.txt")->inUse = true;
         Before(h, "RemoveOpenDirectory C:\\App", [&h] { h.AddFile(kApp + "\\late.log"); });
       },
       kExitFailed,
       {"a.txt", "late.log"},
       {kQueued + "\\a.txt"},
       1},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    Install(host);
    c.arrange(host);
    const Outcome outcome = Uninstall(host);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(outcome.left, c.left) << c.what;
    EXPECT_EQ(outcome.atRestart, c.atRestart) << c.what;
    EXPECT_EQ(outcome.notices, c.notices) << c.what << "\n" << outcome.log;
  }
}

// Names that differ only in case (a case-sensitive directory) are each deleted, counted and
// logged; of twins of a last name, the exact spelling is that name.
TEST(WhatStays, CaseTwinsAreEachDeletedAndTheExactSpellingGoesLast) {
  MemoryHost host;
  Install(host);
  host.caseSensitive = {"c:\\app"};
  host.AddFile(kApp + "\\AXSETUP.INI");
  host.AddFile(kApp + "\\A.TXT");
  const Outcome outcome = Uninstall(host);
  EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.log;
  EXPECT_FALSE(host.Exists(kApp));
  for (const char* name : {"a.txt", "A.TXT", "AXSETUP.INI", "axsetup.ini"}) {
    EXPECT_NE(outcome.log.find(std::string("deleted C:\\App\\") + name + "\r\n"), std::string::npos)
        << name << "\n"
        << outcome.log;
  }
  EXPECT_LT(At(host, "Delete \\\\?\\C:\\App\\AXSETUP.INI"),
            At(host, "Delete \\\\?\\C:\\App\\axsetup.ini"));
  EXPECT_NE(outcome.log.find("last of names that differ only in case: C:\\App\\axsetup.ini\r\n"),
            std::string::npos)
      << outcome.log;
}

// Each entry is deleted with the rights DeleteFileW asks for, in the best form the volume takes,
// and a read-only file with several names keeps its attributes.
TEST(WhatStays, EachEntryIsDeletedWithOnlyWhatItNeeds) {
  const std::string ro = kApp + "\\ro.dll";
  constexpr std::uint32_t kReadOnlyHiddenSystem = kAttrReadOnly | kAttrHidden | kAttrSystem;
  struct Case {
    const char* what;
    std::function<void(MemoryHost&)> arrange;
    int exitCode;
    bool roStays;
    std::uint32_t roAttributes;  // where it stays
    const char* logged;
  };
  const Case cases[] = {
      {"a read-only file the old way: only its bit is cleared, through a second handle",
       [](MemoryHost& h) { h.posixDeletion = false; }, kExitSuccess, false, 0,
       "deleted C:\\App\\ro.dll"},
      {"a read-only file with two names the old way: left as it is",
       [&](MemoryHost& h) {
         h.posixDeletion = false;
         h.Find(ro)->names = 2;
       },
       kExitFailed, true, kReadOnlyHiddenSystem,
       "kept C:\\App\\ro.dll: read-only with 2 names: clearing the bit would change the other "
       "names"},
      {"the same where POSIX deletion ignores the bit: deleted, the other name untouched",
       [&](MemoryHost& h) { h.Find(ro)->names = 2; }, kExitSuccess, false, 0,
       "deleted C:\\App\\ro.dll"},
      {"POSIX deletion without ignore-read-only (Windows 10 1709-1803)",
       [](MemoryHost& h) { h.posixIgnoresReadOnly = false; }, kExitSuccess, false, 0,
       "deleted C:\\App\\ro.dll"},
      {"a file whose own list refuses everything: the parent's rights delete it",
       [&](MemoryHost& h) { h.Find(ro)->ownListRefuses = true; }, kExitSuccess, false, 0,
       "deleted C:\\App\\ro.dll"},
      {"the same the old way: its bit cannot be cleared, so it stays",
       [&](MemoryHost& h) {
         h.posixDeletion = false;
         h.Find(ro)->ownListRefuses = true;
         h.restartDeletionsRefused = true;
       },
       kExitFailed, true, kReadOnlyHiddenSystem,
       "not deleted C:\\App\\ro.dll: error 5 ERROR_ACCESS_DENIED: kept: "},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    Install(host);
    host.AddFile(ro, "", kReadOnlyHiddenSystem);
    c.arrange(host);
    const Outcome outcome = Uninstall(host);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.log;
    ASSERT_EQ(host.Exists(ro), c.roStays) << c.what;
    if (c.roStays) {
      EXPECT_EQ(host.Find(ro)->attributes, c.roAttributes) << c.what;
    }
    EXPECT_NE(outcome.log.find(c.logged), std::string::npos) << c.what << "\n" << outcome.log;
    // Never a blanket archive-only: hidden and system stay where the bit alone was cleared.
    for (const std::string& line : host.log) EXPECT_NE(line.rfind("SetAttributes ", 0), 0u) << line;
  }
}

// A volume that refuses POSIX deletion with ignore-read-only takes it without: a file another
// program holds with delete sharing goes at once rather than pending, and the form is learnt
// once for the run.
TEST(WhatStays, PosixDeletionIsAskedForAgainWithoutIgnoreReadOnly) {
  MemoryHost host;
  Install(host);
  host.posixIgnoresReadOnly = false;
  host.watched = {kApp + "\\a.txt"};
  const Outcome outcome = Uninstall(host);
  EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.log;
  EXPECT_FALSE(host.Exists(kApp));
  EXPECT_EQ(host.refusedDispositions, 1);
}

}  // namespace
}  // namespace axsetup
