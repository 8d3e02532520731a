// Directory purge.
#include "uninstall/purge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

// The queue with each name of 32 hexadecimal digits (a file moved aside) shown as "<random>".
std::vector<std::string> Unnamed(std::vector<std::string> paths) {
  for (std::string& path : paths) {
    const std::size_t cut = path.rfind('\\');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.size() == 32 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
      path = path.substr(0, cut + 1) + "<random>";
    }
  }
  return paths;
}

struct PurgeTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.elevated = true;  // only an elevated run asks for restart entries
    host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
    host.AddFile(host.modulePath);
  }
};

TEST_F(PurgeTest, DeletesEveryFileAndRemovesTheDirectory) {
  host.AddFile("C:\\App\\plain.txt");
  host.AddFile("C:\\App\\ro.dll", "", kAttrReadOnly | kAttrArchive);
  host.AddFile("C:\\App\\hidden.dat", "", kAttrHidden | kAttrSystem);
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 3);
  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_TRUE(host.boxes.empty());
  // Deleted through the held directory, read-only or not: no attributes changed by path.
  for (const auto& line : host.log) EXPECT_NE(line.rfind("SetAttributes", 0), 0u) << line;
  EXPECT_EQ(host.currentDir, "C:\\TEMP\\x1");
}

TEST_F(PurgeTest, OneLevelOnly) {
  host.AddFile("C:\\App\\a.txt");
  host.AddFile("C:\\App\\sub\\inner.txt");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 1);
  EXPECT_TRUE(host.Exists("C:\\App\\sub\\inner.txt"));
  EXPECT_TRUE(host.Exists("C:\\App"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PurgeTest, AFileInUseIsNoticedOnceAndTheRestGoes) {
  host.restartDeletionsRefused = true;  // a standard user may not queue it for the restart
  host.AddFile("C:\\App\\a.txt");
  host.AddFile("C:\\App\\busy.dll", "", kAttrReadOnly);
  host.Find("C:\\App\\busy.dll")->inUse = true;
  host.AddFile("C:\\App\\z.txt");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 2);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "无法删除 [C:\\App\\busy.dll] 文件，可能正在使用。");
  EXPECT_EQ(host.boxes[0].caption, "提示信息");
  EXPECT_EQ(host.boxes[0].style, 0u);
  // What stays keeps its attributes: the deletion ignores the bit, it does not clear it.
  EXPECT_EQ(host.Find("C:\\App\\busy.dll")->attributes, kAttrReadOnly);
  EXPECT_TRUE(host.Exists("C:\\App"));
}

TEST_F(PurgeTest, SeveralFilesThatCannotBeDeletedGiveOneNoticeEachInListingOrder) {
  host.restartDeletionsRefused = true;  // a standard user: nothing waits for the restart
  for (const char* name : {"z.ocx", "a.txt", "M.dll", "b.txt", "k.dat"}) {
    host.AddFile(std::string("C:\\App\\") + name);
  }
  for (const char* name : {"z.ocx", "M.dll", "b.txt"}) {
    host.Find(std::string("C:\\App\\") + name)->inUse = true;
  }
  std::vector<std::string> expected;
  host.ListDirectory("C:\\App\\*.*", [&](const DirEntry& entry) {
    const std::string path = "C:\\App\\" + entry.name;
    if (!(entry.attributes & kAttrDirectory) && host.Find(path)->inUse)
      expected.push_back("无法删除 [" + path + "] 文件，可能正在使用。");
  });
  ASSERT_EQ(expected.size(), 3u);
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.deleted, 2);
  EXPECT_EQ(result.kept, 3);
  std::vector<std::string> shown;
  for (const auto& box : host.boxes) shown.push_back(box.text);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(host.Exists("C:\\App\\z.ocx"));
  EXPECT_FALSE(host.Exists("C:\\App\\k.dat"));
}

TEST_F(PurgeTest, WhatCannotBeDeletedIsQueuedForTheRestartAndTheDirectoryAfterIt) {
  SetLogPath(host, state, "C:\\log.txt");
  host.modulePath = "C:\\App\\axsetup.exe";  // running: deleted by the restart too
  host.AddFile("C:\\App\\axsetup.exe");
  host.AddFile("C:\\App\\a.txt");
  host.AddFile("C:\\App\\busy.dll", "", kAttrReadOnly);
  host.Find("C:\\App\\busy.dll")->inUse = true;
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.deleted, 1);
  EXPECT_EQ(result.queued, 2);
  EXPECT_EQ(result.kept, 0);
  EXPECT_FALSE(result.removed);
  EXPECT_TRUE(result.removalQueued);
  EXPECT_EQ(host.deletionsAtRestart,
            (std::vector<std::string>{"\\\\?\\C:\\App\\axsetup.exe", "\\\\?\\C:\\App\\busy.dll",
                                      "\\\\?\\C:\\App"}));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text,
            "无法删除 [C:\\App\\axsetup.exe] 文件，可能正在使用。重新启动计算机后将删除它。");
  EXPECT_EQ(host.boxes[1].text,
            "无法删除 [C:\\App\\busy.dll] 文件，可能正在使用。重新启动计算机后将删除它。");
  const std::string log = host.Find("C:\\log.txt")->content;
  // One line for the file: why it stayed, and what became of it.
  const std::size_t file = log.find(
      " not deleted C:\\App\\busy.dll: error 32 ERROR_SHARING_VIOLATION: queued in place, deleted "
      "at the restart\r\n");
  const std::size_t dir = log.find(" queued for restart C:\\App\r\n");
  ASSERT_NE(file, std::string::npos) << log;
  ASSERT_NE(dir, std::string::npos) << log;
  EXPECT_LT(file, dir);
  EXPECT_EQ(log.find(" kept C:\\App\\busy.dll"), std::string::npos) << log;
  EXPECT_EQ(log.find(" queued for restart C:\\App\\busy.dll"), std::string::npos) << log;
}

// A file that stays is one line: its error by number and name, and what became of it.
TEST_F(PurgeTest, AFileThatCannotBeDeletedIsOneLineWithItsErrorAndWhatBecameOfIt) {
  struct Case {
    const char* what;
    bool running;  // else held open
    bool elevated;
    std::string done;  // after the error
  };
  const Case cases[] = {
      {"a running program, moved aside", true, true,
       ": error 5 ERROR_ACCESS_DENIED: moved aside to C:\\WINDOWS\\Temp\\axsetup-00001000\\"},
      {"a held file, queued in place", false, true,
       ": error 32 ERROR_SHARING_VIOLATION: not moved aside (error 32); queued in place, deleted "
       "at the restart"},
      {"a held file, not elevated", false, false,
       ": error 32 ERROR_SHARING_VIOLATION: kept: only an administrator may queue it"},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.elevated = c.elevated;
    h.AddDir("C:\\WINDOWS\\Temp");
    h.AddFile("C:\\App\\busy.dll");
    MemoryHost::Node* busy = h.Find("C:\\App\\busy.dll");
    (c.running ? busy->running : busy->inUse) = true;
    RunState s;
    s.SilentSwitch = true;
    SetLogPath(h, s, "C:\\log.txt");
    PurgeDirectory(h, s, "C:\\App");
    CloseLog(h, s);
    std::vector<std::string> lines;
    const std::string& log = h.Find("C:\\log.txt")->content;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line =
          log.substr(at + h.localTime.size() + 1, end - at - h.localTime.size() - 1);
      if (line.find("busy.dll") != std::string::npos && line.rfind("notice: ", 0) != 0) {
        lines.push_back(line);
      }
    }
    ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << log;
    EXPECT_EQ(lines[0].rfind("not deleted C:\\App\\busy.dll" + c.done, 0), 0u) << c.what << "\n"
                                                                               << log;
    if (c.running) {
      EXPECT_EQ(lines[0].substr(lines[0].size() - 24), ", deleted at the restart") << lines[0];
    }
  }
}

TEST_F(PurgeTest, ASilentRunQueuesAndLogsWithoutABox) {
  state.SilentSwitch = true;
  SetLogPath(host, state, "C:\\log.txt");
  host.AddFile("C:\\App\\busy.dll");
  host.Find("C:\\App\\busy.dll")->inUse = true;
  EXPECT_TRUE(PurgeDirectory(host, state, "C:\\App").removalQueued);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_NE(host.Find("C:\\log.txt")
                ->content.find(" notice: 无法删除 [C:\\App\\busy.dll] "
                               "文件，可能正在使用。重新启动计算机后将删除它。\r\n"),
            std::string::npos);
}

TEST_F(PurgeTest, TheDirectoryIsQueuedOnlyWhenTheRestartCanEmptyIt) {
  static const char* const kBusy = "\\\\?\\C:\\App\\busy.dll";
  struct Case {
    const char* what;
    bool subdirectory;  // a sub-directory stays, which the purge never deletes
    bool linkInUse;     // a file link that cannot be deleted: never queued
    bool refused;       // no right to queue anything
    int queued, kept;
    std::vector<std::string> atRestart;
  };
  const Case cases[] = {
      // Queued by the exact names the purge checked and deleted by.
      {"held file only", false, false, false, 1, 0, {kBusy, "\\\\?\\C:\\App"}},
      {"and a sub-directory", true, false, false, 1, 0, {kBusy}},
      {"and a link in use", false, true, false, 1, 1, {kBusy}},
      {"queue refused", false, false, true, 0, 1, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    MemoryHost fresh;
    fresh.elevated = true;
    fresh.modulePath = host.modulePath;
    fresh.AddFile(fresh.modulePath);
    fresh.restartDeletionsRefused = c.refused;
    fresh.AddFile("C:\\App\\busy.dll");
    fresh.Find("C:\\App\\busy.dll")->inUse = true;
    if (c.subdirectory) fresh.AddDir("C:\\App\\sub");
    if (c.linkInUse) {
      fresh.AddFile("C:\\App\\link.dll", "", kAttrArchive | kAttrReparsePoint);
      fresh.Find("C:\\App\\link.dll")->inUse = true;
    }
    const PurgeResult result = PurgeDirectory(fresh, state, "C:\\App");
    EXPECT_EQ(result.queued, c.queued) << c.what;
    EXPECT_EQ(result.kept, c.kept) << c.what;
    EXPECT_EQ(result.removalQueued, c.atRestart.size() == 2) << c.what;
    EXPECT_FALSE(result.removed) << c.what;
    EXPECT_EQ(fresh.deletionsAtRestart, c.atRestart) << c.what;
    if (c.linkInUse) {
      ASSERT_EQ(fresh.boxes.size(), 2u) << c.what;
      EXPECT_EQ(fresh.boxes[1].text, "无法删除 [C:\\App\\link.dll] 文件，可能正在使用。");
    }
  }
}

TEST_F(PurgeTest, AnEmptyDirectoryAnotherProcessStandsInIsQueuedForTheRestart) {
  SetLogPath(host, state, "C:\\log.txt");
  host.AddFile("C:\\App\\a.txt");
  host.usedElsewhere = {"C:\\App"};
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.deleted, 1);
  EXPECT_FALSE(result.removed);
  EXPECT_TRUE(result.removalQueued);
  EXPECT_EQ(host.deletionsAtRestart, std::vector<std::string>{"\\\\?\\C:\\App"});
  EXPECT_TRUE(host.boxes.empty());
  const std::string log = host.Find("C:\\log.txt")->content;
  EXPECT_NE(log.find(" directory stays C:\\App: error 32: "), std::string::npos) << log;
  EXPECT_EQ(host.HeldDirectories(), 0u);
}

TEST_F(PurgeTest, ADirectoryThatHoldsWhatTheListingMissedIsNotQueued) {
  // The restart would find it full: only what was seen and could not go is waited for.
  host.AddFile("C:\\App\\a.txt");
  host.AddFile("C:\\App\\unseen.txt");
  host.unlisted = {"C:\\App\\unseen.txt"};
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.deleted, 1);
  EXPECT_FALSE(result.removed);
  EXPECT_FALSE(result.removalQueued);
  EXPECT_TRUE(host.deletionsAtRestart.empty());
  EXPECT_TRUE(host.Exists("C:\\App\\unseen.txt"));
  EXPECT_TRUE(host.boxes.empty());
}

// Each file is acted on through the held directory, and only while its name reaches the entry
// the listing showed: what was put there since (another file, a directory, a link, which
// Wine opens as its target) is left, with all it leads to, and logged.
TEST_F(PurgeTest, AnEntrySwappedAfterTheListingIsKeptAndNothingItLeadsToIsTouched) {
  struct Case {
    const char* what;
    const char* swappedAt;  // the call before which another process swaps a.txt
    bool running;           // a program runs from a.txt: not deleted, but moved aside
    std::function<void(MemoryHost&)> swap;
  };
  const auto forLink = [](bool wine) {
    return [wine](MemoryHost& h) {
      h.fileLinksOpenTargets = wine;
      h.AddFileLink("C:\\App\\a.txt", "C:\\Other\\theirs.txt");
    };
  };
  const Case cases[] = {
      {"another file", "Delete", false, [](MemoryHost& h) { h.AddFile("C:\\App\\a.txt", "new"); }},
      {"a file link, opened itself (Windows)", "Delete", false, forLink(false)},
      {"a file link, opened as its target (Wine)", "Delete", false, forLink(true)},
      {"a directory link", "Delete", false,
       [](MemoryHost& h) { h.AddLink("C:\\App\\a.txt", "C:\\Other"); }},
      {"a file link, before the running file's move aside", "Move", true, forLink(true)},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.AddFile("C:\\Other\\theirs.txt", "theirs");
    h.AddFile("C:\\App\\a.txt", "listed");
    h.AddFile("C:\\App\\b.txt");
    h.AddDir("C:\\WINDOWS\\Temp");  // where the files moved aside go
    h.Find("C:\\App\\a.txt")->running = c.running;
    bool swapped = false;
    h.beforeCall = [&](const std::string& call) {
      if (swapped || call.rfind(std::string(c.swappedAt) + " \\\\?\\C:\\App\\a.txt", 0) != 0) {
        return;
      }
      swapped = true;
      h.Find("C:\\App\\a.txt")->running = false;
      ASSERT_TRUE(h.Rename("C:\\App\\a.txt", "C:\\Other\\listed.txt"));
      c.swap(h);
    };
    RunState s;
    s.SilentSwitch = true;
    SetLogPath(h, s, "C:\\log.txt");
    const PurgeResult result = PurgeDirectory(h, s, "C:\\App");
    h.beforeCall = nullptr;
    ASSERT_TRUE(swapped) << c.what;
    EXPECT_EQ(result.kept, 1) << c.what;
    EXPECT_EQ(result.deleted, 1) << c.what;
    EXPECT_EQ(result.queued, 0) << c.what;
    EXPECT_TRUE(h.deletionsAtRestart.empty()) << c.what;
    EXPECT_NE(h.GetAttributes("C:\\App\\a.txt"), kNoAttributes) << c.what;
    EXPECT_EQ(h.Find("C:\\Other\\theirs.txt")->content, "theirs") << c.what;
    EXPECT_EQ(h.Find("C:\\Other\\listed.txt")->content, "listed") << c.what;
    EXPECT_FALSE(h.Exists("C:\\App\\b.txt")) << c.what;
    EXPECT_NE(h.Find("C:\\log.txt")
                  ->content.find("kept C:\\App\\a.txt: it is no longer the entry "
                                 "listed\r\n"),
              std::string::npos)
        << c.what;
  }
}

// Removed the old way while a folder watcher holds it, the directory keeps its name until the
// watcher lets go: it is pending deletion, told as such, and queued for the restart where the
// rule allows it. POSIX deletion frees the name at once.
TEST_F(PurgeTest, ADirectoryPendingDeletionIsToldAndQueuedForTheRestart) {
  struct Case {
    const char* what;
    bool posix;
    bool opens;  // an open of it succeeds, as under Wine
    bool elevated;
    bool removed, pending, queued;
  };
  const Case cases[] = {
      {"POSIX deletion", true, false, true, true, false, false},
      {"the old way, on Windows", false, false, true, false, true, true},
      {"the old way, under Wine", false, true, true, false, true, true},
      {"the old way, not elevated", false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.AddFile("C:\\App\\a.txt");
    h.watched = {"C:\\App"};
    h.posixDeletion = c.posix;
    h.pendingDirsOpen = c.opens;
    h.elevated = c.elevated;
    const PurgeResult result = PurgeDirectory(h, state, "C:\\App");
    EXPECT_EQ(result.deleted, 1) << c.what;
    EXPECT_EQ(result.removed, c.removed) << c.what;
    EXPECT_EQ(result.pending, c.pending) << c.what;
    EXPECT_EQ(result.removalQueued, c.queued) << c.what;
    EXPECT_EQ(h.deletionsAtRestart,
              c.queued ? std::vector<std::string>{"\\\\?\\C:\\App"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(h.HeldDirectories(), 0u) << c.what;
    EXPECT_TRUE(h.boxes.empty()) << c.what;
    h.WatcherLetsGo();
    EXPECT_FALSE(h.Exists("C:\\App")) << c.what;
  }
}

// The restart looks every entry up again by its path, as SYSTEM: an entry goes only where no
// one else can rename a folder on that path or put a link in its place.
TEST(RestartQueueTest, EntriesNameOnlyPlacesNoUserCanRedirect) {
  // The relocated copy runs from its protected directory on C:.
  static const std::string kCopyDir = "C:\\WINDOWS\\Temp\\axsetup-0000ABCD";
  enum Kind { kRenamable, kHeld, kLinkInUse };  // running, held without delete sharing, a link
  // Which folder lets others change it: none, the installation (and so what it holds), the
  // volume's root (and so what inherits from it), or the root alone, the installation having
  // a protected list of its own.
  enum Open { kNone, kItself, kAbove, kAboveOnly };
  struct Case {
    const char* what;
    bool elevated;
    Kind kind;
    const char* dir;  // the installation
    Open open;
    bool relocated;  // the copy runs from its protected directory
    std::vector<std::string> atRestart;
    bool removed;  // the installation directory is gone at once
    int queued;
  };
  const std::string moved = kCopyDir + "\\<random>";
  const Case cases[] = {
      {"renamed into the copy's directory, which goes after it",
       true,
       kRenamable,
       "C:\\App",
       kNone,
       true,
       {moved, kCopyDir},
       true,
       1},
      {"renamed whoever may change the installation",
       true,
       kRenamable,
       "C:\\App",
       kItself,
       true,
       {moved, kCopyDir},
       true,
       1},
      {"another volume: a fresh protected directory in its root",
       true,
       kRenamable,
       "D:\\App",
       kItself,
       true,
       {"\\\\?\\D:\\axsetup-00001000\\<random>", "\\\\?\\D:\\axsetup-00001000"},
       true,
       1},
      // Judged with the root: whoever may delete the root's entries may rename the protected
      // directory away and put a link in its place.
      {"another volume whose root others may change: no protected directory there, kept",
       true,
       kRenamable,
       "D:\\App",
       kAbove,
       true,
       {},
       false,
       0},
      {"not relocated: a fresh one in <Windows>\\Temp",
       true,
       kRenamable,
       "C:\\App",
       kNone,
       false,
       {"C:\\WINDOWS\\Temp\\axsetup-00001000\\<random>", "C:\\WINDOWS\\Temp\\axsetup-00001000"},
       true,
       1},
      {"held, every folder admin-only: in place",
       true,
       kHeld,
       "C:\\App",
       kNone,
       true,
       {"\\\\?\\C:\\App\\held.dat", "\\\\?\\C:\\App"},
       false,
       1},
      {"held on another volume, admin-only: in place",
       true,
       kHeld,
       "D:\\App",
       kNone,
       true,
       {"\\\\?\\D:\\App\\held.dat", "\\\\?\\D:\\App"},
       false,
       1},
      {"held in a directory others may change: kept",
       true,
       kHeld,
       "C:\\App",
       kItself,
       true,
       {},
       false,
       0},
      {"held below a folder others may change: kept",
       true,
       kHeld,
       "C:\\App",
       kAbove,
       true,
       {},
       false,
       0},
      {"held in a protected directory below one others may change: kept",
       true,
       kHeld,
       "C:\\App",
       kAboveOnly,
       true,
       {},
       false,
       0},
      {"a link: never", true, kLinkInUse, "C:\\App", kNone, true, {}, false, 0},
      {"not elevated: nothing asked", false, kRenamable, "C:\\App", kNone, true, {}, false, 0},
      {"not elevated, held: nothing asked", false, kHeld, "C:\\App", kNone, true, {}, false, 0},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    RunState state;
    host.elevated = c.elevated;
    host.AddDir("C:\\WINDOWS\\Temp");
    host.modulePath = c.relocated ? kCopyDir + "\\axsetup.exe" : "C:\\runner\\axsetup.exe";
    host.AddFile(host.modulePath);
    const std::string dir = c.dir;
    const std::string file = dir + "\\held.dat";
    host.AddFile(dir + "\\a.txt");
    host.AddFile(file, "", kAttrArchive | (c.kind == kLinkInUse ? kAttrReparsePoint : 0));
    (c.kind == kRenamable ? host.Find(file)->running : host.Find(file)->inUse) = true;
    if (c.open == kItself) host.openToOthers.push_back(dir);
    if (c.open == kAbove || c.open == kAboveOnly) host.openToOthers.push_back(dir.substr(0, 3));
    host.Find(dir)->protectedAccess = c.open == kAboveOnly;
    const PurgeResult result = PurgeDirectory(host, state, dir);
    EXPECT_EQ(Unnamed(host.deletionsAtRestart), c.atRestart) << c.what;
    EXPECT_EQ(result.removed, c.removed) << c.what;
    EXPECT_EQ(host.Exists(dir), !c.removed) << c.what;
    EXPECT_EQ(result.queued, c.queued) << c.what;
    EXPECT_EQ(result.kept, 1 - c.queued) << c.what;
    EXPECT_EQ(result.removalQueued, c.atRestart.size() == 2 && !c.removed) << c.what;
    // Whatever went elsewhere went whole, into a directory only administrators may change.
    if (c.removed) {
      const std::string into = host.deletionsAtRestart[0];
      ASSERT_TRUE(host.Exists(into)) << c.what;
      EXPECT_TRUE(host.Find(into)->running) << c.what;
      EXPECT_TRUE(host.Find(c.atRestart[1])->protectedAccess || c.relocated) << c.what;
    }
    // No protected directory is left behind for nothing.
    for (const char* parent : {"C:\\", "D:\\", "C:\\WINDOWS\\Temp\\"}) {
      host.ListDirectory(std::string(parent) + "*.*", [&](const DirEntry& entry) {
        const std::string path = parent + entry.name;
        const bool named =
            std::any_of(c.atRestart.begin(), c.atRestart.end(), [&](const std::string& e) {
              return SameName(e, path) || SameName(e, "\\\\?\\" + path);
            });
        if (entry.name.rfind("axsetup-", 0) == 0 && path != kCopyDir) {
          EXPECT_TRUE(named) << c.what << ": " << path;
        }
      });
    }
    const std::string notice = "无法删除 [" + file + "] 文件，可能正在使用。" +
                               (c.queued ? "重新启动计算机后将删除它。" : "");
    ASSERT_EQ(host.boxes.size(), 1u) << c.what;
    EXPECT_EQ(host.boxes[0].text, notice) << c.what;
  }
}

// Run as /U<its own directory>: its file goes aside like any running program's, and the
// process's current directory with it, which Windows would still take for the old one.
TEST(RestartQueueTest, AProgramPurgingItsOwnDirectoryLeavesItWithItsFile) {
  MemoryHost host;
  RunState state;
  host.elevated = true;
  host.AddDir("C:\\WINDOWS\\Temp");
  host.modulePath = "C:\\App\\axsetup.exe";
  host.AddFile(host.modulePath, "program");
  host.AddFile("C:\\App\\a.txt");
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  const std::string aside = "C:\\WINDOWS\\Temp\\axsetup-00001000";
  EXPECT_TRUE(result.removed);
  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_EQ(Unnamed(host.deletionsAtRestart),
            (std::vector<std::string>{aside + "\\<random>", aside}));
  ASSERT_TRUE(host.Exists(host.deletionsAtRestart[0]));
  EXPECT_EQ(host.Find(host.deletionsAtRestart[0])->content, "program");
  EXPECT_EQ(host.currentDir, aside);
}

TEST_F(PurgeTest, TheRunningProgramsOwnDirectoryStays) {
  host.restartDeletionsRefused = true;
  host.modulePath = "C:\\App\\axsetup.exe";  // running, so its file cannot be deleted
  host.AddFile("C:\\App\\axsetup.exe");
  host.AddFile("C:\\App\\axsetup.ini");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "无法删除 [C:\\App\\axsetup.exe] 文件，可能正在使用。");
  EXPECT_EQ(host.currentDir, "C:\\App");
  EXPECT_TRUE(host.Exists("C:\\App"));
}

TEST_F(PurgeTest, DrivesAndVolumeRootsAreRefused) {
  const char* const refused[] = {"C:",
                                 "C:\\",
                                 "D:\\",
                                 "::",
                                 "a:b",
                                 "中:",  // three bytes in code page 936
                                 "\\",
                                 "C:\\.",
                                 "C:\\..",
                                 "C:\\\\",
                                 "C:\\App\\..",
                                 "\\\\srv\\share",
                                 "\\\\srv\\share\\",
                                 "\\\\?\\C:\\",
                                 "\\\\.\\D:",
                                 "\\\\?\\UNC\\srv\\share",
                                 "\\\\?\\C:\\App\\..",
                                 "\\\\?\\C:\\.",
                                 "\\\\?\\unc\\srv\\share",
                                 "\\\\.\\Unc\\srv\\share",
                                 "\\\\.\\C:\\App\\..",
                                 "\\\\?\\Global\\C:\\",
                                 "\\\\?\\GLOBALROOT\\??\\C:\\",
                                 "\\\\?\\globalroot\\Device\\HarddiskVolume1",
                                 "\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\share",
                                 "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\",
                                 "C:\\Mounted"};
  host.mountPoints = {"C:\\Mounted"};  // a volume mounted on a folder: its own root
  host.AddFile("C:\\Mounted\\keep.txt");
  host.AddFile("C:\\keep.txt");
  host.AddFile("C:\\App\\keep.txt");
  // "C:" names the current directory of drive C: a drive name is refused wherever that is.
  for (const char* current : {"C:\\", "C:\\App", "D:\\Work"}) {
    for (const char* dir : refused) {
      const std::string row = std::string(current) + " " + dir;
      host.boxes.clear();
      host.currentDir = current;
      EXPECT_EQ(PurgeDirectory(host, state, dir).deleted, 0) << row;
      ASSERT_EQ(host.boxes.size(), 1u) << row;
      EXPECT_EQ(host.boxes[0].text,
                "不能删除 [" + std::string(dir) + "] 目录内容，它可能是驱动器。");
      EXPECT_EQ(host.currentDir, current) << row;
    }
  }
  EXPECT_TRUE(host.Exists("C:\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\App\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\Mounted\\keep.txt"));
}

TEST_F(PurgeTest, AFolderThatSharesAVolumesNameAsAPrefixIsNoRoot) {
  host.mountPoints = {"C:\\Mounted"};
  host.AddFile("C:\\MountedX\\a.txt");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\MountedX").deleted, 1);
  EXPECT_FALSE(host.Exists("C:\\MountedX"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PurgeTest, ALinkIsNotEnteredOnlyRemoved) {
  host.AddFile("C:\\keep.txt");
  host.AddFile("C:\\Elsewhere\\keep.txt");
  host.AddLink("C:\\ToRoot", "C:\\");
  host.AddLink("C:\\ToDir", "C:\\Elsewhere");
  for (const char* link : {"C:\\ToRoot", "C:\\ToDir"}) {
    host.log.clear();
    EXPECT_EQ(PurgeDirectory(host, state, link).deleted, 0) << link;
    for (const auto& line : host.log) EXPECT_EQ(line.rfind("List", 0), std::string::npos) << line;
    EXPECT_FALSE(host.Exists(link)) << link;  // the link itself goes, its target stays
  }
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.deletionsAtRestart.empty());
  EXPECT_TRUE(host.Exists("C:\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\Elsewhere\\keep.txt"));
}

// A link is deleted by the exact name it was listed under: by its spelling, "notes." is
// "notes", another file.
TEST_F(PurgeTest, ALinkIsDeletedByTheNameItWasListedUnder) {
  host.AddFile("C:\\Other\\theirs.txt", "theirs");
  host.AddFileLink("\\\\?\\C:\\App\\notes.", "C:\\Other\\theirs.txt");
  host.AddFile("C:\\App\\notes", "ours");
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.deleted, 2);
  EXPECT_EQ(result.kept, 0);
  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_EQ(host.Find("C:\\Other\\theirs.txt")->content, "theirs");
}

TEST_F(PurgeTest, ALinkInsideIsSkippedLikeAnyDirectory) {
  host.AddFile("C:\\Elsewhere\\keep.txt");
  host.AddFile("C:\\App\\a.txt");
  host.AddLink("C:\\App\\data", "C:\\Elsewhere");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 1);
  EXPECT_TRUE(host.Exists("C:\\Elsewhere\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\App\\data"));
}

TEST_F(PurgeTest, FourBytesWithAColonIsNotADrive) {
  host.AddFile("C:\\A\\x.txt");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\A").deleted, 1);
  EXPECT_FALSE(host.Exists("C:\\A"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PurgeTest, MissingOrEmptyDirectoryShowsNothing) {
  host.AddDir("C:\\Empty");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\Empty").deleted, 0);
  host.currentDir = "C:\\";
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\Missing").deleted, 0);
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\Missing\\Sub").deleted, 0);  // error 3: no parent
  EXPECT_FALSE(host.Exists("C:\\Empty"));
  EXPECT_TRUE(host.boxes.empty());
  // A missing directory still leaves the program's directory current.
  EXPECT_EQ(host.currentDir, "C:\\TEMP\\x1");
}

TEST_F(PurgeTest, ATrailingBackslashStaysInThePaths) {
  host.AddFile("C:\\App\\busy.txt");
  host.Find("C:\\App\\busy.txt")->inUse = true;
  PurgeDirectory(host, state, "C:\\App\\");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "无法删除 [C:\\App\\\\busy.txt] 文件，可能正在使用。重新启动计算机后将删除它。");
  EXPECT_EQ(host.deletionsAtRestart,
            (std::vector<std::string>{"\\\\?\\C:\\App\\busy.txt", "\\\\?\\C:\\App"}));
}

TEST_F(PurgeTest, ARelativeDirectoryIsResolvedOnceBeforeTheCurrentDirectoryMoves) {
  host.currentDir = "C:\\Work";
  host.AddFile("C:\\Work\\ninstall\\a.txt");
  host.AddFile("C:\\TEMP\\x1\\ninstall\\other.txt");  // same name beside the program
  EXPECT_EQ(PurgeDirectory(host, state, "ninstall").deleted, 1);
  EXPECT_FALSE(host.Exists("C:\\Work\\ninstall"));
  EXPECT_TRUE(host.Exists("C:\\TEMP\\x1\\ninstall\\other.txt"));
}

}  // namespace
}  // namespace axsetup
