// Registering and unregistering the listed controls.
#include "registration/registration.h"

#include <gtest/gtest.h>

#include <functional>

#include "driver/messages.h"
#include "support/memory_host.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

// The quotes belong to the expected text: each command line is this quoted program path, then the
// switches, then the control's full path in quotes of its own.
const char* const kRegSvr = "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\"";

// Every test gets a fresh host and state. SetUp adds the two programs but no settings file, so a
// test that calls neither Settings nor AddFile for one runs without it.
struct RegistrationTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override {
    host.AddFile("C:\\App\\axsetup.exe");
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  }
  // The file goes beside the program. The table test below calls this once per row and relies on
  // the new text replacing the old.
  void Settings(const std::string& text) { host.AddFile("C:\\App\\axsetup.ini", text); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& s : host.started) lines.push_back(s.commandLine);
    return lines;
  }
};

TEST_F(RegistrationTest, ExampleInstallation) {
  // The listed paths are relative and come out under C:\App, the settings file's directory. The
  // [UnInstall] entries must not add a start.
  Settings(
      "[RegActiveX]\nAX1=bin\\grid.ocx\nAX2=bin\\chart.dll\n\n[UnInstall]\n"
      "ProgramMenuDir=App Tools\nDeskTop=App\n");
  host.AddFile("C:\\App\\bin\\grid.ocx");
  host.AddFile("C:\\App\\bin\\chart.dll");

  RegisterControls(host, state, "");
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{std::string(kRegSvr) + " /s \"C:\\App\\bin\\grid.ocx\"",
                                      std::string(kRegSvr) + " /s \"C:\\App\\bin\\chart.dll\""}));
  for (const auto& s : host.started) {
    EXPECT_EQ(s.showState, 1);
    EXPECT_EQ(s.waitMs, 0u);
  }

  // Cleared so that the second comparison sees the unregistering alone. It runs in the listed
  // order too, not in reverse.
  host.started.clear();
  UnregisterControls(host, state, "");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         std::string(kRegSvr) + " /u /s \"C:\\App\\bin\\grid.ocx\"",
                         std::string(kRegSvr) + " /u /s \"C:\\App\\bin\\chart.dll\""}));
}

TEST_F(RegistrationTest, ListEndsAtTheFirstGapOrEmptyValue) {
  struct Case {
    const char* settings;
    std::size_t started;
  };
  // In the first row AX3 is absent, so AX4 is never reached and two controls start. The last row
  // shows that the case of the names and the blanks around key and value do not matter.
  const Case cases[] = {
      {"[RegActiveX]\nAX1=a.ocx\nAX2=b.ocx\nAX4=c.ocx\n", 2},
      {"[RegActiveX]\nAX1=\nAX2=b.ocx\n", 0},
      {"[RegActiveX]\nAX2=b.ocx\n", 0},
      {"[Other]\nAX1=a.ocx\n", 0},
      {"[regactivex]\n ax1 = a.ocx \n", 1},
  };
  // All three files exist, so a low count can only come from where the list ended, not from a
  // control skipped as missing.
  host.AddFile("C:\\App\\a.ocx");
  host.AddFile("C:\\App\\b.ocx");
  host.AddFile("C:\\App\\c.ocx");
  for (const Case& c : cases) {
    host.started.clear();
    host.profileReads = 0;
    Settings(c.settings);
    RegisterControls(host, state, "");
    EXPECT_EQ(host.started.size(), c.started) << c.settings;
    // Each started control costs one read, and one more finds the end: the first row reads AX1,
    // AX2 and the absent AX3, three reads for two starts.
    EXPECT_EQ(host.profileReads, static_cast<int>(c.started) + 1) << c.settings;  // never beyond
  }
}

TEST_F(RegistrationTest, MissingFilesAreSkippedSilently) {
  // A missing file does not end the list as an empty value does: the run goes past AX1 and still
  // starts b.ocx, which is expected once although two entries name it.
  Settings("[RegActiveX]\nAX1=missing.ocx\nAX2=b.ocx\nAX3=C:\\App\\b.ocx\nAX4=sub\n");
  host.AddFile("C:\\App\\b.ocx");
  host.AddDir("C:\\App\\sub");  // a directory is not a control file
  RegisterControls(host, state, "");
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string(kRegSvr) + " /s \"C:\\App\\b.ocx\""});

  host.started.clear();
  host.DeleteFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  RegisterControls(host, state, "");
  UnregisterControls(host, state, "");
  EXPECT_TRUE(host.started.empty());
  // The boxes were not cleared above, so this covers the missing controls as well as the missing
  // registration program.
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(RegistrationTest, NoSettingsFileDoesNothing) {
  // The control exists, so only the lack of a settings file can explain that nothing starts.
  host.AddFile("C:\\App\\a.ocx");
  RegisterControls(host, state, "");
  UnregisterControls(host, state, "");
  EXPECT_TRUE(host.started.empty());
}

TEST_F(RegistrationTest, ProgramInADriveRoot) {
  // The directory of a program in the root already ends in a backslash, and joining must not add a
  // second one before bin.
  host.modulePath = "C:\\axsetup.exe";
  host.AddFile("C:\\axsetup.ini", "[RegActiveX]\nAX1=bin\\grid.ocx\n");
  host.AddFile("C:\\bin\\grid.ocx");
  RegisterControls(host, state, "");
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string(kRegSvr) + " /s \"C:\\bin\\grid.ocx\""});
}

TEST_F(RegistrationTest, AGivenSettingsFileResolvesAgainstItsOwnDirectory) {
  host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
  host.AddFile("D:\\Inst\\axsetup.ini", "[RegActiveX]\nAX1=bin\\grid.ocx\n");
  host.AddFile("D:\\Inst\\bin\\grid.ocx");
  // The same relative path exists beside the program too, so resolving against the wrong directory
  // would start this copy and show in the command line.
  host.AddFile("C:\\TEMP\\x1\\bin\\grid.ocx");
  UnregisterControls(host, state, "D:\\Inst\\axsetup.ini", 5000);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine,
            std::string(kRegSvr) + " /u /s \"D:\\Inst\\bin\\grid.ocx\"");
  EXPECT_EQ(host.started[0].waitMs, 5000u);
}

TEST_F(RegistrationTest, TheLogSaysWhetherEachProgramStartedAndEnded) {
  Settings("[RegActiveX]\nAX1=a.ocx\nAX2=b.ocx\n");
  host.AddFile("C:\\App\\a.ocx");
  host.AddFile("C:\\App\\b.ocx");
  SetLogPath(host, state, "C:\\u.log");
  struct Case {
    const char* what;
    bool starts;
    bool awaitable;
    const char* logged;  // after the command line
  };
  const Case cases[] = {
      {"ended", true, true, ": exit code 0"},
      {"not started", false, true, ": error 5: Access is denied."},
      {"its end not seen", true, false, ": not ended within its wait"},
  };
  for (const Case& c : cases) {
    // Each row changes the outcome on its own copy, so a refused start or an unseen end does not
    // carry over to the next row.
    MemoryHost h = host;
    h.startSucceeds = c.starts;
    if (!c.awaitable) h.unawaitable = {"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"};
    UnregisterControls(h, state, "", kUnregisterWaitMs);
    const std::string log = h.Find("C:\\u.log")->content;
    // Each control is tried whatever became of the one before.
    for (const char* control : {"a.ocx", "b.ocx"}) {
      // The search text starts at the command line, leaving out what the log puts before it, and
      // its line break proves that nothing follows the outcome.
      const std::string line =
          std::string(kRegSvr) + " /u /s \"C:\\App\\" + control + "\"" + c.logged + "\r\n";
      EXPECT_NE(log.find(line), std::string::npos) << c.what << ": " << line << log;
    }
  }
}

TEST_F(RegistrationTest, TheLogNamesEachControlStartedAndEachSkippedAsMissing) {
  Settings("[RegActiveX]\nAX1=a.ocx\nAX2=gone.ocx\nAX3=c.ocx\n");
  host.AddFile("C:\\App\\a.ocx");
  host.AddFile("C:\\App\\c.ocx");
  state.UnregisterSwitch = true;
  state.RegisterSwitch = true;
  // Splits the log at its line breaks and cuts the time and one separator from each line. A line
  // shorter than that would make substr throw, and text after the last break is ignored.
  const auto logged = [](MemoryHost& h) {
    std::vector<std::string> lines;
    const std::string& text = h.Find("C:\\u.log")->content;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      lines.push_back(text.substr(at, end - at).substr(h.localTime.size() + 1));
    }
    return lines;
  };
  MemoryHost h = host;
  SetLogPath(h, state, "C:\\u.log");
  // With both switches set, unregistering comes first. Its lines carry an exit code, while those
  // of registering say only that the program started.
  RunRegistrationModes(h, state);
  const std::string skipped = "skipped C:\\App\\gone.ocx: no such file";
  EXPECT_EQ(logged(h), (std::vector<std::string>{
                           "ran " + std::string(kRegSvr) + " /u /s \"C:\\App\\a.ocx\": exit code 0",
                           skipped,
                           "ran " + std::string(kRegSvr) + " /u /s \"C:\\App\\c.ocx\": exit code 0",
                           "started " + std::string(kRegSvr) + " /s \"C:\\App\\a.ocx\"",
                           skipped,
                           "started " + std::string(kRegSvr) + " /s \"C:\\App\\c.ocx\"",
                       }));
  CloseLog(h, state);
  // Without the registration program nothing can start, and the log says why once.
  MemoryHost bare = host;
  // Both runs share one state, so the first log is closed before this host opens its own.
  bare.DeleteFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  SetLogPath(bare, state, "C:\\u.log");
  RunRegistrationModes(bare, state);
  const std::string none = "no C:\\WINDOWS\\SYSTEM\\RegSvr32.exe: no control started";
  // One line for each of the two modes, not one for each of the three listed controls.
  EXPECT_EQ(logged(bare), (std::vector<std::string>{none, none}));
  CloseLog(bare, state);
}

// A control may load a library by its bare name, which Windows also looks for in the current
// directory: the uninstall's own is the temporary directory, which every user can write.
TEST_F(RegistrationTest, TheRegistrationProgramStartsInTheSystemDirectory) {
  Settings("[RegActiveX]\nAX1=a.ocx\n");
  host.AddFile("C:\\App\\a.ocx");
  host.AddDir("C:\\TEMP\\axsetup-00001000");
  const std::function<void()> runs[] = {
      [&] { RunRegistrationModes(host, state); },
      [&] { RunUninstall(host, state, "C:\\App"); },
  };
  state.RegisterSwitch = true;
  state.UnregisterSwitch = true;
  // The order matters: the uninstall removes C:\App, so the registration modes must run while the
  // control and its settings are still there.
  for (const auto& run : runs) {
    host.started.clear();
    host.currentDir = "C:\\TEMP\\axsetup-00001000";
    host.answers = {kIdYes};
    run();
    // Without this check, a run that started nothing would pass the loop below unnoticed.
    EXPECT_FALSE(host.started.empty());
    for (const auto& s : host.started) {
      EXPECT_EQ(s.currentDirectory, "C:\\WINDOWS\\SYSTEM") << s.commandLine;
    }
  }
}

}  // namespace
}  // namespace axsetup
