// What the restart may delete in place, judged by Windows' own access lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "support/memory_host.h"
#include "uninstall/purge.h"
#include "uninstall/redirection.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

constexpr std::uint32_t kMachine = 0x80000002u;
#define TI "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
constexpr const char* kAlice = "S-1-5-21-100-200-300-1002";  // a standard user

// The lists of a fresh installation, as icacls and Get-Acl show them (the same on the builds
// named, but for the root of a server's system drive). Folders made in them take what these
// pass on.
// C:\ on Windows 10 22H2 and Windows 11 23H2: Authenticated Users may make folders in the
// root (AD) and modify what they make there.
constexpr const char* kClientRoot = "O:" TI
                                    "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                                    "(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)";
// C:\ on Windows Server 2022: Users may make folders (CI AD) and files below (CI IO WD), and
// the creator owns what they make.
constexpr const char* kServerRoot =
    "O:" TI
    "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;LC;;;BU)"
    "(A;CIIO;DC;;;BU)(A;OICIIO;GA;;;CO)";
// C:\Program Files and C:\Windows on all three: TrustedInstaller owns them, SYSTEM and
// Administrators may modify them, everyone else reads.
constexpr const char* kSystemOwned =
    "O:" TI "D:PAI(A;;FA;;;" TI ")(A;CIIO;GA;;;" TI
    ")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
    "(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)"
    "(A;OICIIO;GXGR;;;AC)(A;;0x1200a9;;;S-1-15-2-2)(A;OICIIO;GXGR;;;S-1-15-2-2)";
// C:\Windows\Temp on all three: Users may add files and folders (S,WD,AD,X), not delete them.
constexpr const char* kSystemTemp =
    "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100026;;;BU)(A;OICIIO;FA;;;CO)";
// A user's profile on all three: SYSTEM, Administrators and the user, full control.
const std::string kAliceProfile =
    std::string("O:") + kAlice + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kAlice + ")";

struct Build {
  const char* name;
  const char* root;
};
const Build kBuilds[] = {{"Windows 10 22H2", kClientRoot},
                         {"Windows 11 23H2", kClientRoot},
                         {"Windows Server 2022", kServerRoot}};

// A machine with the build's lists; the run is an administrator's, elevated.
void Ship(MemoryHost& host, const Build& build) {
  host.elevated = true;
  host.windowsDir = "C:\\Windows";
  host.systemDir = "C:\\Windows\\System32";
  host.modulePath = "C:\\Users\\admin\\AppData\\Local\\Temp\\axsetup-1\\axsetup.exe";
  host.AddFile(host.modulePath);
  for (const char* dir : {"C:\\Program Files", "C:\\Windows\\Temp", "C:\\Users\\alice"}) {
    host.AddDir(dir);
  }
  host.accessLists = {{"C:\\", build.root},
                      {"C:\\Program Files", kSystemOwned},
                      {"C:\\Windows", kSystemOwned},
                      {"C:\\Windows\\Temp", kSystemTemp},
                      {"C:\\Users\\alice", kAliceProfile}};
  for (const std::uint32_t view : {kRegistry32BitView, kRegistry64BitView}) {
    host.SetRegistryText(kMachine, view, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                         "ProgramFilesDir", "C:\\Program Files");
  }
}

TEST(RestartRightsTest, WindowsOwnListsTellWhereOthersMayRedirectAPath) {
  struct Case {
    const char* what;
    const char* folder;
    LastFolder last;
    bool redirectable;
  };
  const Case cases[] = {
      // Adding folders to C:\ cannot replace Program Files, which stands.
      {"an installation in Program Files", "C:\\Program Files\\App", LastFolder::lfInPlace, false},
      {"its final path", "\\\\?\\C:\\Program Files\\App", LastFolder::lfInPlace, false},
      // Users may modify what is made in C:\ (the server: add to it).
      {"an installation in C:\\", "C:\\App", LastFolder::lfInPlace, true},
      // Users may add to <Windows>\Temp: a protected directory there serves for names nobody
      // can guess, not for a path queued as it stands.
      {"a protected directory in <Windows>\\Temp", "C:\\Windows\\Temp\\axsetup-00000001",
       LastFolder::lfAside, false},
      {"the same, for a path queued in place", "C:\\Windows\\Temp\\axsetup-00000001",
       LastFolder::lfInPlace, true},
      // Planted by a user: she owns it.
      {"a directory of that shape a user made", "C:\\Windows\\Temp\\axsetup-00000002",
       LastFolder::lfAside, true},
      // Made by an administrator but not protected: users may add to it.
      {"one made with what <Windows>\\Temp passes on", "C:\\Windows\\Temp\\axsetup-00000003",
       LastFolder::lfAside, true},
      // Alice may rename what her profile holds, and the administrator uninstalls.
      {"an installation in a user's profile", "C:\\Users\\alice\\AppData\\Local\\App",
       LastFolder::lfInPlace, true},
      {"a protected directory in C:\\", "C:\\axsetup-00000004", LastFolder::lfAside, false},
  };
  for (const Build& build : kBuilds) {
    MemoryHost host;
    Ship(host, build);
    host.AddDir("C:\\Program Files\\App");
    host.AddDir("C:\\App");
    host.AddDir("C:\\Users\\alice\\AppData\\Local\\App");
    host.CreateDirectory("C:\\Windows\\Temp\\axsetup-00000001", DirectoryAccess::daProtected);
    host.AddDir("C:\\Windows\\Temp\\axsetup-00000002");
    host.Find("C:\\Windows\\Temp\\axsetup-00000002")->owner = kAlice;
    host.AddDir("C:\\Windows\\Temp\\axsetup-00000003");
    host.CreateDirectory("C:\\axsetup-00000004", DirectoryAccess::daProtected);
    for (const Case& c : cases) {
      EXPECT_EQ(OthersMayRedirect(host, c.folder, c.last), c.redirectable)
          << build.name << ": " << c.what;
    }
  }
}

// Whoever may change a folder's list, or owns it, may give themselves every other right.
TEST(RestartRightsTest, ARightOverTheListOrTheOwnerAnywhereOnThePathCounts) {
  struct Case {
    const char* what;
    const char* folder;
    std::string sddl;
  };
  const std::string admins = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  const Case cases[] = {
      {"the root's list", "C:\\", "O:" TI "D:PAI(A;OICI;FA;;;SY)(A;;WD;;;AU)"},
      {"the root's owner", "C:\\", "O:AUD:PAI(A;OICI;FA;;;SY)"},
      {"Program Files' owner", "C:\\Program Files", "O:BUD:PAI(A;OICI;FA;;;SY)"},
      {"the installation's deletion", "C:\\Program Files\\App", admins + "(A;;SD;;;BU)"},
      {"its new owner", "C:\\Program Files\\App", admins + "(A;;WO;;;BU)"},
      {"adding to it", "C:\\Program Files\\App", admins + "(A;;DC;;;BU)"},
      {"every right in a form not read", "C:\\Program Files\\App", admins + "(OA;;FA;;;BU)"},
      {"no list", "C:\\Program Files\\App", "O:BAD:NO_ACCESS_CONTROL"},
      {"deleting its entries", "C:\\Program Files", "O:" TI "D:PAI(A;OICI;FA;;;SY)(A;;DT;;;BU)"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    Ship(host, kBuilds[0]);
    host.AddDir("C:\\Program Files\\App");
    host.accessLists["C:\\Program Files\\App"] = admins;
    ASSERT_FALSE(OthersMayRedirect(host, "C:\\Program Files\\App")) << c.what;
    host.accessLists[c.folder] = c.sddl;
    EXPECT_TRUE(OthersMayRedirect(host, "C:\\Program Files\\App")) << c.what;
  }
}

// The registration program runs a control's own code, elevated when the uninstall is: only a
// control that nobody else could have replaced, named by a settings file nobody else could
// have written, is unregistered. The rest of the uninstall goes on either way.
TEST(RestartRightsTest, AnElevatedUninstallUnregistersNoControlOthersCouldReplaceOrName) {
  // Users may modify it, as a list given by hand may let them.
  const std::string usersModify = "O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;BU)";
  struct Case {
    const char* what;
    const char* dir;
    const char* changed;  // the file given usersModify, if any
    bool elevated;
    const char* why;  // logged; empty: unregistered
  };
  const Case cases[] = {
      {"in Program Files", "C:\\Program Files\\App", "", true, ""},
      // Its settings file beside it is judged first.
      {"in C:\\", "C:\\App", "", true, "the settings file C:\\App\\axsetup.ini that names it"},
      {"in a user's profile", "C:\\Users\\alice\\AppData\\Local\\App", "", true,
       "the settings file C:\\Users\\alice\\AppData\\Local\\App\\axsetup.ini that names it"},
      {"a control others may write", "C:\\Program Files\\App", "grid.ocx", true, "it"},
      {"a settings file others may write", "C:\\Program Files\\App", "axsetup.ini", true,
       "the settings file C:\\Program Files\\App\\axsetup.ini that names it"},
      // Loaded with the user's own rights, it gains nobody anything.
      {"not elevated, in C:\\", "C:\\App", "", false, ""},
  };
  for (const Build& build : kBuilds) {
    for (const Case& c : cases) {
      MemoryHost host;
      Ship(host, build);
      host.elevated = c.elevated;
      host.AddFile("C:\\Windows\\System32\\RegSvr32.exe");
      const std::string dir = c.dir;
      host.AddFile(dir + "\\axsetup.exe");
      host.AddFile(dir + "\\axsetup.ini", "[RegActiveX]\nAX1=grid.ocx\n");
      host.AddFile(dir + "\\grid.ocx");
      if (*c.changed) host.accessLists[dir + "\\" + c.changed] = usersModify;
      RunState state;
      SetLogPath(host, state, "C:\\Windows\\Temp\\u.log");
      host.answers = {kIdYes};
      const std::string row = std::string(build.name) + ": " + c.what;
      EXPECT_EQ(RunUninstall(host, state, dir), kExitSuccess) << row;
      EXPECT_FALSE(host.Exists(dir)) << row;
      const std::string line =
          "\"C:\\Windows\\System32\\RegSvr32.exe\" /u /s \"" + dir + "\\grid.ocx\"";
      std::vector<std::string> started;
      for (const MemoryHost::Started& one : host.started) started.push_back(one.commandLine);
      EXPECT_EQ(started, *c.why ? std::vector<std::string>{} : std::vector<std::string>{line})
          << row;
      CloseLog(host, state);
      const std::string log = host.Find("C:\\Windows\\Temp\\u.log")->content;
      const std::string refused = " not unregistered " + dir + "\\grid.ocx: others may change " +
                                  c.why + ", or a folder on its path\r\n";
      EXPECT_EQ(log.find(refused) != std::string::npos, *c.why != 0) << row << "\n" << log;
    }
  }
}

// Each entry as Windows grants it: generic rights as the rights they map to on a folder, a
// deny entry as no grant, and a path the system cannot place as one anyone may redirect.
TEST(RestartRightsTest, EachEntryCountsAsWindowsGrantsIt) {
  struct Case {
    const char* what;
    const char* folder;
    LastFolder last;
    std::function<void(MemoryHost&)> change;
    bool redirectable;
  };
  const std::string admins = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  const auto listed = [&](const char* folder, const std::string& entries) {
    return [=](MemoryHost& h) { h.accessLists[folder] = admins + entries; };
  };
  const Case cases[] = {
      {"generic write to users", "C:\\Program Files\\App", LastFolder::lfInPlace,
       listed("C:\\Program Files\\App", "(A;;GW;;;BU)"), true},
      {"generic all to users", "C:\\Program Files\\App", LastFolder::lfInPlace,
       listed("C:\\Program Files\\App", "(A;;GA;;;BU)"), true},
      {"every right denied to users", "C:\\Program Files\\App", LastFolder::lfInPlace,
       listed("C:\\Program Files\\App", "(D;;FA;;;BU)"), false},
      {"a volume the system cannot place", "C:\\Program Files\\App", LastFolder::lfInPlace,
       [](MemoryHost& h) { h.noVolume = {"C:\\Program Files\\App"}; }, true},
      // Only the protected directory's own parent may let others add: a folder above it that
      // others may replace leads the whole path elsewhere.
      {"a protected directory below a folder made in C:\\", "C:\\Tools\\axsetup-00000005",
       LastFolder::lfAside, listed("C:\\Tools", ""), true},
      {"a protected directory in Program Files", "C:\\Program Files\\axsetup-00000006",
       LastFolder::lfAside, [](MemoryHost&) {}, false},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    Ship(host, kBuilds[0]);
    host.AddDir("C:\\Program Files\\App");
    host.accessLists["C:\\Program Files\\App"] = admins;
    host.AddDir("C:\\Tools");
    host.CreateDirectory("C:\\Tools\\axsetup-00000005", DirectoryAccess::daProtected);
    host.CreateDirectory("C:\\Program Files\\axsetup-00000006", DirectoryAccess::daProtected);
    c.change(host);
    EXPECT_EQ(OthersMayRedirect(host, c.folder, c.last), c.redirectable) << c.what;
  }
}

// A file held open cannot go aside: it waits for the restart where it is, or stays.
TEST(RestartRightsTest, AHeldFileWaitsInPlaceOnlyWhereNobodyElseCouldRedirectIt) {
  struct Case {
    const char* dir;
    int code;
  };
  const Case cases[] = {{"C:\\Program Files\\App", kExitRestartRequired},
                        {"C:\\App", kExitFailed},
                        {"C:\\Users\\alice\\AppData\\Local\\App", kExitFailed}};
  for (const Build& build : kBuilds) {
    for (const Case& c : cases) {
      MemoryHost host;
      Ship(host, build);
      RunState state;
      const std::string dir = c.dir;
      host.AddFile(dir + "\\axsetup.exe");
      host.AddFile(dir + "\\axsetup.ini", "[UnInstall]\n");
      host.AddFile(dir + "\\held.dll");
      host.Find(dir + "\\held.dll")->inUse = true;
      host.answers = {kIdYes};
      const std::string row = std::string(build.name) + ": " + c.dir;
      EXPECT_EQ(RunUninstall(host, state, dir), c.code) << row;
      EXPECT_TRUE(host.Exists(dir + "\\held.dll")) << row;
      const std::vector<std::string> queued = {"\\\\?\\" + dir + "\\held.dll", "\\\\?\\" + dir};
      EXPECT_EQ(host.deletionsAtRestart,
                c.code == kExitRestartRequired ? queued : std::vector<std::string>{})
          << row;
      // No protected directory is left behind for nothing.
      host.ListDirectory("C:\\Windows\\Temp\\*.*", [&](const DirEntry& entry) {
        EXPECT_TRUE(entry.name == "." || entry.name == "..") << row << ": " << entry.name;
      });
    }
  }
}

}  // namespace
}  // namespace axsetup

namespace axsetup {
namespace {

// Faults that each of these rows catches: moved aside into a directory nobody checked; a
// directory queued without the path's check; the relocation's directory used unchecked; a
// file moved aside and never queued counted as handled; a menu folder that stays for good
// hidden by the other one's queued removal.
struct RestartFaultTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.elevated = true;
    host.AddDir("C:\\WINDOWS\\Temp");
    host.modulePath = "C:\\runner\\axsetup.exe";
    host.AddFile(host.modulePath);
  }
  // A program that runs from dir: its file can be moved, not deleted.
  void Running(const std::string& path) {
    host.AddFile(path, "tool");
    host.Find(path)->running = true;
  }
};

TEST_F(RestartFaultTest, OnAVolumeWithoutAccessListsNothingGoesAsideOrWaits) {
  host.noAccessLists = {"D:\\"};
  Running("D:\\App\\tool.exe");
  const PurgeResult result = PurgeDirectory(host, state, "D:\\App");
  EXPECT_EQ(result.kept, 1);
  EXPECT_TRUE(host.deletionsAtRestart.empty());
  EXPECT_TRUE(host.Exists("D:\\App\\tool.exe"));
  host.ListDirectory("D:\\*.*", [&](const DirEntry& entry) {
    EXPECT_TRUE(entry.name == "." || entry.name == ".." || entry.name == "App") << entry.name;
  });
}

TEST_F(RestartFaultTest, AnEmptyDirectoryStoodInWaitsOnlyWhereNobodyElseCouldRedirectIt) {
  host.AddFile("C:\\App\\a.txt");
  host.usedElsewhere = {"C:\\App"};
  host.openToOthers = {"C:\\App"};
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_FALSE(result.removed);
  EXPECT_FALSE(result.removalQueued);
  EXPECT_TRUE(host.deletionsAtRestart.empty());
}

TEST_F(RestartFaultTest, ARelocationsDirectoryOthersMayChangeIsNotTheProtectedOne) {
  const std::string planted = "C:\\WINDOWS\\Temp\\axsetup-0000ABCD";
  host.modulePath = planted + "\\axsetup.exe";
  host.AddFile(host.modulePath);
  host.openToOthers = {planted};
  Running("C:\\App\\tool.exe");
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_TRUE(result.removed);
  ASSERT_EQ(host.deletionsAtRestart.size(), 2u);
  EXPECT_EQ(host.deletionsAtRestart[1], "C:\\WINDOWS\\Temp\\axsetup-00001000");
  EXPECT_TRUE(host.Find("C:\\WINDOWS\\Temp\\axsetup-00001000")->protectedAccess);
  host.ListDirectory(planted + "\\*.*", [&](const DirEntry& entry) {
    EXPECT_TRUE(entry.name == "." || entry.name == ".." || entry.name == "axsetup.exe")
        << entry.name;
  });
}

TEST_F(RestartFaultTest, AFileMovedAsideButNotQueuedFailsTheRun) {
  host.restartDeletionsRefused = true;
  host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\n");
  Running("C:\\App\\tool.exe");
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitFailed);
}

TEST_F(RestartFaultTest, OneMenuFolderThatStaysFailsTheRunWhileTheOtherWaits) {
  const std::string shellFolders =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  host.SetRegistry(0x80000001u, shellFolders, "Programs",
                   {RegistryValueKind::rvText, "C:\\Users\\admin\\Programs"});
  host.SetRegistry(kMachine, shellFolders, "Common Programs",
                   {RegistryValueKind::rvText, "C:\\ProgramData\\Programs"});
  host.AddFile("C:\\App\\axsetup.ini", "[UnInstall]\nProgramMenuDir=App Tools\n");
  host.AddFile("C:\\Users\\admin\\Programs\\App Tools\\More\\x.lnk");  // stays: a sub-folder
  host.AddFile("C:\\ProgramData\\Programs\\App Tools\\App.lnk");
  host.Find("C:\\ProgramData\\Programs\\App Tools\\App.lnk")->inUse = true;  // waits
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitFailed);
  EXPECT_EQ(host.deletionsAtRestart,
            (std::vector<std::string>{"\\\\?\\C:\\ProgramData\\Programs\\App Tools\\App.lnk",
                                      "\\\\?\\C:\\ProgramData\\Programs\\App Tools"}));
}

}  // namespace
}  // namespace axsetup
