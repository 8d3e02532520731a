// Relocation and the confirmed uninstall sequence.
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include "host/memory_host.h"
#include "locations/shell_folders.h"
#include "registration/registration.h"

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

TEST_F(RelocateTest, NothingIsStartedWhenTheCopyFails) {
  host.modulePath = "C:\\My  App\\gone.exe";  // the copy's source is missing
  host.AddFile("C:\\My  App\\gone.ini");
  RelocateAndRestart(host, state);
  EXPECT_TRUE(host.started.empty());
  EXPECT_FALSE(host.Exists(state.RelocatedCopyPath));
  EXPECT_FALSE(host.Exists(state.RelocatedCopyPath.substr(0, state.RelocatedCopyPath.rfind('\\'))));
}

TEST_F(RelocateTest, NothingIsStartedWithoutAFreshDirectory) {
  host.tempPath = "C:\\NoSuchTemp\\";
  RelocateAndRestart(host, state);
  EXPECT_TRUE(host.started.empty());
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
  host.AddFile("C:\\axsetup.ini", "[UnInstall]\nDeskTop=App\n");
  host.answers = {kIdYes};
  RunUninstall(host, state, "C:\\");
  EXPECT_EQ(state.CurrentArg, "C:\\\\axsetup.ini");
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, "不能删除 [C:\\] 目录内容，它可能是驱动器。");
  EXPECT_TRUE(host.Exists("C:\\axsetup.ini"));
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

}  // namespace
}  // namespace axsetup
