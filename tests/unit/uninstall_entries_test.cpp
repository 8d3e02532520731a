// Programs-and-Features entries: which ones name this installation's program, and when they go.
#include "uninstall/uninstall_entries.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

// Plants entries below the Uninstall list of an in-memory registry, has FindUninstallEntries pick
// those that start the running program's file name from a given directory, and has
// RemoveUninstallEntries delete the ones found. The name comes from the host's module path and the
// directory from the caller, since the running program is a copy that lies elsewhere. The removal
// also takes a flag saying whether the directory goes; when it is false, nothing may be deleted.
// CommandLineProgram, which cuts the program's path out of a command line, is tested first on its
// own.
constexpr std::uint32_t kMachine = 0x80000002u;
constexpr std::uint32_t kUser = 0x80000001u;
// 64-bit Windows keeps the machine's Software keys in a 32-bit and a 64-bit view, so one key name
// can stand for two separate entries. The user's entries below use the default view.
constexpr std::uint32_t k32 = kRegistry32BitView;
constexpr std::uint32_t k64 = kRegistry64BitView;
constexpr std::uint32_t kDefault = kRegistryDefaultView;

const std::string kList = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Leading blanks are skipped. A quoted path runs to its closing quote; an unquoted one runs
// through the first ".exe" followed by a space, a tab or the end. In C:\my.exe.d\axsetup.exe the
// first ".exe" is followed by a dot, so the path continues to the second. A missing closing quote,
// or no ".exe" at all, gives an empty string.
TEST(CommandLineProgramTest, TheQuotedPathOrTheTextUpToTheExeThatEndsAWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"C:\\Program Files\\App\\axsetup.exe\" /U", "C:\\Program Files\\App\\axsetup.exe"},
      {"  \"C:\\App\\axsetup.exe\"/U", "C:\\App\\axsetup.exe"},
      {"C:\\Program Files\\App\\axsetup.exe /S /U", "C:\\Program Files\\App\\axsetup.exe"},
      {"C:\\Program Files\\App\\AXSETUP.EXE", "C:\\Program Files\\App\\AXSETUP.EXE"},
      {"C:\\my.exe.d\\axsetup.exe\t/U", "C:\\my.exe.d\\axsetup.exe"},
      {"C:\\App\\run.exe C:\\App\\axsetup.exe", "C:\\App\\run.exe"},
      {"\"C:\\App\\axsetup.exe /U", ""},
      {"C:\\App\\axsetup /U", ""},
      {"", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(CommandLineProgram(cases[i].first), cases[i].second) << i << ": " << cases[i].first;
  }
}

struct UninstallEntriesTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";  // the relocated copy
    host.AddFile(host.modulePath);
    host.AddFile("C:\\Program Files\\App\\axsetup.exe");
    host.AddFile("C:\\Program Files\\App\\other.exe");
    // App2 begins with App's whole path, so comparing directories as plain text prefixes would
    // wrongly claim its entries.
    host.AddFile("C:\\Program Files\\App2\\axsetup.exe");
    // Lets the short spelling C:\PROGRA~1 stand for C:\Program Files in the entries' commands.
    host.shortNames["C:\\PROGRA~1"] = "C:\\Program Files";
  }
};

TEST_F(UninstallEntriesTest, EntriesThatStartThisProgramFromThisDirectoryAreFoundAndGo) {
  struct Case {
    std::uint32_t root, view;
    std::string name, value, command;
    bool goes;
  };
  // The two SameName rows share a key name but differ in view, and only one goes: an entry is
  // identified by root, view and key together. OtherValue holds the right path under DisplayIcon,
  // which is no command, and InArguments has it behind another program; neither counts.
  const Case cases[] = {
      {kMachine, k32, "Quoted", "UninstallString", "\"C:\\Program Files\\App\\axsetup.exe\" /U",
       true},
      {kMachine, k64, "Unquoted", "UninstallString", "C:\\Program Files\\App\\axsetup.exe /U",
       true},
      {kUser, kDefault, "Case", "UninstallString", "\"c:\\PROGRAM files\\app\\AXSETUP.EXE\" /U",
       true},
      {kMachine, k32, "Short", "UninstallString", "C:\\PROGRA~1\\App\\axsetup.exe /U", true},
      {kMachine, k64, "Dotted", "UninstallString", "\"C:\\Program Files\\.\\App\\axsetup.exe\"",
       true},
      {kMachine, k64, "QuietOnly", "QuietUninstallString",
       "\"C:\\Program Files\\App\\axsetup.exe\" /S /U", true},
      {kMachine, k32, "SameName", "UninstallString", "\"C:\\Program Files\\App\\axsetup.exe\" /U",
       true},
      {kMachine, k64, "SameName", "UninstallString", "\"C:\\Program Files\\App2\\axsetup.exe\" /U",
       false},
      {kMachine, k32, "LikeNamedDir", "UninstallString", "C:\\Program Files\\App2\\axsetup.exe /U",
       false},
      {kMachine, k64, "OtherDir", "UninstallString", "\"D:\\App\\axsetup.exe\" /U", false},
      {kUser, kDefault, "OtherProgram", "UninstallString",
       "\"C:\\Program Files\\App\\other.exe\" /U", false},
      {kMachine, k32, "Relative", "UninstallString", "axsetup.exe /U", false},
      {kMachine, k32, "InArguments", "UninstallString",
       "\"C:\\WINDOWS\\run.exe\" \"C:\\Program Files\\App\\axsetup.exe\" /U", false},
      {kMachine, k32, "OtherValue", "DisplayIcon", "C:\\Program Files\\App\\axsetup.exe", false},
  };
  for (const Case& c : cases) {
    host.SetRegistryText(c.root, c.view, kList + c.name, c.value, c.command);
    host.SetRegistryText(c.root, c.view, kList + c.name, "DisplayName", c.name);
  }
  // The key goes with the keys below it.
  host.SetRegistryText(kMachine, k32, kList + "Quoted\\Details", "Note", "x");

  const std::vector<UninstallEntry> found =
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\App"));
  // The last argument says that the directory goes, which is the condition for deleting anything.
  EXPECT_TRUE(RemoveUninstallEntries(host, state, found, true));
  std::size_t goes = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Adds 1 for a row that goes and 0 for one that stays, which gives 7 for this table.
    goes += c.goes;
    EXPECT_EQ(host.RegistryKeyExists(c.root, c.view, kList + c.name), !c.goes)
        << i << ": " << c.name << " " << c.command;
  }
  // Checked apart from the keys: an entry listed twice, or one found wrongly whose key still
  // survived, would show only in this count.
  EXPECT_EQ(found.size(), goes);
  EXPECT_FALSE(host.RegistryKeyExists(kMachine, k32, kList + "Quoted\\Details"));
  // The list itself, and what lies beside it, stay.
  EXPECT_TRUE(host.RegistryKeyExists(kMachine, k64, kList + "OtherDir"));
}

// The running program's own spelling of its name is no guide to how the entries spell it.
TEST_F(UninstallEntriesTest, TheProgramsNameIsComparedWithoutRegardToCase) {
  // The Case row above varies the spelling in the entry; here it is the running program's own name
  // that differs.
  host.modulePath = "C:\\TEMP\\axsetup-1\\AXSETUP.EXE";
  host.SetRegistryText(kMachine, k32, kList + "App", "UninstallString",
                       "\"C:\\Program Files\\App\\axsetup.exe\" /U");
  const std::vector<UninstallEntry> found =
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\App"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, kList + "App");
}

// A bare name starts whatever the starting process finds first: never this installation's.
TEST_F(UninstallEntriesTest, ABareNameIsNoEntryEvenFromInsideTheInstallation) {
  // From this directory all three commands would resolve to the installed program,
  // "..\App\axsetup.exe" included. They must be turned down for not being full paths, before any
  // resolving could make them match.
  host.currentDir = "C:\\Program Files\\App";
  const std::pair<const char*, const char*> commands[] = {
      {"Bare", "axsetup.exe /U"}, {"Dot", ".\\axsetup.exe /U"}, {"Up", "..\\App\\axsetup.exe /U"}};
  for (const auto& [name, command] : commands) {
    host.SetRegistryText(kMachine, k32, kList + name, "UninstallString", command);
  }
  EXPECT_TRUE(
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\App")).empty());
}

// An earlier uninstall may have taken the program's file and left the directory and its entry.
TEST_F(UninstallEntriesTest, AnEntryWhoseProgramIsGoneIsJudgedByItsDirectory) {
  host.AddDir("C:\\Program Files\\Old");
  host.SetRegistryText(kMachine, k32, kList + "Old", "UninstallString",
                       "C:\\PROGRA~1\\Old\\axsetup.exe /U");
  // Same directory and equally without its file: the program's name must still match when only the
  // directory can be resolved.
  host.SetRegistryText(kMachine, k32, kList + "OldOther", "UninstallString",
                       "C:\\PROGRA~1\\Old\\other.exe /U");
  const std::vector<UninstallEntry> found =
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\Old"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, kList + "Old");
}

TEST_F(UninstallEntriesTest, WhileTheDirectoryStaysEveryEntryStays) {
  host.SetRegistryText(kMachine, k32, kList + "App", "UninstallString",
                       "\"C:\\Program Files\\App\\axsetup.exe\" /U");
  host.SetRegistryText(kUser, kDefault, kList + "App", "UninstallString",
                       "\"C:\\Program Files\\App\\axsetup.exe\" /U");
  const std::vector<UninstallEntry> found =
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\App"));
  ASSERT_EQ(found.size(), 2u);
  // True although both entries remain: keeping them on purpose is not a failure.
  EXPECT_TRUE(RemoveUninstallEntries(host, state, found, false));
  EXPECT_TRUE(host.RegistryKeyExists(kMachine, k32, kList + "App"));
  EXPECT_TRUE(host.RegistryKeyExists(kUser, kDefault, kList + "App"));
  // Looks for attempts as well as results: no deletion may even be asked for.
  for (const std::string& line : host.log) {
    EXPECT_EQ(line.rfind("DeleteRegistryTree", 0), std::string::npos) << line;
  }
}

TEST_F(UninstallEntriesTest, AMachineEntryThatCannotBeDeletedStaysAndTheOthersGo) {
  host.machineRegistryReadOnly = true;  // a standard user
  for (const std::uint32_t root : {kMachine, kUser}) {
    // Written through the default view, yet the machine's entry is checked with k32 and logged as
    // 32-bit below: for that root both name the same key here.
    host.SetRegistryText(root, kDefault, kList + "App", "UninstallString",
                         "\"C:\\Program Files\\App\\axsetup.exe\" /U");
  }
  // Has to come before the removal, whose lines are read back from this file.
  SetLogPath(host, state, "C:\\log.txt");
  const std::vector<UninstallEntry> found =
      FindUninstallEntries(host, state, host.GetFinalPath("C:\\Program Files\\App"));
  // One entry left makes the result false, but the failure must not stop the loop: the user's
  // entry still goes.
  EXPECT_FALSE(RemoveUninstallEntries(host, state, found, true));
  EXPECT_TRUE(host.RegistryKeyExists(kMachine, k32, kList + "App"));
  EXPECT_FALSE(host.RegistryKeyExists(kUser, kDefault, kList + "App"));
  const std::string log = host.Find("C:\\log.txt")->content;
  // Error 5 is Windows' access denied. The match ends before the error's text, so its wording is
  // left open.
  EXPECT_NE(log.find("kept uninstall entry HKLM\\" + kList + "App (32-bit view): error 5: "),
            std::string::npos)
      << log;
  // The line break directly after the key pins that no view is named for the user's entry.
  EXPECT_NE(log.find("removed uninstall entry HKCU\\" + kList + "App\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace axsetup
