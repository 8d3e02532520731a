// Removing the menu folder and the desktop shortcut.
#include "uninstall/shortcuts.h"

#include <gtest/gtest.h>

#include "locations/shell_folders.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

constexpr const char* kPrograms = "C:\\Users\\me\\Start Menu\\Programs";
constexpr const char* kDesktop = "C:\\Users\\me\\Desktop";

struct ShortcutsTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
    host.AddFile(host.modulePath);
    host.SetRegistry(0x80000001u, ShellFoldersKey, "Programs",
                     {RegistryValueKind::rvText, std::string(kPrograms) + "\\"});
    host.SetRegistry(0x80000001u, ShellFoldersKey, "Desktop",
                     {RegistryValueKind::rvText, kDesktop});
  }
  void Remove(const std::string& uninstallSection) {
    host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\n" + uninstallSection);
    RemoveShortcuts(host, state, "C:\\App\\axsetup.ini");
  }
  std::string Programs(const std::string& rest) { return std::string(kPrograms) + "\\" + rest; }
  std::string Desktop(const std::string& rest) { return std::string(kDesktop) + "\\" + rest; }
};

TEST_F(ShortcutsTest, RemovesTheMenuFolderAndTheShortcut) {
  host.AddFile(Programs("App Tools\\App.lnk"));
  host.AddFile(Programs("App Tools\\Help.lnk"), "", kAttrReadOnly);
  host.AddFile(Desktop("App.lnk"));
  host.AddFile(Desktop("App.pif"));
  Remove("ProgramMenuDir=App Tools\nDeskTop=App\n");
  EXPECT_FALSE(host.Exists(Programs("App Tools")));
  EXPECT_FALSE(host.Exists(Desktop("App.lnk")));
  EXPECT_TRUE(host.Exists(Desktop("App.pif")));
  EXPECT_TRUE(host.boxes.empty());
}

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
  for (const auto& line : host.log) EXPECT_EQ(line.find("Delete"), std::string::npos) << line;
}

TEST_F(ShortcutsTest, AMenuFolderThatIsALinkIsNotEntered) {
  host.AddFile("C:\\Users\\me\\Documents\\keep.txt");
  host.AddLink(Programs("App Tools"), "C:\\Users\\me\\Documents");
  Remove("ProgramMenuDir=App Tools\n");
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\Documents\\keep.txt"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ShortcutsTest, ValuesThatLeaveTheirFolderAreIgnored) {
  const char* const escaping[] = {"..",      "..\\Startup", "App\\..\\..",   ".",           "...",
                                  ". .",     "\\Windows",   "/Windows",      "C:\\Windows", "C:App",
                                  "App\\..", "App/../..",   "\\\\srv\\share"};
  host.AddFile(Programs("keep.lnk"));
  host.AddFile("C:\\Users\\me\\Start Menu\\keep.lnk");
  host.AddFile(Desktop("keep.lnk"));
  host.AddFile("C:\\Users\\me\\keep.lnk");
  for (const char* value : escaping) {
    EXPECT_FALSE(StaysInsideFolder(value)) << value;
    Remove(std::string("ProgramMenuDir=") + value + "\nDeskTop=" + value + "\\..\\keep\n");
  }
  EXPECT_TRUE(host.Exists(Programs("keep.lnk")));
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\Start Menu\\keep.lnk"));
  EXPECT_TRUE(host.Exists(Desktop("keep.lnk")));
  EXPECT_TRUE(host.Exists("C:\\Users\\me\\keep.lnk"));
  EXPECT_TRUE(host.boxes.empty());

  for (const char* value :
       {"App", "App Tools", "Vendor\\App", "App.1", "..App", "v1.0\\x", " App", "App\\"}) {
    EXPECT_TRUE(StaysInsideFolder(value)) << value;
  }
}

}  // namespace
}  // namespace axsetup
