// Removing the menu folder and the desktop shortcut.
#include "uninstall/shortcuts.h"

#include <gtest/gtest.h>

#include "locations/shell_folders.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

// Runs RemoveShortcuts against an in-memory host and checks what is gone, what stays and what the
// user is told. The fixture registers the current user's shell folders; a test then plants files,
// links or registry values and calls Remove, which writes a settings file and hands its path to
// the function under test. Several calls in one test share the same host and state, so a later
// call works on whatever the earlier ones left. Expectations read the host's files, notices and
// call log, and the returned PurgeResult.
constexpr const char* kPrograms = "C:\\Users\\me\\Start Menu\\Programs";
constexpr const char* kDesktop = "C:\\Users\\me\\Desktop";
constexpr const char* kCommonPrograms = "C:\\ProgramData\\Start Menu\\Programs";
constexpr const char* kCommonDesktop = "C:\\Users\\Public\\Desktop";
// These are the predefined keys HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Per-user folders are
// registered under the first, the "Common" ones under the second.
constexpr std::uint32_t kCurrentUser = 0x80000001u;
constexpr std::uint32_t kLocalMachine = 0x80000002u;

struct ShortcutsTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
    host.AddFile(host.modulePath);
    // Programs is registered with a trailing backslash and Desktop without one, so the default
    // setup covers both spellings of a folder value.
    SetFolder(kCurrentUser, "Programs", std::string(kPrograms) + "\\");
    SetFolder(kCurrentUser, "Desktop", kDesktop);
  }
  // Supplies the section header itself, so callers pass only key lines, each ending in a newline.
  // The settings path is the same on every call: a test that calls this repeatedly relies on the
  // new content taking the place of the old.
  PurgeResult Remove(const std::string& uninstallSection) {
    host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\n" + uninstallSection);
    return RemoveShortcuts(host, state, "C:\\App\\axsetup.ini");
  }
  // Stores plain text that is not marked expandable. A test that needs environment variables
  // expanded has to build its RegistryValue itself.
  void SetFolder(std::uint32_t root, const char* name, const std::string& value) {
    host.SetRegistry(root, ShellFoldersKey, name, {RegistryValueKind::rvText, value});
  }
  // Kept out of SetUp so that a test has all-users folders only when it asks for them; otherwise
  // the counts and notices come from the current user's folders alone.
  void SetCommonFolders() {
    SetFolder(kLocalMachine, "Common Programs", kCommonPrograms);
    SetFolder(kLocalMachine, "Common Desktop", kCommonDesktop);
  }
  std::string Programs(const std::string& rest) { return std::string(kPrograms) + "\\" + rest; }
  std::string Desktop(const std::string& rest) { return std::string(kDesktop) + "\\" + rest; }
};

TEST_F(ShortcutsTest, RemovesTheMenuFolderAndTheShortcut) {
  host.AddFile(Programs("App Tools\\App.lnk"));
  // A read-only file must not keep the menu folder alive. The desktop shortcut follows a different
  // rule, where the attribute is respected and the file stays.
  host.AddFile(Programs("App Tools\\Help.lnk"), "", kAttrReadOnly);
  host.AddFile(Desktop("App.lnk"));
  host.AddFile(Desktop("App.pif"));
  Remove("ProgramMenuDir=App Tools\nDeskTop=App\n");
  EXPECT_FALSE(host.Exists(Programs("App Tools")));
  EXPECT_FALSE(host.Exists(Desktop("App.lnk")));
  EXPECT_TRUE(host.Exists(Desktop("App.pif")));
  EXPECT_TRUE(host.boxes.empty());
}

// Files directly in the menu folder go, but its sub-folders are not entered. With Extras still
// inside, the folder is not empty and has to stay.
TEST_F(ShortcutsTest, ASubFolderKeepsTheMenuFolder) {
  host.AddFile(Programs("App Tools\\App.lnk"));
  host.AddFile(Programs("App Tools\\Extras\\x.lnk"));
  Remove("ProgramMenuDir=App Tools\n");
  EXPECT_FALSE(host.Exists(Programs("App Tools\\App.lnk")));
  EXPECT_TRUE(host.Exists(Programs("App Tools\\Extras\\x.lnk")));
}

TEST_F(ShortcutsTest, ADeeperValueNamesOnlyTheDeepestFolder) {
  host.AddFile(Programs("Vendor\\App\\App.lnk"));
  host.AddFile(Programs("Vendor\\Other.lnk"));
  Remove("ProgramMenuDir=Vendor\\App\n");
  EXPECT_FALSE(host.Exists(Programs("Vendor\\App")));
  EXPECT_TRUE(host.Exists(Programs("Vendor\\Other.lnk")));
}

TEST_F(ShortcutsTest, LnkIsAppendedOnceAndFailuresPassSilently) {
  host.AddFile(Desktop("App.lnk"));
  // The extension is added whatever the value ends in, so this asks for App.lnk.lnk. That file
  // does not exist, App.lnk is left alone, and the miss raises no notice.
  Remove("DeskTop=App.lnk\n");
  EXPECT_TRUE(host.Exists(Desktop("App.lnk")));
  EXPECT_TRUE(host.boxes.empty());

  host.AddFile(Desktop("Ro.lnk"), "", kAttrReadOnly);
  Remove("DeskTop=Ro\n");
  EXPECT_TRUE(host.Exists(Desktop("Ro.lnk")));  // no attribute change here
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ShortcutsTest, FoldersAreLookedUpOnlyForValuesThatAreSet) {
  host.AddFile(Programs("x.lnk"));
  Remove("");
  EXPECT_TRUE(host.Exists(Programs("x.lnk")));
  // The word is searched for anywhere in the line, so every logged call with "Delete" in its name
  // would fail this, whichever variant it is.
  for (const auto& line : host.log) EXPECT_EQ(line.find("Delete"), std::string::npos) << line;
}

TEST_F(ShortcutsTest, AMenuFolderThatIsALinkIsNotEntered) {
  host.AddFile("C:\\Users\\me\\Documents\\keep.txt");
  // Following this link would empty the user's Documents folder, which is why keep.txt is the file
  // to watch.
  host.AddLink(Programs("App Tools"), "C:\\Users\\me\\Documents");
  Remove("ProgramMenuDir=App Tools\n");
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\Documents\\keep.txt"));
  EXPECT_TRUE(host.boxes.empty());
}

// A link is removed by its own name, never entered: only from a parent inside the folder.
TEST_F(ShortcutsTest, ALinkAtTheEndOfAMenuPathGoesOnlyFromInsideTheProgramsFolder) {
  host.AddFile("C:\\Outside\\Target\\keep.txt");
  // Followed through Vendor, the value Vendor\App Tools ends at C:\Outside\App Tools, which is
  // itself a link. Its parent is therefore outside the Programs folder, although the text of the
  // value never leaves it.
  host.AddLink(Programs("Vendor"), "C:\\Outside");
  host.AddLink("C:\\Outside\\App Tools", "C:\\Outside\\Target");
  // Both passes use the same planted links, which works only because neither pass may remove any
  // of them.
  for (const bool wineOpensTargets : {false, true}) {
    host.fileLinksOpenTargets = wineOpensTargets;
    const PurgeResult result = Remove("ProgramMenuDir=Vendor\\App Tools\n");
    EXPECT_TRUE(result.removed) << wineOpensTargets;  // ignored like a value that leaves
    EXPECT_EQ(result.kept, 0) << wineOpensTargets;
    EXPECT_TRUE(host.Exists("C:\\Outside\\App Tools")) << wineOpensTargets;
    EXPECT_TRUE(host.Exists("C:\\Outside\\Target\\keep.txt")) << wineOpensTargets;
  }
  // The counterpart: these two links have the parents Programs\Real and Programs, both really
  // inside. The links themselves go, while the directory they lead to keeps its file.
  host.AddLink(Programs("Real\\App Tools"), "C:\\Outside\\Target");
  host.AddLink(Programs("App Tools"), "C:\\Outside\\Target");
  for (const char* value : {"Real\\App Tools", "App Tools"}) {
    const PurgeResult result = Remove(std::string("ProgramMenuDir=") + value + "\n");
    EXPECT_TRUE(result.removed) << value;
    EXPECT_FALSE(host.Exists(Programs(value))) << value;
    EXPECT_TRUE(host.Exists("C:\\Outside\\Target\\keep.txt")) << value;
  }
  EXPECT_TRUE(host.Exists("C:\\Outside\\App Tools"));
  EXPECT_TRUE(host.boxes.empty());
}

// The parent of a link at the end of a menu path is held by its final path: swapped for a
// link between the look at it and its open, it is not held, and nothing it leads to goes.
TEST_F(ShortcutsTest, ALinksParentSwappedForALinkBeforeItsOpenIsNotHeld) {
  host.AddFile("C:\\Outside\\Target\\keep.txt");
  host.AddLink("C:\\Outside\\App Tools", "C:\\Outside\\Target");
  host.AddDir(Programs("Real"));
  host.AddLink(Programs("Real\\App Tools"), "C:\\Outside\\Target");
  const std::string parent = "\\Real";
  bool swapped = false;
  // The hook swaps the directory just before the first OpenDirectory call whose path ends in
  // \Real, so whatever looked at it earlier saw an ordinary directory. From then on Real\App Tools
  // leads to C:\Outside\App Tools, a link of the same name, so a deletion in the wrong place would
  // show.
  host.beforeCall = [&](const std::string& call) {
    // The size test has to come before the compare: for a call shorter than the suffix the
    // unsigned subtraction would wrap, and compare would throw for a position past the end.
    if (swapped || call.rfind("OpenDirectory ", 0) != 0 || call.size() < parent.size() ||
        call.compare(call.size() - parent.size(), parent.size(), parent) != 0) {
      return;
    }
    swapped = true;
    MemoryHost::Node* real = host.Find(Programs("Real"));
    real->attributes |= kAttrReparsePoint;
    real->linkTarget = "c:\\outside";
  };
  const PurgeResult result = Remove("ProgramMenuDir=Real\\App Tools\n");
  // Without this the test could pass without the swap ever happening, since the outside files
  // would survive then too.
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(result.removed);  // ignored like a value that leaves its folder
  EXPECT_TRUE(host.Exists("C:\\Outside\\App Tools"));
  EXPECT_TRUE(host.Exists("C:\\Outside\\Target\\keep.txt"));
}

TEST_F(ShortcutsTest, ValuesThatLeaveTheirFolderAreIgnored) {
  // Besides plain climbing, the list holds rooted, drive-relative and network paths, and names
  // made only of dots and spaces. App\..\.. goes one down and two up, ending above the folder.
  // App\.. ends at the folder itself, which must not be emptied either.
  const char* const escaping[] = {"..",      "..\\Startup", "App\\..\\..",   ".",           "...",
                                  ". .",     "\\Windows",   "/Windows",      "C:\\Windows", "C:App",
                                  "App\\..", "App/../..",   "\\\\srv\\share"};
  host.AddFile(Programs("keep.lnk"));
  host.AddFile("C:\\Users\\me\\Start Menu\\keep.lnk");
  host.AddFile(Desktop("keep.lnk"));
  host.AddFile("C:\\Users\\me\\keep.lnk");
  for (const char* value : escaping) {
    EXPECT_FALSE(StaysInsideFolder(value)) << value;
    // The shortcut's value gets a climb of its own. For "." it becomes .\..\keep, which with the
    // extension added would name C:\Users\me\keep.lnk, one of the files planted above.
    Remove(std::string("ProgramMenuDir=") + value + "\nDeskTop=" + value + "\\..\\keep\n");
  }
  EXPECT_TRUE(host.Exists(Programs("keep.lnk")));
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\Start Menu\\keep.lnk"));
  EXPECT_TRUE(host.Exists(Desktop("keep.lnk")));
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\keep.lnk"));
  EXPECT_TRUE(host.boxes.empty());

  // Dots are harmless inside a longer name: ..App and App.1 are ordinary folders. The check must
  // therefore judge whole components, not search the text for two dots.
  for (const char* value :
       {"App", "App Tools", "Vendor\\App", "App.1", "..App", "v1.0\\x", " App", "App\\"}) {
    EXPECT_TRUE(StaysInsideFolder(value)) << value;
  }
}

TEST_F(ShortcutsTest, AShortcutIsNotReachedThroughALink) {
  // Another user's desktop, reached from ours by a link in one of the value's components.
  const std::string other = "C:\\Users\\other\\Desktop";
  host.AddFile(other + "\\App.lnk");
  host.AddFile(other + "\\Deeper\\App.lnk");
  host.AddLink(Desktop("Sub"), other);
  host.AddFile(Desktop("Inside\\App.lnk"));
  // The last value separates its components with a forward slash, so the search for links must
  // split the path there as well.
  for (const char* value : {"Sub\\App", "Sub\\Deeper\\App", "Sub/App"}) {
    const PurgeResult result = Remove(std::string("DeskTop=") + value + "\n");
    EXPECT_EQ(result.kept, 0) << value;  // ignored like a value that leaves its folder
  }
  EXPECT_TRUE(host.Exists(other + "\\App.lnk"));
  EXPECT_TRUE(host.Exists(other + "\\Deeper\\App.lnk"));
  // Inside is a real directory, so a value with several components still works. This shows that
  // the values above were ignored because of the link, not because of their depth.
  Remove("DeskTop=Inside\\App\n");
  EXPECT_FALSE(host.Exists(Desktop("Inside\\App.lnk")));
  EXPECT_TRUE(host.boxes.empty());
}

// The rule against links applies below the desktop folder, not on the way to it. Here the
// registered path passes through Moved to D:\Redirected\Desktop, and the shortcut there is still
// removed.
TEST_F(ShortcutsTest, TheDesktopFolderItselfMayLieAnywhere) {
  host.AddFile("D:\\Redirected\\Desktop\\App.lnk");
  host.AddLink("C:\\Users\\me\\Moved", "D:\\Redirected");
  SetFolder(kCurrentUser, "Desktop", "C:\\Users\\me\\Moved\\Desktop");
  EXPECT_EQ(Remove("DeskTop=App\n").kept, 0);
  EXPECT_FALSE(host.Exists("D:\\Redirected\\Desktop\\App.lnk"));
}

TEST_F(ShortcutsTest, AnUnknownFolderHasNothingToRemove) {
  // Where values that are not full paths would lead: the current drive's root for "\", the
  // current directory for a relative one.
  host.currentDir = "C:\\Work";
  host.AddFile("C:\\App Tools\\App.lnk");
  host.AddFile("C:\\App.lnk");
  host.AddFile("C:\\Work\\Desktop\\App.lnk");
  host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
  host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
  // Tells whether the files that a rooted or relative folder value would lead to are all still
  // there.
  const auto beside = [&] {
    return host.Exists("C:\\App Tools\\App.lnk") && host.Exists("C:\\App.lnk") &&
           host.Exists("C:\\Work\\Desktop\\App.lnk");
  };
  const std::string section = "ProgramMenuDir=App Tools\nDeskTop=App\n";
  for (const char* desktop : {"\\", "Desktop"}) {
    SetFolder(kCurrentUser, "Programs", "\\");
    SetFolder(kCurrentUser, "Desktop", desktop);
    // An empty Windows directory leaves no fallback folder to build, so neither value may lead to
    // any removal, and the result still counts as complete.
    host.windowsDir = "";  // no fallback either
    PurgeResult result = Remove(section);
    EXPECT_TRUE(result.removed) << desktop;
    EXPECT_EQ(result.kept, 0) << desktop;
    EXPECT_TRUE(beside()) << desktop;
    EXPECT_TRUE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk")) << desktop;
    // With a Windows directory, the values give way to the fallbacks.
    host.windowsDir = "C:\\WINDOWS";
    result = Remove(section);
    EXPECT_TRUE(result.removed) << desktop;
    EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools")) << desktop;
    EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk")) << desktop;
    EXPECT_TRUE(beside()) << desktop;
    // The fallback files were just removed, so they are planted again for the next pass of the
    // loop.
    host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
    host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
  }
  // A folder the registry names that does not exist has nothing either.
  SetFolder(kCurrentUser, "Programs", "C:\\Gone\\Programs");
  SetFolder(kCurrentUser, "Desktop", "C:\\Gone\\Desktop");
  const PurgeResult result = Remove(section);
  EXPECT_TRUE(result.removed);
  EXPECT_EQ(result.kept, 0);
  EXPECT_TRUE(beside());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ShortcutsTest, ExpandableValuesNameTheProfilesFolders) {
  // The variable is stored in lower case while the values spell it in upper case, so the expansion
  // has to ignore case.
  host.environment = {{"userprofile", "C:\\Users\\me"}};
  RegistryValue programs{RegistryValueKind::rvText, "%USERPROFILE%\\Start Menu\\Programs"};
  programs.expandable = true;
  RegistryValue desktop{RegistryValueKind::rvText, "%USERPROFILE%\\Desktop"};
  desktop.expandable = true;
  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Programs", programs);
  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Desktop", desktop);
  host.AddFile(Programs("App Tools\\App.lnk"));
  host.AddFile(Desktop("App.lnk"));
  EXPECT_TRUE(Remove("ProgramMenuDir=App Tools\nDeskTop=App\n").removed);
  EXPECT_FALSE(host.Exists(Programs("App Tools")));
  EXPECT_FALSE(host.Exists(Desktop("App.lnk")));
}

TEST_F(ShortcutsTest, AllUsersFoldersGoToo) {
  SetCommonFolders();
  for (const std::string& base : {std::string(kPrograms), std::string(kCommonPrograms)}) {
    host.AddFile(base + "\\App Tools\\App.lnk");
    host.AddFile(base + "\\Other Tools\\Other.lnk");
  }
  for (const std::string& base : {std::string(kDesktop), std::string(kCommonDesktop)}) {
    host.AddFile(base + "\\App.lnk");
    host.AddFile(base + "\\Other.lnk");
  }
  const PurgeResult result = Remove("ProgramMenuDir=App Tools\nDeskTop=App\n");
  EXPECT_TRUE(result.removed);
  // Four files go, but the count covers only the App.lnk in each of the two menu folders; the two
  // desktop shortcuts are not part of it.
  EXPECT_EQ(result.deleted, 2);
  EXPECT_EQ(result.kept, 0);
  for (const std::string& base : {std::string(kPrograms), std::string(kCommonPrograms)}) {
    EXPECT_FALSE(host.Exists(base + "\\App Tools")) << base;
    EXPECT_TRUE(host.Exists(base + "\\Other Tools\\Other.lnk")) << base;
  }
  for (const std::string& base : {std::string(kDesktop), std::string(kCommonDesktop)}) {
    EXPECT_FALSE(host.Exists(base + "\\App.lnk")) << base;
    EXPECT_TRUE(host.Exists(base + "\\Other.lnk")) << base;
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ShortcutsTest, AllUsersFoldersFollowTheSameRules) {
  SetCommonFolders();
  // Registering this path makes it a known system folder, and that is what gets the removal
  // refused, not the name Startup.
  SetFolder(kLocalMachine, "Common Startup", std::string(kCommonPrograms) + "\\Startup");
  host.AddFile(std::string(kCommonPrograms) + "\\Startup\\keep.lnk");
  host.AddFile("C:\\Users\\other\\Desktop\\App.lnk");
  host.AddLink(std::string(kCommonDesktop) + "\\Sub", "C:\\Users\\other\\Desktop");
  const PurgeResult result = Remove("ProgramMenuDir=Startup\nDeskTop=Sub\\App\n");
  EXPECT_TRUE(result.refused);  // a system folder, with its notice
  // There is just one notice: the current user's Programs has no Startup folder, and the shortcut
  // behind the link is passed over silently.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "不能删除 [" + std::string(kCommonPrograms) +
                                    "\\Startup] 目录内容，它是系统或用户文件夹。");
  EXPECT_TRUE(host.Exists(std::string(kCommonPrograms) + "\\Startup\\keep.lnk"));
  EXPECT_TRUE(host.Exists("C:\\Users\\other\\Desktop\\App.lnk"));
}

TEST_F(ShortcutsTest, WhatStaysInAnyFolderStays) {
  SetCommonFolders();
  host.AddFile(Programs("App Tools\\App.lnk"));
  host.AddFile(Desktop("App.lnk"));
  host.AddFile(std::string(kCommonPrograms) + "\\App Tools\\App.lnk");
  host.AddFile(std::string(kCommonDesktop) + "\\App.lnk");
  // A standard user may not open the all-users folders to delete from them.
  host.openErrors[std::string(kCommonPrograms) + "\\App Tools"] = kErrorAccessDenied;
  host.openErrors[kCommonDesktop] = kErrorAccessDenied;
  PurgeResult result = Remove("ProgramMenuDir=App Tools\nDeskTop=App\n");
  EXPECT_FALSE(host.Exists(Programs("App Tools")));
  EXPECT_FALSE(host.Exists(Desktop("App.lnk")));
  EXPECT_TRUE(host.Exists(std::string(kCommonPrograms) + "\\App Tools\\App.lnk"));
  EXPECT_TRUE(host.Exists(std::string(kCommonDesktop) + "\\App.lnk"));
  EXPECT_TRUE(result.refused);  // with the notice a folder that cannot be opened has
  EXPECT_EQ(result.kept, 1);    // the all-users shortcut
  EXPECT_EQ(host.boxes.size(), 1u);

  // Elevated, a file in use waits for the restart in the all-users folder as anywhere.
  host.openErrors.clear();
  host.boxes.clear();
  host.elevated = true;
  host.AddFile(Programs("App Tools\\App.lnk"));
  host.Find(std::string(kCommonPrograms) + "\\App Tools\\App.lnk")->inUse = true;
  result = Remove("ProgramMenuDir=App Tools\nDeskTop=App\n");
  // The result covers both menu folders together: the user's own is gone at once, but the
  // all-users one still waits, so the whole does not count as removed.
  EXPECT_FALSE(result.removed);
  EXPECT_TRUE(result.removalQueued);
  EXPECT_EQ(result.queued, 1);
  EXPECT_FALSE(host.Exists(Programs("App Tools")));
  EXPECT_FALSE(host.Exists(std::string(kCommonDesktop) + "\\App.lnk"));
}

}  // namespace
}  // namespace axsetup
