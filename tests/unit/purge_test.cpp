// Directory purge.
#include "uninstall/purge.h"

#include <gtest/gtest.h>

#include "support/memory_host.h"

namespace axsetup {
namespace {

struct PurgeTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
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
  // Only the read-only file had its attributes changed, by the exact name it was listed under.
  std::vector<std::string> attributeChanges;
  for (const auto& line : host.log) {
    if (line.rfind("SetAttributes", 0) == 0) attributeChanges.push_back(line);
  }
  EXPECT_EQ(attributeChanges, std::vector<std::string>{"SetAttributes \\\\?\\C:\\App\\ro.dll"});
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
  host.AddFile("C:\\App\\a.txt");
  host.AddFile("C:\\App\\busy.dll", "", kAttrReadOnly);
  host.Find("C:\\App\\busy.dll")->inUse = true;
  host.AddFile("C:\\App\\z.txt");
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\App").deleted, 2);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "无法删除 [C:\\App\\busy.dll] 文件，可能正在使用。");
  EXPECT_EQ(host.boxes[0].caption, "提示信息");
  EXPECT_EQ(host.boxes[0].style, 0u);
  // Made archive-only for the attempt, and not restored.
  EXPECT_EQ(host.Find("C:\\App\\busy.dll")->attributes, kAttrArchive);
  EXPECT_TRUE(host.Exists("C:\\App"));
}

TEST_F(PurgeTest, TheRunningProgramsOwnDirectoryStays) {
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
  for (const char* dir : refused) {
    host.boxes.clear();
    const std::string before = host.currentDir;
    EXPECT_EQ(PurgeDirectory(host, state, dir).deleted, 0) << dir;
    ASSERT_EQ(host.boxes.size(), 1u) << dir;
    EXPECT_EQ(host.boxes[0].text, "不能删除 [" + std::string(dir) + "] 目录内容，它可能是驱动器。");
    EXPECT_EQ(host.currentDir, before) << dir;
  }
  EXPECT_TRUE(host.Exists("C:\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\App\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\Mounted\\keep.txt"));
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
  EXPECT_TRUE(host.Exists("C:\\keep.txt"));
  EXPECT_TRUE(host.Exists("C:\\Elsewhere\\keep.txt"));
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
  EXPECT_EQ(PurgeDirectory(host, state, "C:\\Missing").deleted, 0);
  EXPECT_FALSE(host.Exists("C:\\Empty"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PurgeTest, ATrailingBackslashStaysInThePaths) {
  host.AddFile("C:\\App\\busy.txt");
  host.Find("C:\\App\\busy.txt")->inUse = true;
  PurgeDirectory(host, state, "C:\\App\\");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "无法删除 [C:\\App\\\\busy.txt] 文件，可能正在使用。");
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
