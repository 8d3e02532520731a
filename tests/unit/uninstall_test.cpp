// Relocation and the confirmed uninstall sequence.
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "host/hex_text.h"
#include "locations/shell_folders.h"
#include "registration/registration.h"
#include "support/memory_host.h"
#include "uninstall/relocation.h"

namespace axsetup {
namespace {

struct RelocateTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.AddFile("C:\\My  App\\axsetup.exe", "program");
    host.AddFile("C:\\My  App\\axsetup.ini");
    host.modulePath = "C:\\My  App\\axsetup.exe";
    host.AddDir("C:\\TEMP");
  }
};

TEST_F(RelocateTest, CopiesIntoAFreshDirectoryAndStartsTheCopyWithTheQuotedDirectory) {
  host.AddFile("C:\\TEMP\\axsetup.exe", "planted");
  host.AddDir("C:\\TEMP\\axsetup-00001000");  // an earlier run's directory
  RelocateAndRestart(host, state);
  EXPECT_EQ(state.UninstallDir, "C:\\My  App");
  EXPECT_EQ(state.CurrentArg, "C:\\My  App\\axsetup.exe");
  ASSERT_EQ(host.started.size(), 1u);
  const std::string copy = state.RelocatedCopyPath;
  EXPECT_EQ(copy.rfind("C:\\TEMP\\axsetup-", 0), 0u) << copy;
  EXPECT_NE(copy, "C:\\TEMP\\axsetup-00001000\\axsetup.exe");
  EXPECT_EQ(host.Find(copy)->content, "program");
  EXPECT_EQ(host.started[0].commandLine, "\"" + copy + "\" /U\"C:\\My  App\"");
  EXPECT_EQ(host.started[0].showState, 8);
  EXPECT_EQ(host.started[0].waitMs, 0u);
  EXPECT_EQ(host.Find("C:\\TEMP\\axsetup.exe")->content, "planted");
  EXPECT_TRUE(host.boxes.empty());
}

// Where a line first appears in the host's log, or the log's size when it never does.
std::size_t At(const MemoryHost& host, const std::string& line) {
  for (std::size_t i = 0; i < host.log.size(); ++i) {
    if (host.log[i] == line) return i;
  }
  ADD_FAILURE() << "not done: " << line;
  return host.log.size();
}

TEST_F(RelocateTest, TheCopyThenItsDirectoryAreQueuedForRemovalAtRestartBeforeTheCopyStarts) {
  RelocateAndRestart(host, state);
  ASSERT_EQ(host.started.size(), 1u);
  const std::string copy = state.RelocatedCopyPath;
  const std::string dir = copy.substr(0, copy.rfind('\\'));
  EXPECT_EQ(host.deletionsAtRestart, (std::vector<std::string>{copy, dir}));
  EXPECT_LT(At(host, "Copy C:\\My  App\\axsetup.exe " + copy), At(host, "DeleteAtRestart " + copy));
  EXPECT_LT(At(host, "DeleteAtRestart " + dir), At(host, "Start " + host.started[0].commandLine));
  EXPECT_TRUE(host.Exists(copy));
}

TEST_F(RelocateTest, ARefusedRemovalAtRestartChangesNothingElse) {
  MemoryHost refused = host;
  refused.restartDeletionsRefused = true;
  RunState refusedState;
  RelocateAndRestart(host, state);
  RelocateAndRestart(refused, refusedState);
  EXPECT_TRUE(refused.deletionsAtRestart.empty());
  // Only the one refused request differs; the directory is not asked for without its file.
  const std::string& copy = state.RelocatedCopyPath;
  const std::string dirRequest = "DeleteAtRestart " + copy.substr(0, copy.rfind('\\'));
  std::vector<std::string> expected;
  for (const std::string& line : host.log) {
    if (line != dirRequest) expected.push_back(line);
  }
  EXPECT_EQ(refused.log, expected);
  EXPECT_EQ(refusedState.RelocatedCopyPath, state.RelocatedCopyPath);
  ASSERT_EQ(refused.started.size(), 1u);
  EXPECT_EQ(refused.started[0].commandLine, host.started[0].commandLine);
  EXPECT_TRUE(refused.Exists(refusedState.RelocatedCopyPath));
  EXPECT_TRUE(refused.boxes.empty());
}

struct CollectCase {
  const char* what;
  // Planted below C:\TEMP before the relocation; a trailing backslash makes a directory.
  std::vector<std::string> planted;
  // What the relocation removes of them; the rest must stay exactly as planted.
  std::vector<std::string> gone;
  std::function<void(MemoryHost&)> prepare;
};

TEST_F(RelocateTest, EarlierCopiesAreCollectedAndNothingElse) {
  const std::string lone = "axsetup-0BADF00D\\axsetup.exe";
  const std::string dir = "axsetup-0BADF00D";
  const std::vector<CollectCase> cases = {
      {"a lone copy", {lone}, {lone, dir}, nullptr},
      {"several",
       {lone, "axsetup-00000000\\axsetup.exe", "axsetup-FFFFFFFF\\axsetup.exe"},
       {lone, dir, "axsetup-00000000\\axsetup.exe", "axsetup-00000000",
        "axsetup-FFFFFFFF\\axsetup.exe", "axsetup-FFFFFFFF"},
       nullptr},
      {"letters in either case",
       {"AXSETUP-0badf00d\\AxSetup.EXE"},
       {"AXSETUP-0badf00d\\AxSetup.EXE", "AXSETUP-0badf00d"},
       nullptr},
      {"another file beside the copy", {lone, dir + "\\notes.txt"}, {}, nullptr},
      {"a sub-directory beside the copy", {lone, dir + "\\sub\\"}, {}, nullptr},
      {"a lone file of another name", {dir + "\\other.exe"}, {}, nullptr},
      {"a directory named like the program", {dir + "\\axsetup.exe\\"}, {}, nullptr},
      {"an empty directory", {dir + "\\"}, {}, nullptr},
      {"seven digits", {"axsetup-0BADF00\\axsetup.exe"}, {}, nullptr},
      {"nine digits", {"axsetup-0BADF00DD\\axsetup.exe"}, {}, nullptr},
      {"a letter past F", {"axsetup-0BADF00G\\axsetup.exe"}, {}, nullptr},
      {"another separator", {"axsetup_0BADF00D\\axsetup.exe"}, {}, nullptr},
      {"another base name",
       {"setup-0BADF00D\\axsetup.exe", "xaxsetup-0BADF00D\\axsetup.exe"},
       {},
       nullptr},
      {"files directly in the temporary directory",
       {"axsetup.exe", "axsetup-0BADF00D"},
       {},
       nullptr},
      {"a copy still running",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->inUse = true; }},
      {"a read-only copy",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->attributes = kAttrReadOnly; }},
      {"a directory that cannot be removed",
       {lone},
       {lone},
       [&](MemoryHost& h) { h.currentDir = "C:\\TEMP\\" + dir; }},
      {"a junction",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + dir)->attributes |= kAttrReparsePoint; }},
      {"the program's own name",
       {"setup-0BADF00D\\setup.exe", "setup-0BADF00E\\axsetup.exe", lone},
       {"setup-0BADF00D\\setup.exe", "setup-0BADF00D"},
       [](MemoryHost& h) {
         h.modulePath = "C:\\My  App\\setup.exe";
         h.AddFile(h.modulePath, "program");
         h.AddFile("C:\\My  App\\setup.ini");
       }},
  };
  for (const CollectCase& c : cases) {
    MemoryHost h = host;
    RunState s;
    for (const std::string& name : c.planted) {
      if (name.back() == '\\') {
        h.AddDir("C:\\TEMP\\" + name);
      } else {
        h.AddFile("C:\\TEMP\\" + name, name);
      }
    }
    if (c.prepare) c.prepare(h);
    std::vector<std::pair<std::string, MemoryHost::Node>> before;
    for (const std::string& name : c.planted) {
      for (std::string path = "C:\\TEMP\\" + name; path.size() > 8; path.erase(path.rfind('\\'))) {
        if (path.back() != '\\') before.emplace_back(path, *h.Find(path));
      }
    }
    RelocateAndRestart(h, s);
    EXPECT_EQ(h.started.size(), 1u) << c.what;
    EXPECT_TRUE(h.boxes.empty()) << c.what;
    for (const auto& [path, node] : before) {
      bool removed = false;
      for (const std::string& name : c.gone) removed |= path == "C:\\TEMP\\" + name;
      const MemoryHost::Node* now = h.Find(path);
      if (removed) {
        EXPECT_EQ(now, nullptr) << c.what << ": " << path;
        continue;
      }
      ASSERT_NE(now, nullptr) << c.what << ": " << path;
      EXPECT_EQ(now->content, node.content) << c.what << ": " << path;
      EXPECT_EQ(now->attributes, node.attributes) << c.what << ": " << path;
    }
  }
}

TEST_F(RelocateTest, NoSettingsFileIsASilentNoOp) {
  host.DeleteFile("C:\\My  App\\axsetup.ini");
  RelocateAndRestart(host, state);
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(host.boxes.empty());
  for (const auto& line : host.log) {
    EXPECT_EQ(line.rfind("Copy", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("CreateDirectory", 0), std::string::npos) << line;
  }
}

TEST_F(RelocateTest, TheCopyIsStartedOnlyWhenItWasMadeInADirectoryOfItsOwn) {
  enum Setup { kUsual, kSourceMissing, kEveryNameTaken, kNoTemp, kPlantedAfterCreation };
  struct Case {
    Setup setup;
    bool starts;
  };
  const Case cases[] = {{kUsual, true},
                        {kSourceMissing, false},
                        {kEveryNameTaken, false},
                        {kNoTemp, false},
                        {kPlantedAfterCreation, false}};
  for (const Case& c : cases) {
    MemoryHost fresh;
    fresh.AddFile("C:\\My  App\\axsetup.exe", "program");
    fresh.AddFile("C:\\My  App\\axsetup.ini");
    fresh.modulePath = "C:\\My  App\\axsetup.exe";
    fresh.AddDir("C:\\TEMP");
    std::vector<std::string> taken;
    switch (c.setup) {
      case kUsual:
        break;
      case kSourceMissing:
        fresh.modulePath = "C:\\My  App\\gone.exe";
        fresh.AddFile("C:\\My  App\\gone.ini");
        break;
      case kEveryNameTaken:
        // Each name the program would try already exists, with someone's file in it.
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
          taken.push_back("C:\\TEMP\\axsetup-" + HexDigits(0x1000 + attempt * 7919u, 8));
          fresh.AddFile(taken.back() + "\\other.txt", "theirs");
        }
        break;
      case kNoTemp:
        fresh.tempPath = "C:\\NoSuchTemp\\";
        break;
      case kPlantedAfterCreation:
        // Someone fills the new directory between its creation and the copy.
        fresh.afterCreateDirectory = [&](const std::string& dir) {
          fresh.AddFile(dir + "\\axsetup.exe", "planted");
          taken.push_back(dir);
        };
        break;
    }
    RunState run;
    RelocateAndRestart(fresh, run);
    ASSERT_EQ(fresh.started.size(), c.starts ? 1u : 0u) << c.setup;
    EXPECT_TRUE(fresh.boxes.empty());
    if (c.starts) {
      const std::string copy = run.RelocatedCopyPath;
      EXPECT_EQ(fresh.Find(copy)->content, "program");
      EXPECT_EQ(fresh.started[0].commandLine, "\"" + copy + "\" /U\"C:\\My  App\"");
      continue;
    }
    EXPECT_TRUE(fresh.deletionsAtRestart.empty()) << c.setup;
    // No directory of its own is left behind.
    fresh.ListDirectory("C:\\TEMP\\*.*", [&](const DirEntry& entry) {
      if (entry.name.rfind("axsetup-", 0) != 0) return;
      const bool ours =
          std::find(taken.begin(), taken.end(), "C:\\TEMP\\" + entry.name) == taken.end();
      EXPECT_FALSE(ours) << entry.name;
    });
    for (const std::string& dir : taken) {
      const MemoryHost::Node* planted = fresh.Find(dir + "\\axsetup.exe");
      if (c.setup == kPlantedAfterCreation) {
        ASSERT_NE(planted, nullptr);
        EXPECT_EQ(planted->content, "planted");
      } else {
        EXPECT_EQ(planted, nullptr) << dir;
      }
    }
  }
}

TEST_F(RelocateTest, AProgramInADriveRootRelocatesWithTheDrive) {
  host.modulePath = "C:\\axsetup.exe";
  host.AddFile("C:\\axsetup.exe");
  host.AddFile("C:\\axsetup.ini");
  RelocateAndRestart(host, state);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine, "\"" + state.RelocatedCopyPath + "\" /U\"C:\"");
}

struct UninstallTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
    host.AddFile(host.modulePath);
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
    host.AddFile("C:\\App\\axsetup.exe");
    host.AddFile(
        "C:\\App\\axsetup.ini",
        "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nProgramMenuDir=App Tools\nDeskTop=App\n");
    host.AddFile("C:\\App\\grid.ocx");
    host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
    host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
  }
};

TEST_F(UninstallTest, AsksThenUnregistersRemovesShortcutsAndPurgesInThatOrder) {
  host.answers = {kIdYes};
  RunUninstall(host, state, "C:\\App");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\App 中的所有内容？");
  EXPECT_EQ(host.boxes[0].caption, "卸载提示");
  EXPECT_EQ(host.boxes[0].style, 0x34u);
  EXPECT_EQ(state.CurrentArg, "C:\\App\\axsetup.ini");

  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine,
            "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\App\\grid.ocx\"");
  EXPECT_EQ(host.started[0].waitMs, kUnregisterWaitMs);

  const auto at = [&](const std::string& line) {
    for (std::size_t i = 0; i < host.log.size(); ++i) {
      if (host.log[i] == line) return i;
    }
    ADD_FAILURE() << "not done: " << line;
    return host.log.size();
  };
  EXPECT_LT(at("Start " + host.started[0].commandLine),
            at("RemoveDirectory C:\\WINDOWS\\Startmen\\Programs\\App Tools"));
  EXPECT_LT(at("RemoveDirectory C:\\WINDOWS\\Startmen\\Programs\\App Tools"),
            at("Delete C:\\WINDOWS\\Desktop\\App.lnk"));
  EXPECT_LT(at("Delete C:\\WINDOWS\\Desktop\\App.lnk"), at("RemoveDirectory C:\\App"));

  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools"));
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
}

TEST_F(UninstallTest, AnyAnswerButYesChangesNothing) {
  for (int answer : {7, 2, 1}) {
    host.log.clear();
    host.answers = {answer};
    RunUninstall(host, state, "C:\\App");
    EXPECT_TRUE(host.log.empty()) << answer;
    EXPECT_TRUE(host.Exists("C:\\App\\axsetup.ini"));
  }
}

TEST_F(UninstallTest, WithoutTheSettingsFileOnlyThePurgeRuns) {
  host.DeleteFile("C:\\App\\axsetup.ini");
  host.answers = {kIdYes};
  RunUninstall(host, state, "C:\\App");
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
  EXPECT_FALSE(host.Exists("C:\\App"));
}

TEST_F(UninstallTest, ARelativeTargetMeansOneDirectoryThroughout) {
  host.currentDir = "C:\\W";
  host.AddFile("C:\\W\\rel\\axsetup.ini",
               "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nProgramMenuDir=App Tools\n");
  host.AddFile("C:\\W\\rel\\grid.ocx");
  host.AddFile("C:\\TEMP\\axsetup-1\\rel\\other.txt");  // the same name beside the program
  host.answers = {kIdYes};
  RunUninstall(host, state, "rel");
  EXPECT_EQ(host.boxes[0].text, "是否卸载 rel 中的所有内容？");
  EXPECT_EQ(state.CurrentArg, "C:\\W\\rel\\axsetup.ini");
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine,
            "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\W\\rel\\grid.ocx\"");
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools"));
  EXPECT_FALSE(host.Exists("C:\\W\\rel"));
  EXPECT_TRUE(host.Exists("C:\\TEMP\\axsetup-1\\rel\\other.txt"));
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(UninstallTest, TheSettingsFileIsNamedAfterTheRunningProgram) {
  // An installation may ship the program renamed, with its settings file named to match.
  host.modulePath = "C:\\TEMP\\Uninst32-1\\Uninst32.exe";
  host.AddFile(host.modulePath);
  host.AddFile("C:\\App\\Uninst32.ini", "[UnInstall]\nDeskTop=App\n");
  host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\nDeskTop=Other\n");
  host.AddFile("C:\\WINDOWS\\Desktop\\Other.lnk");
  host.answers = {kIdYes};
  RunUninstall(host, state, "C:\\App");
  EXPECT_EQ(state.CurrentArg, "C:\\App\\Uninst32.ini");
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
  EXPECT_TRUE(host.Exists("C:\\WINDOWS\\Desktop\\Other.lnk"));
}

TEST_F(UninstallTest, ADriveRootRunsTheStepsButThePurgeRefuses) {
  struct Case {
    const char* dir;
    const char* settings;
  };
  // "C:" is what a program in a drive root relocates with: its settings file is at that root.
  const Case cases[] = {{"C:\\", "C:\\\\axsetup.ini"}, {"C:", "C:\\axsetup.ini"}};
  for (const Case& c : cases) {
    host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
    host.AddFile("C:\\axsetup.ini", "[UnInstall]\nDeskTop=App\n");
    host.boxes.clear();
    host.answers = {kIdYes};
    RunUninstall(host, state, c.dir);
    EXPECT_EQ(state.CurrentArg, c.settings);
    EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk")) << c.dir;
    ASSERT_EQ(host.boxes.size(), 2u) << c.dir;
    EXPECT_EQ(host.boxes[1].text,
              "不能删除 [" + std::string(c.dir) + "] 目录内容，它可能是驱动器。");
    EXPECT_TRUE(host.Exists("C:\\axsetup.ini"));
  }
}

TEST_F(UninstallTest, EachUnregistrationIsWaitedForSoThePurgeFindsTheControlFree) {
  // The registration program holds the control it is given for as long as it runs.
  host.runTimes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 3000;
  host.answers = {kIdYes};
  RunUninstall(host, state, "C:\\App");
  EXPECT_EQ(host.boxes.size(), 1u);  // the question alone: no file was in use
  EXPECT_FALSE(host.Exists("C:\\App\\grid.ocx"));
  EXPECT_FALSE(host.Exists("C:\\App"));
}

TEST_F(UninstallTest, EveryOutcomeHasItsExitCode) {
  struct Case {
    const char* what;
    const char* dir;
    int code;
    std::function<void(MemoryHost&, RunState&)> prepare;
  };
  const Case cases[] = {
      {"everything removed", "C:\\App", kExitSuccess, nullptr},
      {"answered No", "C:\\App", kExitDeclined, [](MemoryHost& h, RunState&) { h.answers = {7}; }},
      {"silent", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState& s) {
         h.answers.clear();
         h.failOnBox = true;
         s.SilentSwitch = true;
       }},
      {"a read-only file", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) { h.AddFile("C:\\App\\ro.txt", "", kAttrReadOnly); }},
      {"no settings file", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) { h.DeleteFile("C:\\App\\axsetup.ini"); }},
      {"no menu folder and no shortcut", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) {
         h.DeleteFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
         h.RemoveDirectory("C:\\WINDOWS\\Startmen\\Programs\\App Tools");
         h.DeleteFile("C:\\WINDOWS\\Desktop\\App.lnk");
       }},
      {"a registration program that fails", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) { h.exitCodes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 3; }},
      {"a file held open", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) { h.Find("C:\\App\\grid.ocx")->inUse = true; }},
      {"a registration program still running", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) {
         h.runTimes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = kUnregisterWaitMs + 1000;
       }},
      {"a sub-directory", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) { h.AddFile("C:\\App\\sub\\x.txt"); }},
      {"a file held in the menu folder", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) {
         h.Find("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk")->inUse = true;
       }},
      {"a sub-directory in the menu folder", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) {
         h.AddDir("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\More");
       }},
      {"a shortcut held open", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) { h.Find("C:\\WINDOWS\\Desktop\\App.lnk")->inUse = true; }},
      {"a drive root", "C:\\", kExitFailed, nullptr},
      {"a drive name", "C:", kExitFailed, nullptr},
      {"no such directory", "C:\\Gone", kExitFailed, nullptr},
      {"no such relative directory", "Gone", kExitFailed, nullptr},
      {"a file, not a directory", "C:\\App\\grid.ocx", kExitFailed, nullptr},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    RunState s;
    h.answers = {kIdYes};  // then every notice is dismissed
    if (c.prepare) c.prepare(h, s);
    s.UninstallDir = c.dir;
    // Without its settings file nothing names the menu folder and the shortcut.
    const bool named = h.Exists("C:\\App\\axsetup.ini");
    EXPECT_EQ(RunUninstallMode(h, s), c.code) << c.what;
    if (c.code != kExitSuccess) continue;
    EXPECT_FALSE(h.Exists("C:\\App")) << c.what;
    if (named) {
      EXPECT_FALSE(h.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools")) << c.what;
      EXPECT_FALSE(h.Exists("C:\\WINDOWS\\Desktop\\App.lnk")) << c.what;
    }
  }
}

}  // namespace
}  // namespace axsetup
