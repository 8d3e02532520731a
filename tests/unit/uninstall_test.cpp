// Relocation and the confirmed uninstall sequence.
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "driver/driver.h"
#include "driver/messages.h"
#include "host/hex_text.h"
#include "locations/locations.h"
#include "locations/shell_folders.h"
#include "registration/registration.h"
#include "support/memory_host.h"
#include "uninstall/relocation.h"
#include "uninstall/relocation_dir.h"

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
    host.AddDir("C:\\WINDOWS\\Temp");
  }
};

TEST_F(RelocateTest, CopiesIntoAFreshDirectoryAndStartsTheCopyWithTheQuotedDirectory) {
  host.AddFile("C:\\TEMP\\axsetup.exe", "planted");
  host.AddDir("C:\\TEMP\\axsetup-00001000");  // an earlier run's directory
  // Nothing runs the copy here, so it reports no outcome.
  EXPECT_EQ(RelocateAndRestart(host, state), kExitFailed);
  EXPECT_EQ(state.UninstallDir, "C:\\My  App");
  EXPECT_EQ(state.CurrentArg, "C:\\My  App\\axsetup.exe");
  ASSERT_EQ(host.started.size(), 1u);
  const std::string copy = state.RelocatedCopyPath;
  EXPECT_EQ(copy.rfind("C:\\TEMP\\axsetup-", 0), 0u) << copy;
  EXPECT_NE(copy, "C:\\TEMP\\axsetup-00001000\\axsetup.exe");
  EXPECT_EQ(host.Find(copy)->content, "program");
  EXPECT_EQ(host.started[0].commandLine, "\"" + copy + "\" /U\"C:\\My  App\"");
  EXPECT_EQ(host.started[0].showState, 8);
  EXPECT_EQ(host.started[0].waitMs, kWaitForever);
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

// Whether name is one UnguessableName gives: 32 hexadecimal digits.
bool IsFreshName(const std::string& name) {
  return name.size() == 32 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST_F(RelocateTest, TheRestartEntriesNameTheDirectoryAndOnlyFreshNamesInside) {
  host.elevated = true;
  const std::string dir = "C:\\WINDOWS\\Temp\\axsetup-00001000";
  const std::string waiting = dir + "\\waiting-axsetup.exe";
  std::vector<std::string> queuedWhileTheCopyRan;
  // The copy moves the waiting program's file in beside itself, where it keeps running, and
  // leaves its outcome.
  host.afterStart = [&](const std::string&) {
    queuedWhileTheCopyRan = host.deletionsAtRestart;
    host.AddFile(waiting, "program");
    host.Find(waiting)->running = true;
    host.AddFile(dir + "\\result", "1603\r\n");
  };
  EXPECT_EQ(RelocateAndRestart(host, state), kExitFailed);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(state.RelocatedCopyPath, dir + "\\axsetup.exe");
  // From the start, the directory alone.
  EXPECT_EQ(queuedWhileTheCopyRan, std::vector<std::string>{dir});
  EXPECT_LT(At(host, "DeleteAtRestart " + dir), At(host, "Start " + host.started[0].commandLine));
  // Once the copy ended: its file and its outcome are gone, the waiting program's file waits
  // under a fresh name, and the directory comes again after it.
  ASSERT_EQ(host.deletionsAtRestart.size(), 3u);
  EXPECT_EQ(host.deletionsAtRestart[0], dir);
  const std::string renamed = host.deletionsAtRestart[1];
  EXPECT_EQ(renamed.rfind(dir + "\\", 0), 0u) << renamed;
  EXPECT_TRUE(IsFreshName(renamed.substr(dir.size() + 1))) << renamed;
  EXPECT_EQ(host.deletionsAtRestart[2], dir);
  EXPECT_LT(At(host, "Move " + waiting + " " + renamed), At(host, "DeleteAtRestart " + renamed));
  ASSERT_NE(host.Find(renamed), nullptr);
  EXPECT_EQ(host.Find(renamed)->content, "program");
  for (const char* fixed : {"\\axsetup.exe", "\\waiting-axsetup.exe", "\\result"}) {
    EXPECT_FALSE(host.Exists(dir + fixed)) << fixed;
  }
}

TEST_F(RelocateTest, AWaitingProgramsFileThatCannotBeRenamedIsNotQueuedByItsName) {
  host.elevated = true;
  const std::string dir = "C:\\WINDOWS\\Temp\\axsetup-00001000";
  host.afterStart = [&](const std::string&) {
    host.AddFile(dir + "\\waiting-axsetup.exe", "program");
    host.Find(dir + "\\waiting-axsetup.exe")->running = true;
  };
  host.randomFails = true;
  SetLogPath(host, state, "C:\\u.log");
  RelocateAndRestart(host, state);
  EXPECT_EQ(host.deletionsAtRestart, (std::vector<std::string>{dir, dir}));
  EXPECT_TRUE(host.Exists(dir + "\\waiting-axsetup.exe"));
  EXPECT_NE(host.Find("C:\\u.log")
                ->content.find("kept " + dir +
                               "\\waiting-axsetup.exe: it can be neither deleted nor renamed"),
            std::string::npos);
}

TEST_F(RelocateTest, ARefusedRemovalAtRestartChangesNothingElse) {
  host.elevated = true;
  MemoryHost refused = host;
  refused.restartDeletionsRefused = true;
  RunState refusedState;
  RelocateAndRestart(host, state);
  RelocateAndRestart(refused, refusedState);
  EXPECT_TRUE(refused.deletionsAtRestart.empty());
  EXPECT_EQ(host.deletionsAtRestart.size(), 2u);  // the directory, before and after its files
  EXPECT_EQ(refused.log, host.log);
  EXPECT_EQ(refusedState.RelocatedCopyPath, state.RelocatedCopyPath);
  ASSERT_EQ(refused.started.size(), 1u);
  EXPECT_EQ(refused.started[0].commandLine, host.started[0].commandLine);
  // The copy ended: it goes now either way.
  EXPECT_FALSE(refused.Exists(refusedState.RelocatedCopyPath));
  EXPECT_TRUE(refused.boxes.empty());
}

TEST_F(RelocateTest, ElevatedTheCopyGoesWhereOnlyAdministratorsCanWrite) {
  struct Case {
    bool elevated;
    const char* dir;   // the copy's directory
    const char* made;  // the host call that made it
    bool queued;
  };
  const Case cases[] = {
      {true, "C:\\WINDOWS\\Temp\\axsetup-00001000", "CreateProtectedDirectory", true},
      // Not what the user's temporary directory passes on: it may be shared by all users.
      {false, "C:\\TEMP\\axsetup-00001000", "CreateOwnUserDirectory", false},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    RunState s;
    h.elevated = c.elevated;
    EXPECT_EQ(RelocateAndRestart(h, s), kExitFailed) << c.elevated;  // the copy does not run
    const std::string dir = c.dir;
    EXPECT_EQ(s.RelocatedCopyPath, dir + "\\axsetup.exe") << c.elevated;
    ASSERT_NE(h.Find(dir), nullptr) << c.elevated;
    EXPECT_TRUE(h.Find(dir)->protectedAccess) << c.elevated;
    EXPECT_EQ(h.Find(dir)->ownUserAccess, !c.elevated) << c.elevated;
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), std::string(c.made) + " " + dir), 1)
        << c.elevated;
    const std::vector<std::string> queued = {dir, dir};
    EXPECT_EQ(h.deletionsAtRestart, c.queued ? queued : std::vector<std::string>{}) << c.elevated;
    // Not elevated, the queue is not even asked: it would be refused.
    const bool asked = std::any_of(h.log.begin(), h.log.end(), [](const std::string& line) {
      return line.rfind("DeleteAtRestart", 0) == 0;
    });
    EXPECT_EQ(asked, c.queued) << c.elevated;
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].commandLine, "\"" + dir + "\\axsetup.exe\" /U\"C:\\My  App\"");
  }
}

// The copy's path in the command line that started it.
std::string CopyIn(const std::string& line) { return line.substr(1, line.find('"', 1) - 1); }

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// Deletes a directory's files and the directory, as a purge that went well would.
void Erase(MemoryHost& host, const std::string& dir) {
  std::vector<std::string> files;
  host.ListDirectory(dir + "\\*.*", [&](const DirEntry& entry) {
    if (!(entry.attributes & kAttrDirectory)) files.push_back(dir + "\\" + entry.name);
  });
  for (const std::string& file : files) ASSERT_TRUE(host.DeleteFile(file)) << file;
  ASSERT_TRUE(host.RemoveDirectory(dir)) << dir;
}

// Has end stand in for the relocated copy, run with the copy's command line while the waiting
// program waits for it; the registration program is left alone.
void WhenTheCopyRuns(MemoryHost& host, std::function<void(const std::string& line)> end) {
  host.afterStart = [&host, end](const std::string& line) {
    if (line.find("\\axsetup-") == std::string::npos) return;
    const std::string waiting = host.modulePath;
    host.modulePath = CopyIn(line);  // the running program is now the copy
    end(line);
    host.modulePath = waiting;
  };
}

TEST_F(RelocateTest, TheBareUninstallWaitsForItsCopyAndEndsWithWhatItReports) {
  struct Case {
    bool silent;
    std::string logPath;
    std::uint32_t copyExit;
    std::string switches;  // what the copy is given before /U
    int exitCode;
  };
  const Case cases[] = {
      {false, "", 0, "", kExitSuccess},
      {false, "", 1602, "", kExitDeclined},
      {true, "", 1603, " /S", kExitFailed},
      {false, "C:\\logs\\a  b.log", 3010, " /L\"C:\\logs\\a  b.log\"", kExitRestartRequired},
      // Not a code an uninstall ends with.
      {true, "C:\\logs\\u.log", 1, " /S /L\"C:\\logs\\u.log\"", kExitFailed},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    MemoryHost h = host;
    h.elevated = true;
    h.AddDir("C:\\logs");
    h.currentDir = "C:\\My  App";  // started from the installation directory
    const std::string dir = "C:\\WINDOWS\\Temp\\axsetup-00001000";
    h.exitCodes[dir + "\\axsetup.exe"] = c.copyExit;
    // The copy reports its code as it ends; the installation is gone where the code says so.
    WhenTheCopyRuns(h, [&](const std::string&) {
      if (c.copyExit == 0 || c.copyExit == 3010) Erase(h, "C:\\My  App");
      h.AddFile(dir + "\\result", std::to_string(c.copyExit) + "\r\n");
    });
    RunState s;
    s.SilentSwitch = c.silent;
    if (!c.logPath.empty()) SetLogPath(h, s, c.logPath);
    EXPECT_EQ(RelocateAndRestart(h, s), c.exitCode) << i;
    ASSERT_EQ(h.started.size(), 1u) << i;
    const std::string line = "\"" + dir + "\\axsetup.exe\"" + c.switches + " /U\"C:\\My  App\"";
    EXPECT_EQ(h.started[0].commandLine, line) << i;
    EXPECT_EQ(h.started[0].waitMs, kWaitForever) << i;
    // Both processes leave the installation directory, whose removal they would stop.
    EXPECT_LT(At(h, "SetCurrentDirectory C:\\WINDOWS\\Temp"), At(h, "Start " + line)) << i;
    EXPECT_EQ(h.currentDir, "C:\\WINDOWS\\Temp") << i;
    EXPECT_TRUE(h.boxes.empty()) << i;
    // Read once, through the copy's directory held open; then only the copy stays there.
    EXPECT_LT(At(h, "OpenDirectory " + dir), At(h, "Delete \\\\?\\" + dir + "\\result")) << i;
    EXPECT_FALSE(h.Exists(dir + "\\result")) << i;
    if (c.logPath.empty()) continue;
    const std::string text = h.Find(c.logPath)->content;
    for (const std::string& logged :
         {"relocation directory " + dir,
          "copied C:\\My  App\\axsetup.exe to " + dir + "\\axsetup.exe",
          "queued for restart " + dir + "\r\n", "deleted " + dir + "\\axsetup.exe\r\n",
          "started " + line, "ran " + line + ": exit code " + std::to_string(c.copyExit)}) {
      EXPECT_NE(text.find(logged), std::string::npos) << i << ": " << logged << "\n" << text;
    }
  }
}

TEST_F(RelocateTest, ACopyWhoseEndCannotBeAwaitedFailsTheRun) {
  // Its exit code would say how the uninstall went; without it, nothing says it succeeded.
  const std::string copy = "C:\\TEMP\\axsetup-00001000\\axsetup.exe";
  host.unawaitable = {copy};
  SetLogPath(host, state, "C:\\u.log");
  EXPECT_EQ(RelocateAndRestart(host, state), kExitFailed);
  EXPECT_EQ(state.RelocatedCopyPath, copy);
  ASSERT_EQ(host.started.size(), 1u);
  const std::string line = "\"" + copy + "\" /L\"C:\\u.log\" /U\"C:\\My  App\"";
  const std::string log = host.Find("C:\\u.log")->content;
  EXPECT_NE(log.find(" ran " + line + ": its end could not be awaited\r\n"), std::string::npos)
      << log;
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(RelocateTest, TheWaitingProgramPassesOnOnlyAnOutcomeReportedAndSeen) {
  const std::string dir = "C:\\WINDOWS\\Temp\\axsetup-00001000";
  const std::string app = "C:\\My  App";
  const auto report = [dir](const std::string& text) {
    return [dir, text](MemoryHost& h) { h.AddFile(dir + "\\result", text); };
  };
  const auto removed = [app](MemoryHost& h) { Erase(h, app); };
  const auto queued = [](const std::string& path) {
    return [path](MemoryHost& h) { h.DeleteAtRestart(path); };
  };
  const auto refused = [app](HostError error) {
    return [app, error](MemoryHost& h) { h.openErrors[app] = error; };
  };
  struct Case {
    const char* what;
    std::vector<std::function<void(MemoryHost&)>> copy;  // what the copy does before it ends
    std::uint32_t processExit;                           // what the system says it ended with
    int exitCode;
  };
  const Case cases[] = {
      {"0 reported, the directory gone", {removed, report("0\r\n")}, 0, kExitSuccess},
      {"0 reported, the directory still there", {report("0\r\n")}, 0, kExitFailed},
      {"3010 reported, the directory gone",
       {removed, report("3010\r\n")},
       3010,
       kExitRestartRequired},
      {"3010 reported, the directory queued by its final path",
       {queued("\\\\?\\C:\\My  App"), report("3010\r\n")},
       3010,
       kExitRestartRequired},
      {"3010 reported, the directory neither gone nor queued",
       {report("3010\r\n")},
       3010,
       kExitFailed},
      {"3010 reported, another directory queued",
       {queued("\\\\?\\C:\\My  App2"), report("3010\r\n")},
       3010,
       kExitFailed},
      // The name must be free for a 0: a directory queued, or one that refuses opens (access
      // denied, or pending deletion as Windows shows it) may still be there.
      {"0 reported, the directory only queued",
       {queued("\\\\?\\C:\\My  App"), report("0\r\n")},
       0,
       kExitFailed},
      {"0 reported, the directory refusing opens (access denied)",
       {refused(kErrorAccessDenied), report("0\r\n")},
       0,
       kExitFailed},
      {"0 reported, the directory pending deletion",
       {refused(kErrorDeletePending), report("0\r\n")},
       0,
       kExitFailed},
      // What the copy saw pending deletion, Windows still shows so.
      {"3010 reported pending, the directory pending deletion",
       {refused(kErrorDeletePending), report("3010\r\npending\r\n")},
       3010,
       kExitRestartRequired},
      {"3010 reported pending, the directory refusing opens (access denied)",
       {refused(kErrorAccessDenied), report("3010\r\npending\r\n")},
       3010,
       kExitFailed},
      // Under Wine it opens like any directory: empty, it agrees; holding anything, it does not.
      {"3010 reported pending, the directory there and empty",
       {[app](MemoryHost& h) {
          Erase(h, app);
          h.AddDir(app);
        },
        report("3010\r\npending\r\n")},
       3010,
       kExitRestartRequired},
      {"3010 reported pending, the directory there and holding a file",
       {report("3010\r\npending\r\n")},
       3010,
       kExitFailed},
      {"3010 reported, not pending, the directory pending deletion",
       {refused(kErrorDeletePending), report("3010\r\n")},
       3010,
       kExitFailed},
      {"1602 reported", {report("1602\r\n")}, 1602, kExitDeclined},
      {"1603 reported", {report("1603\r\n")}, 1603, kExitFailed},
      // Killed or crashed before its end: Wine reports 0 for a process killed from outside.
      {"no report, killed with the work half done", {}, 0, kExitFailed},
      {"no report, killed after the directory went", {removed}, 0, kExitFailed},
      {"no report, crashed", {removed}, 0xC0000005u, kExitFailed},
      {"a report cut short", {removed, report("0")}, 0, kExitFailed},
      {"a report that is no uninstall's code", {removed, report("1\r\n")}, 1, kExitFailed},
      // Killed after its report: the report and what is seen agree.
      {"reported, then killed", {removed, report("0\r\n")}, 1, kExitSuccess},
      // Whoever could put a link in the directory's place would choose the outcome.
      {"a report through a link put in the copy's directory's place",
       {removed,
        [dir](MemoryHost& h) {
          h.AddFile("C:\\Planted\\result", "0\r\n");
          MemoryHost::Node* copyDir = h.Find(dir);
          copyDir->attributes |= kAttrReparsePoint;
          copyDir->linkTarget = "c:\\planted";
        }},
       0,
       kExitFailed},
      {"a report beside the copy's directory, not in it",
       {removed, [](MemoryHost& h) { h.AddFile("C:\\WINDOWS\\Temp\\result", "0\r\n"); }},
       0,
       kExitFailed},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.elevated = true;
    h.exitCodes[dir + "\\axsetup.exe"] = c.processExit;
    WhenTheCopyRuns(h, [&](const std::string&) {
      for (const auto& step : c.copy) step(h);
    });
    RunState s;
    EXPECT_EQ(RelocateAndRestart(h, s), c.exitCode) << c.what;
    ASSERT_EQ(h.started.size(), 1u) << c.what;
  }
}

struct CollectCase {
  const char* what;
  // Planted before the relocation, below C:\TEMP unless fully qualified; a trailing backslash
  // makes a directory, and a file holds the program's own bytes. Two minutes old, unless
  // prepare changes that.
  std::vector<std::string> planted;
  // What the relocation removes of them; the rest must stay exactly as planted.
  std::vector<std::string> gone;
  std::function<void(MemoryHost&)> prepare;
};

TEST_F(RelocateTest, EarlierCopiesAreCollectedAndNothingElse) {
  const std::string lone = "axsetup-0BADF00D\\axsetup.exe";
  const std::string dir = "axsetup-0BADF00D";
  const std::string waiting = dir + "\\waiting-axsetup.exe";
  const std::string system = "C:\\WINDOWS\\Temp\\";
  const auto aged = [&](FileTime age) {
    return [=](MemoryHost& h) { h.Find("C:\\TEMP\\" + dir)->created = h.SystemTimeNow() - age; };
  };
  // As an elevated relocation leaves it: protected, and named by a restart entry.
  const auto queued = [&](MemoryHost& h) {
    h.Find(system + dir)->protectedAccess = true;
    h.deletionsAtRestart.push_back(system + dir);
  };
  const std::string renamed = dir + "\\0123456789ABCDEF0123456789abcdef";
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
      {"the waiting program's file beside the copy",
       {lone, waiting},
       {lone, waiting, dir},
       nullptr},
      {"the waiting program's file alone", {waiting}, {waiting, dir}, nullptr},
      // Its files go; the directory stays, empty, for the restart entries that name it.
      {"in the Windows temporary directory",
       {system + lone, system + waiting, system + "axsetup-1BADF00D\\notes.txt"},
       {system + lone, system + waiting},
       [&](MemoryHost& h) {
         queued(h);
         h.deletionsAtRestart.push_back(system + "axsetup-1BADF00D");
       }},
      // Every user may make folders there: one that no restart entry names is never opened.
      {"in the Windows temporary directory, named by no restart entry",
       {system + lone, system + waiting},
       {},
       [&](MemoryHost& h) { h.Find(system + dir)->protectedAccess = true; }},
      // Made again by a user after a cleanup: its files could be held by that user's lock.
      {"named by a restart entry, but others may change it",
       {system + lone},
       {},
       [&](MemoryHost& h) {
         queued(h);
         h.openToOthers.push_back(system + dir);
       }},
      {"the waiting program's file under a fresh name",
       {system + renamed},
       {system + renamed},
       queued},
      // Files the copy's purge moved aside under fresh names, beside the program.
      {"files given fresh names of other bytes beside the program",
       {system + lone, system + renamed},
       {system + lone, system + renamed},
       [&](MemoryHost& h) {
         queued(h);
         h.Find(system + renamed)->content = "an installation's file";
       }},
      {"a file given a fresh name alone, of other bytes",
       {system + renamed},
       {},
       [&](MemoryHost& h) {
         queued(h);
         h.Find(system + renamed)->content = "an installation's file";
       }},
      {"the copy's result beside it",
       {lone, dir + "\\result"},
       {lone, dir + "\\result", dir},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + dir + "\\result")->content = "3010"; }},
      {"the copy's result in the Windows temporary directory",
       {system + lone, system + dir + "\\result"},
       {system + lone, system + dir + "\\result"},
       queued},
      {"a file named result alone", {dir + "\\result"}, {}, nullptr},
      {"other bytes",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->content = "a download"; }},
      {"other bytes of the same size",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->content = "progran"; }},
      {"a copy beside a file of other bytes",
       {lone, waiting},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + waiting)->content = "older"; }},
      {"a user's download named like a copy of setup.exe",
       {"setup-20240115\\setup.exe"},
       {},
       [](MemoryHost& h) {
         h.modulePath = "C:\\My  App\\setup.exe";
         h.AddFile(h.modulePath, "program");
         h.AddFile("C:\\My  App\\setup.ini");
         h.Find("C:\\TEMP\\setup-20240115\\setup.exe")->content = "someone's setup";
       }},
      {"made 59 s ago", {lone}, {}, aged(59 * kFileTimeSecond)},
      {"made 59 s ago in the Windows temporary directory, named by a restart entry",
       {system + lone},
       {},
       [&](MemoryHost& h) {
         queued(h);
         h.Find(system + dir)->created = h.SystemTimeNow() - 59 * kFileTimeSecond;
       }},
      {"made 60 s ago", {lone}, {lone, dir}, aged(60 * kFileTimeSecond)},
      {"made in the future", {lone}, {}, aged(0 - 3600 * kFileTimeSecond)},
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
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->running = true; }},
      // Its waiting program reads the result once it ends: nothing goes before the program.
      {"a copy still running, with its result",
       {lone, dir + "\\result"},
       {},
       [&](MemoryHost& h) {
         h.Find("C:\\TEMP\\" + lone)->running = true;
         h.Find("C:\\TEMP\\" + dir + "\\result")->content = "0\r\n";
       }},
      {"a read-only copy",
       {lone},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + lone)->attributes = kAttrReadOnly; }},
      // All or nothing: the copy is not deleted before a file beside it that would stay.
      {"a read-only file beside the copy",
       {lone, waiting},
       {},
       [&](MemoryHost& h) { h.Find("C:\\TEMP\\" + waiting)->attributes = kAttrReadOnly; }},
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
  const auto full = [](const std::string& name) {
    return name.rfind("C:\\", 0) == 0 ? name : "C:\\TEMP\\" + name;
  };
  for (const CollectCase& c : cases) {
    MemoryHost h = host;
    RunState s;
    for (const std::string& name : c.planted) {
      if (name.back() == '\\') {
        h.AddDir(full(name));
      } else {
        h.AddFile(full(name), "program");
      }
    }
    h.Elapse(120000);
    if (c.prepare) c.prepare(h);
    std::vector<std::pair<std::string, MemoryHost::Node>> before;
    for (const std::string& name : c.planted) {
      for (std::string path = full(name); path.size() > 8; path.erase(path.rfind('\\'))) {
        if (path.back() != '\\') before.emplace_back(path, *h.Find(path));
      }
    }
    RelocateAndRestart(h, s);
    EXPECT_EQ(h.started.size(), 1u) << c.what;
    EXPECT_TRUE(h.boxes.empty()) << c.what;
    for (const auto& [path, node] : before) {
      bool removed = false;
      for (const std::string& name : c.gone) removed |= path == full(name);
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

TEST_F(RelocateTest, AThousandFoldersPlantedInTheWindowsTemporaryDirectoryAreNeverOpened) {
  host.elevated = true;
  const std::string system = "C:\\WINDOWS\\Temp\\";
  std::vector<std::string> planted;
  for (unsigned i = 0; i < 1000; ++i) {
    planted.push_back(system + "axsetup-" + HexDigits(0xA0000000u + i, 8));
    host.AddDir(planted.back());
  }
  host.AddFile(planted[500] + "\\axsetup.exe", "program");  // the program's own bytes
  host.Elapse(120000);
  const std::size_t before = host.log.size();
  RelocateAndRestart(host, state);
  ASSERT_EQ(host.started.size(), 1u);
  for (std::size_t i = before; i < host.log.size(); ++i) {
    EXPECT_EQ(host.log[i].find("axsetup-A"), std::string::npos) << host.log[i];
  }
  // Whatever their number: listing the user's temporary directory, making the copy, starting
  // it and settling its directory.
  EXPECT_LE(host.log.size() - before, 12u);
  for (const std::string& dir : planted) EXPECT_TRUE(host.Exists(dir)) << dir;
  ASSERT_NE(host.Find(planted[500] + "\\axsetup.exe"), nullptr);
  EXPECT_EQ(host.Find(planted[500] + "\\axsetup.exe")->content, "program");
}

TEST_F(RelocateTest, CollectionOpensABoundedNumberOfFoldersARun) {
  host.elevated = true;
  std::vector<std::string> left;
  for (unsigned i = 0; i < 40; ++i) {
    const std::string dir = "C:\\WINDOWS\\Temp\\axsetup-" + HexDigits(0xB0000000u + i, 8);
    host.AddFile(dir + "\\waiting-axsetup.exe", "program");
    host.Find(dir)->protectedAccess = true;
    host.deletionsAtRestart.push_back(dir);
    left.push_back(dir + "\\waiting-axsetup.exe");
  }
  host.Elapse(120000);
  const auto remaining = [&] {
    return std::count_if(left.begin(), left.end(),
                         [&](const std::string& file) { return host.Exists(file); });
  };
  const auto opened = [&](std::size_t from) {
    return std::count_if(host.log.begin() + static_cast<std::ptrdiff_t>(from), host.log.end(),
                         [](const std::string& call) {
                           return call.rfind("OpenDirectory ", 0) == 0 &&
                                  call.find("\\axsetup-B") != std::string::npos;
                         });
  };
  RelocateAndRestart(host, state);
  EXPECT_EQ(opened(0), 16);
  // The latest first; the rest waits for a later run, or for the restart that removes it.
  EXPECT_EQ(remaining(), 24);
  EXPECT_FALSE(host.Exists(left.back()));
  EXPECT_TRUE(host.Exists(left.front()));
  // In the user's own temporary directory, the same bound.
  MemoryHost user = host;
  user.elevated = false;
  for (unsigned i = 0; i < 1000; ++i)
    user.AddDir("C:\\TEMP\\axsetup-" + HexDigits(0xC0000000u + i, 8));
  user.Elapse(120000);
  const std::size_t from = user.log.size();
  RunState s;
  RelocateAndRestart(user, s);
  EXPECT_EQ(std::count_if(user.log.begin() + static_cast<std::ptrdiff_t>(from), user.log.end(),
                          [](const std::string& call) {
                            return call.rfind("OpenDirectory C:\\TEMP\\axsetup-C", 0) == 0;
                          }),
            16);
}

TEST_F(RelocateTest, NoSettingsFileIsASilentNoOp) {
  host.DeleteFile("C:\\My  App\\axsetup.ini");
  RelocateAndRestart(host, state);
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(host.boxes.empty());
  for (const auto& line : host.log) {
    EXPECT_EQ(line.rfind("Copy", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("Create", 0), std::string::npos) << line;
  }
}

TEST_F(RelocateTest, TheCopyIsStartedOnlyWhenItWasMadeInADirectoryOfItsOwnElseTheUserIsTold) {
  enum Setup {
    kUsual,
    kSourceMissing,
    kEveryNameTaken,
    kNoTemp,
    kNoWindowsTemp,
    kTempRefused,
    kNoWindowsDir,
    kPlantedAfterCreation,
    kStartRefused,
    kStartRefusedElevated
  };
  struct Case {
    Setup setup;
    bool starts;
    const char* why;  // what the notice says after "无法开始卸载："
  };
  const Case cases[] = {{kUsual, true, ""},
                        {kSourceMissing, false, "The system cannot find the file specified."},
                        {kEveryNameTaken, false, "error 183"},  // no text for it
                        {kNoTemp, false, "The system cannot find the path specified."},
                        {kNoWindowsTemp, false, "The system cannot find the path specified."},
                        {kTempRefused, false, "Access is denied."},
                        {kNoWindowsDir, false, "The system cannot find the path specified."},
                        {kPlantedAfterCreation, false, "error 80"},
                        {kStartRefused, false, "Access is denied."},
                        {kStartRefusedElevated, false, "Access is denied."}};
  for (const Case& c : cases) {
    for (const bool silent : {false, true}) {
      MemoryHost fresh;
      fresh.AddFile("C:\\My  App\\axsetup.exe", "program");
      fresh.AddFile("C:\\My  App\\axsetup.ini");
      fresh.modulePath = "C:\\My  App\\axsetup.exe";
      fresh.AddDir("C:\\TEMP");
      fresh.AddDir("C:\\logs");
      std::string temp = "C:\\TEMP\\";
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
        case kNoWindowsTemp:
          fresh.elevated = true;  // and C:\WINDOWS\Temp is missing: no fallback to %TEMP%
          break;
        case kTempRefused:
          fresh.createErrors["C:\\TEMP"] = kErrorAccessDenied;
          break;
        case kNoWindowsDir:
          fresh.elevated = true;  // where only administrators write is unknown: no fallback
          fresh.windowsDir.clear();
          break;
        case kPlantedAfterCreation:
          // Someone fills the new directory between its creation and the copy.
          fresh.afterCreateDirectory = [&](const std::string& dir) {
            fresh.AddFile(dir + "\\axsetup.exe", "planted");
            taken.push_back(dir);
          };
          break;
        case kStartRefused:
          fresh.startSucceeds = false;
          break;
        case kStartRefusedElevated:
          fresh.startSucceeds = false;
          fresh.elevated = true;
          fresh.AddDir("C:\\WINDOWS\\Temp");
          break;
      }
      RunState run;
      run.SilentSwitch = silent;
      SetLogPath(fresh, run, "C:\\logs\\run.log");
      const int code = RelocateAndRestart(fresh, run);
      ASSERT_EQ(fresh.started.size(), c.starts ? 1u : 0u) << c.setup;
      if (c.starts) {
        EXPECT_EQ(code, kExitFailed);  // the copy does not run here: no outcome
        EXPECT_TRUE(fresh.boxes.empty());
        const std::string copy = run.RelocatedCopyPath;
        EXPECT_EQ(fresh.Find(copy)->content, "program");
        EXPECT_EQ(fresh.started[0].commandLine, "\"" + copy + "\"" + (silent ? " /S" : "") +
                                                    " /L\"C:\\logs\\run.log\" /U\"C:\\My  App\"");
        continue;
      }
      EXPECT_EQ(code, kExitFailed) << c.setup;
      const std::string notice = std::string("无法开始卸载：") + c.why;
      if (silent) {
        EXPECT_TRUE(fresh.boxes.empty()) << c.setup;
      } else {
        ASSERT_EQ(fresh.boxes.size(), 1u) << c.setup;
        EXPECT_EQ(fresh.boxes[0].text, notice) << c.setup;
        EXPECT_EQ(fresh.boxes[0].caption, "提示信息") << c.setup;
        EXPECT_EQ(fresh.boxes[0].style, kMbOk) << c.setup;
      }
      EXPECT_NE(fresh.Find(run.LogPath)->content.find("notice: " + notice), std::string::npos)
          << c.setup;
      // Another name is tried only where the name was taken; elsewhere it would fail the same way.
      const auto made =
          std::count_if(fresh.log.begin(), fresh.log.end(), [](const std::string& op) {
            return op.rfind("CreateDirectory ", 0) == 0 ||
                   op.rfind("CreateProtectedDirectory ", 0) == 0 ||
                   op.rfind("CreateOwnUserDirectory ", 0) == 0;
          });
      if (c.setup == kNoTemp || c.setup == kNoWindowsTemp || c.setup == kTempRefused) {
        EXPECT_EQ(made, 1) << c.setup;
      }
      // No directory of its own is left behind, but for one that restart entries name: it
      // stays, empty, so that nobody else can make one of its name for the restart to follow.
      const bool queued = c.setup == kStartRefusedElevated;
      EXPECT_EQ(fresh.deletionsAtRestart.size(), queued ? 1u : 0u) << c.setup;
      int left = 0;
      for (const std::string& dir : {temp, std::string("C:\\WINDOWS\\Temp\\")}) {
        fresh.ListDirectory(dir + "*.*", [&](const DirEntry& entry) {
          if (entry.name.rfind("axsetup-", 0) != 0) return;
          const bool ours = std::find(taken.begin(), taken.end(), dir + entry.name) == taken.end();
          if (!ours) return;
          ++left;
          ASSERT_TRUE(queued) << c.setup << ": " << entry.name;
          EXPECT_EQ(fresh.deletionsAtRestart.back(), dir + entry.name);
          int inside = 0;
          fresh.ListDirectory(dir + entry.name + "\\*.*", [&](const DirEntry& e) {
            inside += e.name != "." && e.name != "..";
          });
          EXPECT_EQ(inside, 0) << entry.name;
        });
      }
      EXPECT_EQ(left, queued ? 1 : 0) << c.setup;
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
}

TEST_F(RelocateTest, AProgramInADriveRootRelocatesWithTheDrive) {
  host.modulePath = "C:\\axsetup.exe";
  host.AddFile("C:\\axsetup.exe");
  host.AddFile("C:\\axsetup.ini");
  RelocateAndRestart(host, state);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine, "\"" + state.RelocatedCopyPath + "\" /U\"C:\"");
}

// An installation in C:\\App with a control, a menu folder and a desktop shortcut, uninstalled
// by a relocated copy.
void Install(MemoryHost& host) {
  host.elevated = true;  // an administrator: the manifest asks for the highest level
  host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
  host.AddFile(host.modulePath);
  host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  host.AddFile("C:\\App\\axsetup.exe");
  host.AddFile("C:\\App\\axsetup.ini",
               "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nProgramMenuDir=App Tools\nDeskTop=App\n");
  host.AddFile("C:\\App\\grid.ocx");
  host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
  host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
}

struct UninstallTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void SetUp() override { Install(host); }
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
            at("Delete \\\\?\\C:\\WINDOWS\\Desktop\\App.lnk"));
  EXPECT_LT(at("Delete \\\\?\\C:\\WINDOWS\\Desktop\\App.lnk"), at("RemoveDirectory C:\\App"));

  EXPECT_FALSE(host.Exists("C:\\App"));
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools"));
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
}

TEST_F(UninstallTest, TheSettingsFileAndTheProgramGoLastAndTheEntriesAfterTheDirectory) {
  host.AddFile("C:\\App\\zz.txt");
  host.SetRegistryText(0x80000002u, kRegistryDefaultView,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App",
                       "UninstallString", "\"C:\\App\\axsetup.exe\" /U");
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitSuccess);
  std::vector<std::string> order;
  for (const std::string& line : host.log) {
    if (line.rfind("Delete \\\\?\\C:\\App\\", 0) == 0) order.push_back(line.substr(18));
    if (line == "RemoveOpenDirectory C:\\App" || line.rfind("DeleteRegistryTree", 0) == 0) {
      order.push_back(line.substr(0, line.find(' ')));
    }
  }
  // Listed axsetup.exe, axsetup.ini, grid.ocx, zz.txt: the first two wait for the others.
  EXPECT_EQ(order, (std::vector<std::string>{"grid.ocx", "zz.txt", "axsetup.ini", "axsetup.exe",
                                             "RemoveOpenDirectory", "DeleteRegistryTree"}));
}

TEST_F(UninstallTest, TheInstalledProgramRunsTheWholeSequenceButItsOwnFileAndDirectoryStay) {
  host.modulePath = "C:\\App\\axsetup.exe";  // started from the installation, not a copy
  host.restartDeletionsRefused = true;       // a standard user: nothing waits for the restart
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitFailed);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].commandLine,
            "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\App\\grid.ocx\"");
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools"));
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\App 中的所有内容？");
  EXPECT_EQ(host.boxes[1].text, "无法删除 [C:\\App\\axsetup.exe] 文件，可能正在使用。");
  // Only the program's own file is left, in its directory, which is now current.
  std::vector<std::string> left;
  host.ListDirectory("C:\\App\\*.*", [&](const DirEntry& entry) { left.push_back(entry.name); });
  EXPECT_EQ(left, (std::vector<std::string>{".", "..", "axsetup.exe"}));
  EXPECT_EQ(host.currentDir, "C:\\App");
}

TEST_F(UninstallTest, AnAbsoluteTargetWithForwardSlashesIsResolvedForThePurge) {
  // The question shows the target as typed; the purge works on the path Windows makes of it,
  // so the notices name that path.
  host.restartDeletionsRefused = true;
  host.AddFile("C:\\App\\busy.txt");
  host.Find("C:\\App\\busy.txt")->inUse = true;
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:/App"), kExitFailed);
  EXPECT_EQ(state.CurrentArg, "C:\\App\\axsetup.ini");
  EXPECT_FALSE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 C:/App 中的所有内容？");
  EXPECT_EQ(host.boxes[1].text, "无法删除 [C:\\App\\busy.txt] 文件，可能正在使用。");
  EXPECT_FALSE(host.Exists("C:\\App\\grid.ocx"));
}

TEST_F(UninstallTest, AnyAnswerButYesChangesNothing) {
  // 0 and IDOK: a box closed without an answer, as a WM_QUIT from anyone closes it (under Wine
  // it returns IDOK even for Yes/No).
  for (int answer : {7, 2, 1, 0}) {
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

TEST_F(UninstallTest, ADriveRootIsRefusedBeforeAnyStepRuns) {
  // "C:" is what a program in a drive root relocates with: its settings file is at that root.
  // Resolved, "C:" would name the current directory of drive C:, which may be an installation.
  for (const char* current : {"C:\\", "C:\\App", "D:\\Work"}) {
    for (const char* dir : {"C:\\", "C:"}) {
      const std::string row = std::string(current) + " " + dir;
      host.AddFile("C:\\axsetup.ini", "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nDeskTop=App\n");
      host.AddFile("C:\\grid.ocx");
      host.currentDir = current;
      host.boxes.clear();
      host.log.clear();
      host.answers = {kIdYes};
      EXPECT_EQ(RunUninstall(host, state, dir), kExitFailed) << row;
      ASSERT_EQ(host.boxes.size(), 2u) << row;
      EXPECT_EQ(host.boxes[1].text,
                "不能删除 [" + std::string(dir) + "] 目录内容，它可能是驱动器。");
      // Nothing of either installation was touched: controls stay registered, shortcuts stay.
      EXPECT_TRUE(host.started.empty()) << row;
      EXPECT_TRUE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk")) << row;
      EXPECT_TRUE(host.Exists("C:\\axsetup.ini")) << row;
      EXPECT_TRUE(host.Exists("C:\\App\\axsetup.ini")) << row;
      for (const auto& line : host.log) {
        EXPECT_EQ(line.rfind("Delete", 0), std::string::npos) << row << ": " << line;
      }
    }
  }
}

TEST_F(UninstallTest, ATargetTheSystemCannotResolveIsRefusedAsARoot) {
  host.AddFile("C:\\rel\\axsetup.ini", "[UnInstall]\nDeskTop=App\n");
  host.unresolved = {"rel"};
  SetLogPath(host, state, "C:\\u.log");
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "rel"), kExitFailed);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, "不能删除 [rel] 目录内容，它可能是驱动器。");
  const std::string log = host.Find("C:\\u.log")->content;
  EXPECT_NE(log.find(" refused rel: the path cannot be resolved\r\n"), std::string::npos) << log;
  EXPECT_TRUE(host.Exists("C:\\rel\\axsetup.ini"));
  EXPECT_TRUE(host.Exists("C:\\WINDOWS\\Desktop\\App.lnk"));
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

TEST(WaitingProgramTest, IsMovedAsideLastOfAllAndOnlyAfterTheYes) {
  enum Setup {
    kUsual,
    kAnsweredNo,
    kOtherBytes,
    kOtherVolume,
    kNotRelocated,
    kBesideTemp,
    kRoot,
    kLink
  };
  struct Case {
    Setup setup;
    const char* target;
    bool moved;
    int exitCode;
  };
  const Case cases[] = {
      {kUsual, "C:\\App", true, kExitSuccess},
      {kAnsweredNo, "C:\\App", false, kExitDeclined},
      // Another program under the name: the purge deletes it like any other file.
      {kOtherBytes, "C:\\App", false, kExitSuccess},
      // No move across volumes: the purge meets the running file, which waits for the restart.
      {kOtherVolume, "D:\\App", false, kExitRestartRequired},
      {kNotRelocated, "C:\\App", false, kExitRestartRequired},
      // A relocation's name, in a folder that shares the temporary directory's as a prefix.
      {kBesideTemp, "C:\\App", false, kExitRestartRequired},
      {kRoot, "C:\\", false, kExitFailed},
      // The purge removes only the link; nothing moves out of where it leads.
      {kLink, "C:\\App", false, kExitSuccess},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    RunState state;
    host.elevated = true;
    const std::string copyDir = c.setup == kBesideTemp ? "C:\\WINDOWS\\TempX\\axsetup-0000ABCD"
                                                       : "C:\\WINDOWS\\Temp\\axsetup-0000ABCD";
    host.modulePath = c.setup == kNotRelocated ? "C:\\WINDOWS\\Temp\\other\\axsetup.exe"
                                               : copyDir + "\\axsetup.exe";
    host.AddFile(host.modulePath, "program");
    host.AddDir("C:\\TEMP");
    const std::string target = c.target;
    const std::string waiting = WithTrailingBackslash(target) + "axsetup.exe";
    if (c.setup == kLink) {
      host.AddDir("C:\\Elsewhere");
      host.AddLink(target, "C:\\Elsewhere");
    }
    host.AddFile(waiting, c.setup == kOtherBytes ? "another program" : "program");
    host.AddFile(WithTrailingBackslash(target) + "readme.txt");
    host.AddFile(WithTrailingBackslash(target) + "axsetup.ini");
    // The bare /U that started the copy runs from its file until the copy ends.
    host.Find(waiting)->running = c.setup != kOtherBytes;
    host.answers = {c.setup == kAnsweredNo ? 7 : kIdYes};
    EXPECT_EQ(RunUninstall(host, state, target), c.exitCode) << c.setup;
    const std::string aside = copyDir + "\\waiting-axsetup.exe";
    // By the exact name inside the held directory.
    const std::string move = "Move \\\\?\\" + waiting + " " + aside;
    const auto tried = std::find(host.log.begin(), host.log.end(), move);
    EXPECT_EQ(host.Exists(aside), c.moved) << c.setup;
    if (c.moved) {
      EXPECT_TRUE(host.Find(aside)->running) << c.setup;
      EXPECT_FALSE(host.Exists(target)) << c.setup;
      // After every other file, the settings file included, and before the directory goes.
      for (const char* name : {"readme.txt", "axsetup.ini"}) {
        EXPECT_LT(At(host, "Delete \\\\?\\" + target + "\\" + name), At(host, move)) << name;
      }
      EXPECT_LT(At(host, move), At(host, "RemoveOpenDirectory " + target)) << c.setup;
      EXPECT_EQ(host.boxes.size(), 1u) << c.setup;  // the question alone
      continue;
    }
    if (c.setup == kOtherVolume) {
      EXPECT_NE(tried, host.log.end()) << "the move was not even tried";
      ASSERT_EQ(host.boxes.size(), 2u);
      EXPECT_EQ(host.boxes[1].text,
                "无法删除 [" + waiting + "] 文件，可能正在使用。重新启动计算机后将删除它。");
    } else {
      EXPECT_EQ(tried, host.log.end()) << c.setup;
    }
    if (c.setup == kAnsweredNo || c.setup == kRoot || c.setup == kLink) {
      const std::string kept = c.setup == kLink ? "C:\\Elsewhere\\axsetup.exe" : waiting;
      ASSERT_TRUE(host.Exists(kept)) << c.setup;
      EXPECT_EQ(host.Find(kept)->content, "program") << c.setup;
    }
  }
}

// What the waiting program's file is, is judged inside the directory that was checked: a link
// on the way re-pointed since then leads the user's spelling elsewhere.
TEST(WaitingProgramTest, AFileOfAnotherProgramIsPurgedWhereverTheSpellingLeadsNow) {
  MemoryHost host;
  RunState state;
  host.elevated = true;
  const std::string copyDir = "C:\\WINDOWS\\Temp\\axsetup-0000ABCD";
  host.modulePath = copyDir + "\\axsetup.exe";
  host.AddFile(host.modulePath, "program");
  host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  host.AddFile("C:\\Real\\App\\axsetup.exe", "the installation's own version");
  host.AddFile("C:\\Real\\App\\axsetup.ini", "[RegActiveX]\nAX1=grid.ocx\n");
  host.AddFile("C:\\Real\\App\\grid.ocx");
  host.AddFile("C:\\Other\\App\\axsetup.exe", "program");
  host.AddLink("C:\\Via", "C:\\Real");
  // Once the directory is checked and the controls go, the link is led elsewhere.
  host.afterStart = [&host](const std::string&) { host.AddLink("C:\\Via", "C:\\Other"); };
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\Via\\App"), kExitSuccess);
  EXPECT_FALSE(host.Exists("C:\\Real\\App"));
  EXPECT_FALSE(host.Exists(copyDir + "\\waiting-axsetup.exe"));
  EXPECT_EQ(host.Find("C:\\Other\\App\\axsetup.exe")->content, "program");
}

// Names compare without regard to case: a settings file or program stored in another case
// still goes after everything else.
TEST(PurgeLastTest, WhatStartsTheUninstallGoesLastInWhateverCaseItIsStored) {
  for (const char* ini : {"axsetup.ini", "AXSETUP.INI", "AxSetup.Ini"}) {
    MemoryHost host;
    RunState state;
    host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
    host.AddFile(host.modulePath);
    host.AddFile(std::string("C:\\App\\") + ini);
    host.AddFile("C:\\App\\AXSETUP.EXE");
    host.AddFile("C:\\App\\zz.txt");  // listed after both
    host.answers = {kIdYes};
    EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitSuccess) << ini;
    const std::size_t other = At(host, "Delete \\\\?\\C:\\App\\zz.txt");
    EXPECT_LT(other, At(host, std::string("Delete \\\\?\\C:\\App\\") + ini)) << ini;
    EXPECT_LT(other, At(host, "Delete \\\\?\\C:\\App\\AXSETUP.EXE")) << ini;
  }
}

// Only a copy that a relocation made has a waiting program to tell: any other run leaves
// nothing beside itself.
TEST(ReportOutcomeTest, ARunThatNoProgramWaitsForWritesNoOutcome) {
  const char* const programs[] = {
      "C:\\Tools\\axsetup.exe",                        // run from anywhere else
      "C:\\TEMP\\axsetup-0000ABC\\axsetup.exe",        // seven digits
      "C:\\TEMP\\axsetup-0000ABCG\\axsetup.exe",       // not hexadecimal
      "C:\\TEMP\\sub\\axsetup-0000ABCD\\axsetup.exe",  // not directly in a temporary directory
      "C:\\TEMP\\other-0000ABCD\\axsetup.exe",         // another program's shape
  };
  for (const char* program : programs) {
    MemoryHost host;
    RunState state;
    host.modulePath = program;
    host.AddFile(program);
    host.AddFile("C:\\App\\readme.txt");
    host.answers = {kIdYes};
    state.UninstallDir = "C:\\App";
    EXPECT_EQ(RunUninstallMode(host, state), kExitSuccess) << program;
    EXPECT_FALSE(host.Exists(ExtractDirectory(program) + "\\result")) << program;
  }
}

TEST_F(UninstallTest, TheExitCodeSaysWhetherWhatStaysGoesAtTheRestart) {
  struct Case {
    const char* what;
    std::function<void(MemoryHost&)> arrange;
    int exitCode;
    std::vector<std::string> atRestart;
  };
  const auto hold = [](const char* path) {
    return [path](MemoryHost& h) { h.Find(path)->inUse = true; };
  };
  const std::string menu = "\\\\?\\C:\\WINDOWS\\Startmen\\Programs\\App Tools";
  const Case cases[] = {
      {"nothing in use", [](MemoryHost&) {}, kExitSuccess, {}},
      {"a file of the installation in use",
       hold("C:\\App\\grid.ocx"),
       kExitRestartRequired,
       {"\\\\?\\C:\\App\\grid.ocx", "\\\\?\\C:\\App"}},
      {"a file of the menu folder in use",
       hold("\\\\?\\C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk"),
       kExitRestartRequired,
       {menu + "\\App.lnk", menu}},
      {"no right to queue",
       [](MemoryHost& h) {
         h.Find("C:\\App\\grid.ocx")->inUse = true;
         h.restartDeletionsRefused = true;
       },
       kExitFailed,
       {}},
      {"a sub-directory stays",
       [](MemoryHost& h) {
         h.Find("C:\\App\\grid.ocx")->inUse = true;
         h.AddDir("C:\\App\\data");
       },
       kExitFailed,
       {"\\\\?\\C:\\App\\grid.ocx"}},
      // Removed while a folder watcher holds it, without POSIX deletion: its name goes when the
      // watcher lets go, at the latest at the restart, queued or not.
      {"a directory pending deletion, not elevated",
       [](MemoryHost& h) {
         h.elevated = false;
         h.watched = {"C:\\App"};
         h.posixDeletion = false;
       },
       kExitRestartRequired,
       {}},
      {"an entry that cannot be deleted",
       [](MemoryHost& h) {
         h.SetRegistryText(0x80000002u, kRegistryDefaultView,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App",
                           "UninstallString", "\"C:\\App\\axsetup.exe\" /U");
         h.machineRegistryReadOnly = true;
       },
       kExitFailed,
       {}},
  };
  for (const Case& c : cases) {
    MemoryHost fresh;
    Install(fresh);
    c.arrange(fresh);
    fresh.answers = {kIdYes};
    EXPECT_EQ(RunUninstall(fresh, state, "C:\\App"), c.exitCode) << c.what;
    EXPECT_EQ(fresh.deletionsAtRestart, c.atRestart) << c.what;
  }
}

// The settings file that stays keeps the program: the entry's line then starts an uninstall that
// finishes the work.
TEST_F(UninstallTest, ASettingsFileThatStaysKeepsTheProgram) {
  host.elevated = false;  // nothing may wait for the restart
  host.Find("C:\\App\\axsetup.ini")->inUse = true;
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App"), kExitFailed);
  EXPECT_TRUE(host.FileExists("C:\\App\\axsetup.ini"));
  EXPECT_TRUE(host.FileExists("C:\\App\\axsetup.exe"));
  EXPECT_FALSE(host.Exists("C:\\App\\grid.ocx"));
}

TEST_F(UninstallTest, TheInstallationsEntriesGoOnceItsDirectoryDoes) {
  const std::string list = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::uint32_t machine = 0x80000002u, user = 0x80000001u;
  struct Entry {
    std::uint32_t root, view;
    const char* name;
    const char* command;
    bool ours;
  };
  const Entry entries[] = {
      {machine, kRegistry32BitView, "App", "\"C:\\App\\axsetup.exe\" /U", true},
      {machine, kRegistry64BitView, "App", "C:\\App\\axsetup.exe /S /U", true},
      {user, kRegistryDefaultView, "App", "\"C:\\App\\axsetup.exe\" /U", true},
      {machine, kRegistry64BitView, "App2", "\"C:\\App2\\axsetup.exe\" /U", false},
  };
  struct Case {
    const char* what;
    int answer;
    bool inUse;    // a file of the installation is held open
    bool refused;  // no right to queue it for the restart
    bool entriesGo;
    int exitCode;
  };
  const Case cases[] = {
      {"yes", kIdYes, false, false, true, kExitSuccess},
      {"removal queued for the restart", kIdYes, true, false, true, kExitRestartRequired},
      {"no", 7, false, false, false, kExitDeclined},
      {"the directory stays", kIdYes, true, true, false, kExitFailed},
  };
  for (const Case& c : cases) {
    MemoryHost fresh;
    Install(fresh);
    fresh.AddFile("C:\\App2\\axsetup.exe");
    for (const Entry& e : entries) {
      fresh.SetRegistryText(e.root, e.view, list + e.name, "UninstallString", e.command);
    }
    fresh.Find("C:\\App\\grid.ocx")->inUse = c.inUse;
    fresh.restartDeletionsRefused = c.refused;
    fresh.answers = {c.answer};
    EXPECT_EQ(RunUninstall(fresh, state, "C:\\App"), c.exitCode) << c.what;
    for (const Entry& e : entries) {
      EXPECT_EQ(fresh.RegistryKeyExists(e.root, e.view, list + e.name), !(c.entriesGo && e.ours))
          << c.what << ": " << e.name << " " << e.view;
    }
    if (!c.entriesGo) continue;
    std::size_t removal = fresh.log.size();
    std::size_t firstDeletion = fresh.log.size();
    for (std::size_t i = 0; i < fresh.log.size(); ++i) {
      // The attempt, through the held directory; its queueing comes after it.
      if (fresh.log[i] == "RemoveOpenDirectory C:\\App" && removal == fresh.log.size()) removal = i;
      if (fresh.log[i].rfind("DeleteRegistryTree", 0) == 0 && firstDeletion == fresh.log.size()) {
        firstDeletion = i;
      }
    }
    EXPECT_LT(removal, firstDeletion) << c.what;
    EXPECT_LT(firstDeletion, fresh.log.size()) << c.what;
  }
}

TEST_F(UninstallTest, ALinksEntriesAreSomeoneElses) {
  // The entries that name the program through the link are found, but only the link goes: its
  // target's installation, its entries included, stays whole.
  // Windows opens the link itself; Wine opens its target, whose entries are then listed.
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";
  const std::uint32_t user = 0x80000001u;
  for (const bool asTarget : {false, true}) {
    MemoryHost h;
    RunState s;
    Install(h);
    h.linksOpenAsTargets = asTarget;
    h.AddLink("C:\\Link", "C:\\App");
    h.SetRegistryText(user, kRegistryDefaultView, key, "UninstallString",
                      "\"C:\\Link\\axsetup.exe\" /U");
    h.answers = {kIdYes};
    EXPECT_EQ(RunUninstall(h, s, "C:\\Link"), kExitSuccess) << asTarget;
    EXPECT_FALSE(h.Exists("C:\\Link")) << asTarget;
    EXPECT_TRUE(h.Exists("C:\\App\\axsetup.ini")) << asTarget;
    EXPECT_TRUE(h.Exists("C:\\App\\grid.ocx")) << asTarget;
    EXPECT_TRUE(h.started.empty()) << asTarget;  // its controls stay registered
    EXPECT_TRUE(h.RegistryKeyExists(user, kRegistryDefaultView, key)) << asTarget;
    for (const std::string& line : h.log) {
      EXPECT_NE(line.rfind("DeleteRegistryTree", 0), 0u) << asTarget << ": " << line;
    }
  }
}

// Once checked, the directory is named by its final path alone: its settings file, its
// controls and its entries in Programs and Features, whatever the user's spelling.
TEST_F(UninstallTest, AfterTheCheckEverythingNamesTheCheckedDirectory) {
  const std::string list = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";
  for (const char* target : {"C:\\App", "C:\\App ", "C:\\App.", "C:/App", "C:\\Via\\App"}) {
    MemoryHost fresh;
    Install(fresh);
    fresh.AddLink("C:\\Via", "C:\\");  // a link on the way, which could be led elsewhere
    fresh.SetRegistryText(0x80000002u, kRegistry32BitView, list, "UninstallString",
                          "\"C:\\App\\axsetup.exe\" /U");
    fresh.answers = {kIdYes};
    RunState run;
    EXPECT_EQ(RunUninstall(fresh, run, target), kExitSuccess) << target;
    EXPECT_EQ(run.CurrentArg, "C:\\App\\axsetup.ini") << target;
    ASSERT_EQ(fresh.started.size(), 1u) << target;
    EXPECT_EQ(fresh.started[0].commandLine,
              "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\App\\grid.ocx\"")
        << target;
    EXPECT_FALSE(fresh.Exists("C:\\App")) << target;
    EXPECT_FALSE(fresh.RegistryKeyExists(0x80000002u, kRegistry32BitView, list)) << target;
  }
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
      {"a menu folder in a folder that is gone", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) {
         h.AddFile("C:\\App\\axsetup.ini",
                   "[UnInstall]\nProgramMenuDir=Vendor\\Tools\nDeskTop=App\n");
         h.DeleteFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
         h.RemoveDirectory("C:\\WINDOWS\\Startmen\\Programs\\App Tools");
       }},
      {"no desktop folder: the shortcut's deletion fails with error 3", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) {
         h.DeleteFile("C:\\WINDOWS\\Desktop\\App.lnk");
         h.RemoveDirectory("C:\\WINDOWS\\Desktop");
       }},
      {"a registration program that fails", "C:\\App", kExitSuccess,
       [](MemoryHost& h, RunState&) { h.exitCodes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 3; }},
      // What is in use waits for the restart; what the restart cannot remove stays for good.
      {"a file held open", "C:\\App", kExitRestartRequired,
       [](MemoryHost& h, RunState&) { h.Find("C:\\App\\grid.ocx")->inUse = true; }},
      {"a registration program still running", "C:\\App", kExitRestartRequired,
       [](MemoryHost& h, RunState&) {
         h.runTimes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = kUnregisterWaitMs + 1000;
       }},
      {"the directory is another process's current one", "C:\\App", kExitRestartRequired,
       [](MemoryHost& h, RunState&) { h.usedElsewhere = {"C:\\App"}; }},
      {"so is the menu folder", "C:\\App", kExitRestartRequired,
       [](MemoryHost& h, RunState&) {
         h.usedElsewhere = {"C:\\WINDOWS\\Startmen\\Programs\\App Tools"};
       }},
      {"and the restart cannot be asked to remove it", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) {
         h.usedElsewhere = {"C:\\App"};
         h.restartDeletionsRefused = true;
       }},
      {"a sub-directory", "C:\\App", kExitFailed,
       [](MemoryHost& h, RunState&) { h.AddFile("C:\\App\\sub\\x.txt"); }},
      {"a file held in the menu folder", "C:\\App", kExitRestartRequired,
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

// What a kill does to the program under test: it ends where it is.
struct Killed {};

// A per-machine installation as an installer leaves it, with its entry in Programs and
// Features, removed by the entry's quiet line: the waiting program and its relocated copy,
// each a run of the real program. The copy may be killed right before its call number cutAt.
struct CutOffTest : ::testing::Test {
  static constexpr const char* kEntryKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";
  static constexpr const char* kLine = "\"C:\\App\\axsetup.exe\" /S /U";
  static constexpr std::uint32_t kMachine = 0x80000002u;
  MemoryHost host;
  int cutAt = -1;     // the copy's call to be killed before; -1: none
  int copyCalls = 0;  // how many calls the latest copy made
  std::vector<std::string> copyDirs;

  void SetUp() override {
    host.elevated = true;
    host.failOnBox = true;
    host.AddDir("C:\\TEMP");
    host.AddDir("C:\\WINDOWS\\Temp");
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
    host.AddFile("C:\\App\\axsetup.exe", "program");
    host.AddFile(
        "C:\\App\\axsetup.ini",
        "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nProgramMenuDir=App Tools\nDeskTop=App\n");
    for (const char* file : {"grid.ocx", "a.txt", "b.dat", "z.txt"}) {
      host.AddFile(std::string("C:\\App\\") + file);
    }
    host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
    host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
    host.SetRegistryText(kMachine, kRegistryDefaultView, kEntryKey, "QuietUninstallString", kLine);
    host.afterStart = [this](const std::string& line) {
      if (line.find("\\axsetup-") != std::string::npos) RunCopy(line);
    };
  }

  void RunCopy(const std::string& line) {
    const std::string waiting = host.modulePath;
    const std::string waitingLine = host.commandLine;
    const std::string waitingDir = host.currentDir;  // each process has its own
    host.Find(waiting)->running = true;              // the waiting program runs from it
    host.modulePath = CopyIn(line);
    host.commandLine = line;
    copyDirs.push_back(DirectoryOf(host.modulePath));
    int calls = 0;
    bool killed = false;
    host.beforeCall = [&](const std::string& call) {
      if (killed || calls++ < cutAt || cutAt < 0) return;
      // An exclusion is closed as its holder goes, which no exception may leave: killed there,
      // the copy ends at its next call, with the same effect.
      if (call.rfind("CloseExclusion ", 0) == 0) return;
      killed = true;
      throw Killed{};
    };
    std::uint32_t code = 0;  // what Wine reports for a process killed from outside
    try {
      code = static_cast<std::uint32_t>(RunProgram(host));
    } catch (const Killed&) {
    }
    host.beforeCall = nullptr;
    if (cutAt >= 0 && !killed) {
      // Killed after its last call, right before its report.
      host.DeleteFile(copyDirs.back() + "\\result");
      code = 0;
    }
    copyCalls = calls;
    host.exitCodes[host.modulePath] = code;
    host.modulePath = waiting;
    host.commandLine = waitingLine;
    host.currentDir = waitingDir;
  }

  // The quiet line run and waited for, as a deployment tool does; its processes end with it.
  int RunTheEntrysLine() {
    host.modulePath = "C:\\App\\axsetup.exe";
    host.commandLine = kLine;
    const int code = RunProgram(host);
    for (const std::string& file :
         {std::string("C:\\App\\axsetup.exe"), copyDirs.back() + "\\waiting-axsetup.exe"}) {
      if (MemoryHost::Node* node = host.Find(file)) node->running = false;
    }
    return code;
  }

  bool EntryStays() const {
    return host.RegistryKeyExists(kMachine, kRegistryDefaultView, kEntryKey);
  }
  bool MenuOrShortcutStays() const {
    return host.Exists("C:\\WINDOWS\\Startmen\\Programs\\App Tools") ||
           host.Exists("C:\\WINDOWS\\Desktop\\App.lnk");
  }
};

TEST_F(CutOffTest, AnUninstallCutOffAnywhereIsNeverReportedDoneAndASecondRunFinishesIt) {
  EXPECT_EQ(RunTheEntrysLine(), kExitSuccess);  // uncut, for the number of its copy's calls
  const int calls = copyCalls;
  ASSERT_GT(calls, 10);
  int unfinishable = 0;
  // Every call of the copy, and its report last of all.
  for (int cut = 0; cut <= calls; ++cut) {
    host = MemoryHost();
    copyDirs.clear();
    SetUp();
    cutAt = cut;
    EXPECT_EQ(RunTheEntrysLine(), kExitFailed) << "killed before call " << cut;
    EXPECT_EQ(host.HeldDirectories(), 0u) << cut;
    cutAt = -1;
    if (!host.FileExists("C:\\App\\axsetup.exe") || !host.FileExists("C:\\App\\axsetup.ini")) {
      // Only once everything else of the installation is gone does its entry stop starting
      // an uninstall that can finish: the settings file and the program go last.
      ++unfinishable;
      for (const char* file : {"grid.ocx", "a.txt", "b.dat", "z.txt"}) {
        EXPECT_FALSE(host.Exists(std::string("C:\\App\\") + file)) << cut << ": " << file;
      }
      EXPECT_FALSE(MenuOrShortcutStays()) << cut;
      continue;
    }
    // The stretch that cannot be finished lies at the end alone.
    EXPECT_EQ(unfinishable, 0) << "finishable again after a cut before call " << cut;
    ASSERT_TRUE(EntryStays()) << cut;
    host.Elapse(120000);  // the first copy's directory is an earlier one's now
    host.uniqueNumber += 1;
    EXPECT_EQ(RunTheEntrysLine(), kExitSuccess) << "second run after a cut before call " << cut;
    EXPECT_FALSE(host.Exists("C:\\App")) << cut;
    EXPECT_FALSE(MenuOrShortcutStays()) << cut;
    EXPECT_FALSE(EntryStays()) << cut;
    // The first copy's directory was collected: it held only the copy, and stays, empty, for
    // the restart entries that name it.
    bool empty = true;
    host.ListDirectory(copyDirs.front() + "\\*.*", [&](const DirEntry& entry) {
      empty = empty && (entry.name == "." || entry.name == "..");
    });
    EXPECT_TRUE(host.Exists(copyDirs.front()) && empty) << cut;
  }
  // Cut before the program's move (the settings file gone), the directory's removal (leaving
  // the current directory first), the look at whether its name is free, an entry's deletion,
  // or the report once all is gone, or the letting go of the copy's two exclusions after it.
  EXPECT_LE(unfinishable, 8);
}

// The restart as Windows carries it out: every process gone, each queued entry removed by its
// path, in order, where it can be (a directory only once empty).
void Restart(MemoryHost& host) {
  host.WatcherLetsGo();
  host.usedElsewhere.clear();
  for (const std::string& path : host.deletionsAtRestart) {
    if (MemoryHost::Node* node = host.Find(path)) node->inUse = node->running = false;
    if (host.FileExists(path)) {
      host.DeleteFile(path);
    } else {
      host.RemoveDirectory(path);
    }
  }
  host.deletionsAtRestart.clear();
}

// Whatever holds the installation, the uninstall ends finished (0, or 3010 with the restart
// finishing it), or ends 1603 with the program, its settings and its entry in place, so that
// the entry's line, run again once the cause is gone, finishes it.
TEST_F(CutOffTest, WhatStaysKeepsTheWayBackAndTheEntrysLineFinishesIt) {
  struct Case {
    const char* what;
    std::function<void(MemoryHost&)> cause;
    std::function<void(MemoryHost&)> causeGone;
    int exitCode;
  };
  const auto othersMayChangeC = [](MemoryHost& h) { h.openToOthers = {"C:\\"}; };
  const auto heldFile = [](MemoryHost& h) { h.Find("C:\\App\\b.dat")->inUse = true; };
  const auto standing = [](MemoryHost& h) { h.usedElsewhere = {"C:\\App"}; };
  const auto watcher = [](bool posix, bool opens) {
    return [posix, opens](MemoryHost& h) {
      h.watched = {"C:\\App"};
      h.posixDeletion = posix;
      h.pendingDirsOpen = opens;
    };
  };
  const Case cases[] = {
      {"a held file, its path open to others",
       [&](MemoryHost& h) {
         othersMayChangeC(h);
         heldFile(h);
       },
       [](MemoryHost& h) { h.Find("C:\\App\\b.dat")->inUse = false; }, kExitFailed},
      {"a held file, queued in place", heldFile, nullptr, kExitRestartRequired},
      {"a process standing in it, its path open to others",
       [&](MemoryHost& h) {
         othersMayChangeC(h);
         standing(h);
       },
       [](MemoryHost& h) { h.usedElsewhere.clear(); }, kExitFailed},
      {"a process standing in it, queued", standing, nullptr, kExitRestartRequired},
      {"a sub-directory", [](MemoryHost& h) { h.AddFile("C:\\App\\data\\x"); },
       [](MemoryHost& h) {
         h.DeleteFile("C:\\App\\data\\x");
         h.RemoveDirectory("C:\\App\\data");
       },
       kExitFailed},
      {"a folder watcher, POSIX deletion", watcher(true, false), nullptr, kExitSuccess},
      {"a folder watcher, no POSIX deletion (Windows refuses opens of it)", watcher(false, false),
       nullptr, kExitRestartRequired},
      {"a folder watcher, no POSIX deletion (Wine opens it)", watcher(false, true), nullptr,
       kExitRestartRequired},
  };
  for (const Case& c : cases) {
    host = MemoryHost();
    copyDirs.clear();
    SetUp();
    c.cause(host);
    EXPECT_EQ(RunTheEntrysLine(), c.exitCode) << c.what;
    EXPECT_FALSE(MenuOrShortcutStays()) << c.what;
    EXPECT_EQ(host.HeldDirectories(), 0u) << c.what;
    if (c.exitCode == kExitFailed) {
      // Nothing else went that the entry would need.
      EXPECT_TRUE(EntryStays()) << c.what;
      EXPECT_TRUE(host.FileExists("C:\\App\\axsetup.exe")) << c.what;
      EXPECT_TRUE(host.FileExists("C:\\App\\axsetup.ini")) << c.what;
      c.causeGone(host);
      host.Elapse(120000);
      host.uniqueNumber += 1;
      EXPECT_EQ(RunTheEntrysLine(), kExitSuccess) << c.what << ", run again";
      EXPECT_FALSE(host.Exists("C:\\App")) << c.what;
      EXPECT_FALSE(EntryStays()) << c.what;
      continue;
    }
    EXPECT_FALSE(EntryStays()) << c.what;
    if (c.exitCode == kExitSuccess) {
      EXPECT_FALSE(host.Exists("C:\\App")) << c.what;
      continue;
    }
    // The restart finishes it: the directory is queued, after whatever it still holds.
    EXPECT_NE(
        std::find(host.deletionsAtRestart.begin(), host.deletionsAtRestart.end(), "\\\\?\\C:\\App"),
        host.deletionsAtRestart.end())
        << c.what;
    Restart(host);
    EXPECT_FALSE(host.Exists("C:\\App")) << c.what;
  }
}

}  // namespace
}  // namespace axsetup
