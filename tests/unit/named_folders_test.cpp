// The sub-folders an uninstall removes whole: which values name one, how each is reached and
// walked, and what a run that leaves one tells.
#include "uninstall/named_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/messages.h"
#include "settings/sub_dirs.h"
#include "support/memory_host.h"
#include "uninstall/link_rule.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

// TakeSubDir either accepts a value and returns it in one spelling, or refuses it, leaves the
// folder empty and gives a reason. Forward slashes become backslashes and a single trailing
// separator is dropped, so plugins/codecs/ gives plugins\codecs, while two trailing separators are
// refused. Device names match as a whole and with any extension: nul.txt is refused, but console
// and com10 pass.
TEST(SubDirValue, PlainFoldersAreTakenAndEverythingElseIsRefused) {
  const struct {
    const char* value;
    const char* folder;  // empty: refused
  } rows[] = {
      {"bin", "bin"},
      {"plugins\\codecs", "plugins\\codecs"},
      {"plugins/codecs/", "plugins\\codecs"},
      {"bin\\", "bin"},
      {".config", ".config"},
      {"a b", "a b"},
      {"console", "console"},
      {"com10", "com10"},
      {"\\bin", ""},
      {"/bin", ""},
      {"\\\\server\\share", ""},
      {"\\\\?\\C:\\App", ""},
      {"\\\\.\\C:", ""},
      {"C:\\App\\bin", ""},
      {"C:bin", ""},
      {"bin:stream", ""},
      {"..", ""},
      {"bin\\..\\..", ""},
      {".", ""},
      {"bin\\. .", ""},
      {"bin\\\\x", ""},
      {"bin\\\\", ""},
      {"bin.", ""},
      {"bin \\x", ""},
      {"CON", ""},
      {"nul.txt", ""},
      {"x\\Com1.dll", ""},
      {"lpt9", ""},
      {"AUX .log", ""},
      {"conin$", ""},
  };
  for (const auto& row : rows) {
    std::string folder;
    std::string why;
    const bool taken = TakeSubDir(row.value, folder, why);
    // The folder column decides all three checks. An empty one means the call must return false,
    // leave folder empty and fill why; otherwise why must stay empty.
    EXPECT_EQ(taken, *row.folder != 0) << row.value;
    EXPECT_EQ(folder, row.folder) << row.value;
    EXPECT_EQ(why.empty(), taken) << row.value << ": " << why;
  }
}

// Each test starts from a program directory with two files of its own, while the running module
// lies outside it under TEMP, so C:\App\axsetup.exe can be deleted like the rest. Tests add
// folders and settings, call Uninstall, then check the host's files, its call log, its boxes and
// the run's log.
struct NamedFoldersTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    // The tests that expect deletions queued for the restart run elevated; the one that clears
    // this expects a notice about the held file instead.
    host.elevated = true;
    host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";  // the relocated copy
    host.AddFile(host.modulePath);
    host.AddDir("C:\\WINDOWS\\Temp");
    host.AddFile("C:\\App\\axsetup.exe", "program");
    host.AddFile("C:\\App\\app.dll");
    SetLogPath(host, state, "C:\\log.txt");
  }
  // Replaces the whole settings file, so a second call in the same test drops the keys of the
  // first.
  void Settings(const std::string& uninstall) {
    host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\n" + uninstall);
  }
  int Uninstall() {
    // Assigned and not appended, so each run in a test that uninstalls several times has exactly
    // one Yes waiting.
    host.answers = {kIdYes};
    return RunUninstall(host, state, "C:\\App");
  }
  std::string LogText() { return host.Find("C:\\log.txt")->content; }
  // Matches any part of the log, so a caller that needs the whole message must include the
  // characters around it.
  bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }
  std::vector<std::string> Notices() {
    std::vector<std::string> texts;
    for (const auto& box : host.boxes) {
      // Boxes under any other caption are left out, so a run can show one and still count as
      // having given no notice.
      if (box.caption == "提示信息") texts.push_back(box.text);
    }
    return texts;
  }
  // Where a call first appears in the host's log.
  std::size_t At(const std::string& call) {
    for (std::size_t i = 0; i < host.log.size(); ++i) {
      if (host.log[i] == call) return i;
    }
    // A missing call fails the test here. The size returned lies past every real index, so an
    // order check with the missing call on its left fails too.
    ADD_FAILURE() << "not done: " << call;
    return host.log.size();
  }
};

TEST_F(NamedFoldersTest, TheKeysAreReadUpToTheFirstEmptyOneARefusedValueSkipped) {
  Settings(
      "SubDir1=bin\nSubDir2=..\\Other\nSubDir3=plugins\\a\nSubDir4=Plugins\\\nSubDir5=bin\n"
      "SubDir6=\nSubDir7=docs\n");
  EXPECT_EQ(ReadNamedFolders(host, state, "C:\\App\\axsetup.ini"),
            (std::vector<std::string>{"bin", "Plugins"}));
  EXPECT_TRUE(Logged("refused SubDir2=..\\Other: it has a component of dots and blanks"));
  Settings("SubDir2=bin\n");
  EXPECT_TRUE(ReadNamedFolders(host, state, "C:\\App\\axsetup.ini").empty());
}

TEST_F(NamedFoldersTest, NamedTreesGoWholeTheDeepestFirstAndTheSettingsFileLast) {
  // BIN must find the folder bin whatever its case, and the third key names a folder already
  // inside the second.
  Settings("SubDir1=BIN\nSubDir2=plugins\nSubDir3=plugins\\a\\b\n");
  host.AddFile("C:\\App\\bin\\grid.ocx");
  host.AddFile("C:\\App\\plugins\\top.dll");
  // Neither attribute may keep the file, or the folders above it could not be removed.
  host.AddFile("C:\\App\\plugins\\a\\mid.dll", "", kAttrReadOnly | kAttrHidden);
  host.AddFile("C:\\App\\plugins\\a\\b\\deep.dll");
  host.AddDir("C:\\App\\plugins\\a\\empty");
  EXPECT_EQ(Uninstall(), kExitSuccess);
  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_TRUE(Notices().empty());
  EXPECT_LT(At("Delete \\\\?\\C:\\App\\plugins\\top.dll"),
            At("Delete \\\\?\\C:\\App\\plugins\\a\\b\\deep.dll"));
  EXPECT_LT(At("Delete \\\\?\\C:\\App\\plugins\\a\\b\\deep.dll"),
            At("RemoveDirectory C:\\App\\plugins\\a\\b"));
  EXPECT_LT(At("RemoveDirectory C:\\App\\plugins\\a\\b"),
            At("RemoveDirectory C:\\App\\plugins\\a"));
  EXPECT_LT(At("RemoveDirectory C:\\App\\plugins\\a"), At("RemoveDirectory C:\\App\\plugins"));
  // The settings file holds the SubDir keys, so it must outlive every named tree: a run that stops
  // earlier still leaves the next one the names it needs.
  EXPECT_LT(At("RemoveDirectory C:\\App\\plugins"), At("Delete \\\\?\\C:\\App\\axsetup.ini"));
  EXPECT_LT(At("RemoveDirectory C:\\App\\bin"), At("Delete \\\\?\\C:\\App\\axsetup.ini"));
  // Each folder below the named one opened through its parent, never by a path.
  At("OpenEntryDirectory \\\\?\\C:\\App\\plugins\\a\\b");
  for (const std::string& call : host.log) {
    // rfind from position 0 gives 0 only when the call starts with this text. The backslash at the
    // end of the prefix lets the opening of C:\App itself pass.
    EXPECT_NE(call.rfind("OpenDirectory C:\\App\\", 0), 0u) << call;
  }
}

// Four folders stay: cache, data, help and logs. The notice names the first three in alphabetical
// order and counts logs as the one further item. The settings and program files stay as well, so
// that the uninstall can be run again, but the notice does not count them.
TEST_F(NamedFoldersTest, WithoutKeysEverySubFolderStaysAndTheRunEndsWithOneNotice) {
  for (const char* folder : {"data", "logs", "cache", "help", "bin"}) {
    host.AddFile(std::string("C:\\App\\") + folder + "\\x.txt");
  }
  Settings("SubDir1=bin\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_FALSE(host.Exists("C:\\App\\bin"));
  EXPECT_FALSE(host.Exists("C:\\App\\app.dll"));
  for (const char* kept : {"data\\x.txt", "axsetup.ini", "axsetup.exe"}) {
    EXPECT_TRUE(host.Exists(std::string("C:\\App\\") + kept)) << kept;
  }
  EXPECT_TRUE(Logged("kept sub-folder C:\\App\\data: not named in [UnInstall] SubDirN"));
  EXPECT_EQ(Notices(),
            std::vector<std::string>{
                "未能删除 [C:\\App] 中的 [cache]、[data]、[help] 及另外 1 项，该目录已保留。"
                "删除它们后，可在“程序和功能”中再次运行卸载。"});
}

// The silent run leaves its reason in the log only. In the second run both data and busy.dll stay,
// yet only the busy file gets a box, since one notice already tells the user that the uninstall is
// incomplete.
TEST_F(NamedFoldersTest, TheEndNoticeComesOnlyWhereNothingWasToldAndBoxesShow) {
  host.AddFile("C:\\App\\data\\x.txt");
  Settings("");
  state.SilentSwitch = true;
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(Logged("kept sub-folder C:\\App\\data: not named in [UnInstall] SubDirN"));
  // A file in use was told of already: no second notice.
  state.SilentSwitch = false;
  host.AddFile("C:\\App\\busy.dll");
  host.Find("C:\\App\\busy.dll")->inUse = true;
  host.elevated = false;
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_EQ(Notices(),
            std::vector<std::string>{"无法删除 [C:\\App\\busy.dll] 文件，可能正在使用。"});
}

// Windows opens a link itself, and it goes; Wine opens its target, and it stays (1603). Either
// way its target is untouched.
TEST_F(NamedFoldersTest, ALinkIsRemovedAsOneAndNeverEntered) {
  for (const bool wine : {false, true}) {
    SCOPED_TRACE(wine ? "links open their targets" : "links open themselves");
    // Both passes share one fixture, so host and state are replaced and SetUp is run again by
    // hand; otherwise the second pass would start from what the first one left.
    host = MemoryHost();
    state = RunState();
    SetUp();
    host.linksOpenAsTargets = wine;
    host.fileLinksOpenTargets = wine;
    host.AddFile("C:\\Outside\\sentinel.txt", "theirs");
    host.AddDir("C:\\Outside\\empty");
    host.AddLink("C:\\App\\cache", "C:\\Outside\\empty");  // named, and a link
    host.AddLink("C:\\App\\plugins\\profile", "C:\\Outside");
    host.AddFileLink("C:\\App\\plugins\\sentinel.txt", "C:\\Outside\\sentinel.txt");
    host.AddFile("C:\\App\\plugins\\own.dll");
    Settings("SubDir1=cache\nSubDir2=plugins\n");
    // When links open their targets, cache and plugins\profile cannot be removed, so their parents
    // and the settings file stay and the run fails. own.dll is an ordinary file and goes in both
    // passes.
    EXPECT_EQ(Uninstall(), wine ? kExitFailed : kExitSuccess);
    EXPECT_EQ(host.Find("C:\\Outside\\sentinel.txt")->content, "theirs");
    EXPECT_TRUE(host.Exists("C:\\Outside\\empty"));
    EXPECT_FALSE(host.Exists("C:\\App\\plugins\\own.dll"));
    for (const char* link : {"cache", "plugins\\profile", "axsetup.ini"}) {
      EXPECT_EQ(host.Exists(std::string("C:\\App\\") + link), wine) << link;
    }
  }
}

// The named folder is data\a, but data is a link, so the walk stops there. The log names the
// component that stopped it, C:\App\data, and not the full folder asked for.
TEST_F(NamedFoldersTest, ALinkOnTheWayLeavesTheFolderUnreached) {
  host.AddDir("C:\\Outside\\a");
  host.AddLink("C:\\App\\data", "C:\\Outside");
  Settings("SubDir1=data\\a\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists("C:\\Outside\\a"));
  EXPECT_TRUE(host.Exists("C:\\App\\axsetup.ini"));
  EXPECT_TRUE(Logged("not reached C:\\App\\data: a link is never entered"));
}

// BIN equals both Bin and bin when case is ignored, and nothing tells which one was meant, so both
// stay and the run fails.
TEST_F(NamedFoldersTest, TwinsOfANamedFolderAreNeitherReached) {
  // The double keeps the case of a case-sensitive directory's own entries only: empty twins.
  host.caseSensitive = {"c:\\app"};
  host.AddDir("C:\\App\\Bin");
  host.AddDir("C:\\App\\bin");
  Settings("SubDir1=BIN\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists("C:\\App\\Bin"));
  EXPECT_TRUE(host.Exists("C:\\App\\bin"));
  EXPECT_TRUE(Logged("not reached C:\\App\\BIN: more than one entry matches its name"));
}

// Entries of these two kinds are kept even inside a named tree. The ordinary file beside them
// still goes, and data stays because it is not empty.
TEST_F(NamedFoldersTest, AMountPointOrAForeignFolderInsideATreeIsKept) {
  host.AddReparsePoint("C:\\App\\data\\volume", kTagMountPoint, true,
                       "\\??\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\");
  host.AddReparsePoint("C:\\App\\data\\cloud", kTagCloud, true, "");
  host.AddFile("C:\\App\\data\\x.txt");
  Settings("SubDir1=data\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists("C:\\App\\data\\volume"));
  EXPECT_TRUE(host.Exists("C:\\App\\data\\cloud"));
  EXPECT_FALSE(host.Exists("C:\\App\\data\\x.txt"));
  EXPECT_TRUE(Logged("kept C:\\App\\data\\volume: a volume's mount point is kept"));
  EXPECT_TRUE(Logged("kept C:\\App\\data\\cloud: its contents live elsewhere"));
  EXPECT_TRUE(Logged("directory stays C:\\App\\data: something in it stays"));
}

TEST_F(NamedFoldersTest, FolderDepthIsCappedWhateverThePathsLength) {
  std::string deepest = "C:\\App\\bin";
  // Adds kMaxTreeDepth one-digit folders below bin, so the file lies in the deepest folder still
  // allowed. At 1000 levels the path has some 2000 characters, far beyond the classic 260, which
  // shows that depth and not length is the limit.
  for (int level = 0; level < kMaxTreeDepth; ++level) deepest += "\\" + std::to_string(level % 10);
  host.AddFile(deepest + "\\at-the-cap.txt");
  Settings("SubDir1=bin\n");
  EXPECT_EQ(Uninstall(), kExitSuccess);
  EXPECT_FALSE(host.Exists("C:\\App"));
  // The first run removed C:\App altogether, so the program file and the settings are put back.
  // The folder past is then one level beyond the cap.
  host.AddFile("C:\\App\\axsetup.exe", "program");
  host.AddFile(deepest + "\\past\\it.txt");
  Settings("SubDir1=bin\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists(deepest + "\\past\\it.txt"));
  EXPECT_FALSE(host.Exists(deepest + "\\at-the-cap.txt"));
  EXPECT_TRUE(Logged("kept " + deepest + "\\past: deeper than 1000 folders below the one named"));
}

TEST_F(NamedFoldersTest, AHeldFileThreeLevelsDownGoesAsideOrWaitsInPlaceWithItsFolders) {
  // Running: it can be renamed, into a protected directory of the run's, and the folders go.
  host.AddFile("C:\\App\\plugins\\a\\b\\held.dll");
  host.Find("C:\\App\\plugins\\a\\b\\held.dll")->running = true;
  Settings("SubDir1=plugins\n");
  EXPECT_EQ(Uninstall(), kExitRestartRequired);
  EXPECT_FALSE(host.Exists("C:\\App"));
  // An assertion that ends the test, because the next lines index into the queue.
  ASSERT_EQ(host.deletionsAtRestart.size(), 2u);
  EXPECT_EQ(host.deletionsAtRestart[0].rfind("C:\\WINDOWS\\Temp\\", 0), 0u);
  // The mark is still on the file at its new path, so it was moved there and not replaced by a
  // copy.
  EXPECT_EQ(host.Find(host.deletionsAtRestart[0])->running, true);

  // Held open: it cannot be renamed, and waits in place, its folders after it, the deepest
  // first, then the directory; the settings file and the program's file go now.
  host.deletionsAtRestart.clear();
  host.AddFile("C:\\App\\axsetup.exe", "program");
  host.AddFile("C:\\App\\plugins\\a\\b\\held.dll");
  host.AddFile("C:\\App\\plugins\\a\\b\\free.dll");
  host.Find("C:\\App\\plugins\\a\\b\\held.dll")->inUse = true;
  Settings("SubDir1=plugins\n");
  EXPECT_EQ(Uninstall(), kExitRestartRequired);
  // The order matters: at the restart a directory can be removed only once it is empty, so each
  // folder must come after everything inside it.
  EXPECT_EQ(host.deletionsAtRestart,
            (std::vector<std::string>{"\\\\?\\C:\\App\\plugins\\a\\b\\held.dll",
                                      "\\\\?\\C:\\App\\plugins\\a\\b", "\\\\?\\C:\\App\\plugins\\a",
                                      "\\\\?\\C:\\App\\plugins", "\\\\?\\C:\\App"}));
  EXPECT_FALSE(host.Exists("C:\\App\\plugins\\a\\b\\free.dll"));
  EXPECT_FALSE(host.Exists("C:\\App\\axsetup.ini"));

  // Where others may change a folder on its way, nothing waits in place: it stays, and so does
  // the way back.
  host.deletionsAtRestart.clear();
  host.AddFile("C:\\App\\axsetup.exe", "program");
  Settings("SubDir1=plugins\n");
  // held.dll is still in place and in use from the run before. One open folder on its path is
  // enough to rule out waiting: a queued path is looked up by name at the restart, and by then
  // that folder could lead elsewhere.
  host.openToOthers = {"C:\\App\\plugins\\a"};
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.deletionsAtRestart.empty());
  EXPECT_TRUE(host.Exists("C:\\App\\axsetup.ini"));
  EXPECT_TRUE(
      Logged("not deleted C:\\App\\plugins\\a\\b\\held.dll: error 32 "
             "ERROR_SHARING_VIOLATION: not moved aside (error 32); kept: others may "
             "change a folder on its path"));
}

// The trees' files go to the host as one batch; what stays for good must still keep its own
// folder and those above it, and queue none of them.
TEST_F(NamedFoldersTest, AFileThatStaysForGoodKeepsItsFoldersAndQueuesNone) {
  // With this off, the read-only file with two names stays for good. Attributes belong to the file
  // and not to a name, so clearing read-only would show under the other name too.
  host.posixDeletion = false;
  host.AddFile("C:\\App\\plugins\\a\\b\\ro.dll", "", kAttrReadOnly);
  host.Find("C:\\App\\plugins\\a\\b\\ro.dll")->names = 2;
  host.AddFile("C:\\App\\plugins\\a\\b\\held.dll");
  host.Find("C:\\App\\plugins\\a\\b\\held.dll")->inUse = true;
  host.AddFile("C:\\App\\plugins\\c\\free.dll");
  Settings("SubDir1=plugins\n");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists("C:\\App\\plugins\\a\\b\\ro.dll"));
  EXPECT_FALSE(host.Exists("C:\\App\\plugins\\c"));
  // held.dll is still queued by itself, but none of its folders follow it, since ro.dll will keep
  // them from being empty. The lasting leftover also decides the exit code: failed, and not
  // restart required.
  EXPECT_EQ(host.deletionsAtRestart,
            (std::vector<std::string>{"\\\\?\\C:\\App\\plugins\\a\\b\\held.dll"}));
  for (const char* folder : {"plugins\\a\\b", "plugins\\a", "plugins"}) {
    EXPECT_TRUE(
        Logged(std::string("directory stays C:\\App\\") + folder + ": something in it stays"))
        << folder;
  }
}

// Each sub-folder that stays is named in the log once, with why: not named by a SubDir key, a
// link (never entered), a volume's mount point, a named folder reached only through a link.
TEST_F(NamedFoldersTest, EachSubFolderThatStaysIsLoggedWithWhy) {
  Settings("SubDir1=via\\inner\n");
  host.AddFile("C:\\App\\data\\x.txt");
  host.AddFile("C:\\Other\\inner\\keep.txt");
  host.AddLink("C:\\App\\via", "C:\\Other");
  host.AddReparsePoint("C:\\App\\volume", kTagMountPoint, true,
                       "\\??\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\");
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_TRUE(host.Exists("C:\\Other\\inner\\keep.txt"));
  for (const char* line : {"kept sub-folder C:\\App\\data: not named in [UnInstall] SubDirN",
                           "kept sub-folder C:\\App\\via: a link, never entered",
                           "kept C:\\App\\volume: a volume's mount point"}) {
    // The leading blank and the line end pin the whole message, so extra text after the reason
    // would fail the check.
    EXPECT_TRUE(Logged(std::string(" ") + line + "\r\n")) << line << "\n" << LogText();
  }
  // Each once, with its own reason.
  EXPECT_FALSE(Logged("kept sub-folder C:\\App\\via: not named"));
  EXPECT_FALSE(Logged("kept sub-folder C:\\App\\volume"));
  EXPECT_TRUE(Logged("not reached C:\\App\\via: a link is never entered"));
}

TEST_F(NamedFoldersTest, ProgressCountsTheTreesFilesAndFolders) {
  host.AddFile("C:\\App\\bin\\a.dll");
  host.AddFile("C:\\App\\bin\\sub\\b.dll");
  Settings("SubDir1=bin\n");
  EXPECT_EQ(Uninstall(), kExitSuccess);
  // Must hold before windows[0] is read below.
  ASSERT_EQ(host.windows.size(), 1u);
  // The listing, app.dll, two files and two folders of the tree, the settings and program files.
  EXPECT_EQ(host.windows[0].totalAtClose, host.windows[0].doneAtClose);
  EXPECT_EQ(host.windows[0].doneAtClose, 1 + 1 + 4 + 2);
}

}  // namespace
}  // namespace axsetup
