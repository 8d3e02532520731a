// One uninstall of an installation at a time: the exclusion, taken before the question by the
// process the caller started, against second runs, other installations and squatters.
#include "uninstall/exclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "driver/driver.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

const char* const kLog = "C:\\Logs\\u.log";

struct ExclusionTest : ::testing::Test {
  MemoryHost host;
  void SetUp() override {
    host.elevated = true;
    host.modulePath = "C:\\Tools\\axsetup.exe";  // run from outside the installations
    host.AddFile(host.modulePath, "program");
    for (const char* dir : {"C:\\App", "C:\\Other"}) {
      host.AddFile(std::string(dir) + "\\axsetup.exe", "program");
      host.AddFile(std::string(dir) + "\\axsetup.ini");
      host.AddFile(std::string(dir) + "\\readme.txt");
    }
    host.AddDir("C:\\TEMP");
    host.AddDir("C:\\WINDOWS\\Temp");
    host.AddDir("C:\\Logs");
    host.shortNames["C:\\APP~1"] = "C:\\App";
  }

  // Runs program with args as process number process, as a second program beside the first
  // would run; the host's own process comes back afterwards.
  int RunAs(int process, const std::string& program, const std::string& args) {
    const std::string module = host.modulePath;
    const std::string line = host.commandLine;
    const std::string current = host.currentDir;
    const int was = host.process;
    host.process = process;
    host.modulePath = program;
    host.commandLine = "\"" + program + "\" " + args;
    const int code = RunProgram(host);
    host.process = was;
    host.modulePath = module;
    host.commandLine = line;
    host.currentDir = current;
    return code;
  }
  int Run(const std::string& args) { return RunAs(1, "C:\\Tools\\axsetup.exe", args); }

  // Runs second once, while the first run shows its question.
  void AtTheQuestion(std::function<void()> second) {
    host.afterBox = [this, second, done = false](const std::string& text) mutable {
      if (done || text.find("是否卸载") == std::string::npos) return;
      done = true;
      second();
    };
  }

  std::string Name(const std::string& dir) { return ExclusionName(host.GetFileIdentity(dir)); }

  std::string LogText() {
    const MemoryHost::Node* log = host.Find(kLog);
    return log ? log->content : std::string();
  }
};

TEST(ExclusionNameTest, IsOneNameInTheMachinesNamespaceForEachIdentity) {
  EXPECT_EQ(ExclusionName("0123ABCD:00000000000001F2"),
            "Global\\axsetup-uninstall-0123ABCD_3A00000000000001F2");
  // No backslash past the namespace's, and nothing that two identities could share.
  EXPECT_EQ(ExclusionName("id c:\\app"), "Global\\axsetup-uninstall-id_20c_3A_5Capp");
  EXPECT_NE(ExclusionName("a:b"), ExclusionName("a_3Ab"));
  EXPECT_NE(ExclusionName("a-b"), ExclusionName("a:b"));
}

TEST_F(ExclusionTest, ASecondRunOfTheInstallationHoweverSpelledEndsWith1618AtOnceAndDoesNothing) {
  struct Case {
    std::string program;
    std::string args;
  };
  const std::string logged = " /L\"" + std::string(kLog) + "\"";
  const Case cases[] = {
      {"C:\\Tools\\axsetup.exe", "/S" + logged + " /UC:\\App"},
      {"C:\\Tools\\axsetup.exe", logged + " /U\"c:\\APP\\\""},  // interactive
      {"C:\\Tools\\axsetup.exe", "/S" + logged + " /UC:/App"},  // forward slashes
      {"C:\\Tools\\axsetup.exe", logged + " /UC:\\APP~1"},      // its short name
      {"C:\\Tools\\axsetup.exe", "/S" + logged + " /U App"},    // relative to C:\ .
      {"C:\\App\\axsetup.exe", "/S" + logged + " /U"},          // the installed one, bare
      {"C:\\APP~1\\AXSETUP.EXE", logged + " /U"},               // the same, spelled short
  };
  for (const Case& c : cases) {
    const std::string what = c.program + " " + c.args;
    host = MemoryHost();
    SetUp();
    int second = -1;
    std::size_t boxes = 0;
    std::size_t started = 0;
    AtTheQuestion([&] {
      boxes = host.boxes.size();
      started = host.started.size();
      second = RunAs(2, c.program, c.args);
      EXPECT_EQ(host.boxes.size(), boxes) << what;      // no box, silent or not
      EXPECT_EQ(host.started.size(), started) << what;  // no copy, no registration program
      for (const char* file : {"axsetup.exe", "axsetup.ini", "readme.txt"}) {
        EXPECT_TRUE(host.Exists(std::string("C:\\App\\") + file)) << what << ": " << file;
      }
    });
    host.answers = {kIdYes};
    EXPECT_EQ(Run("/UC:\\App"), kExitSuccess) << what;
    EXPECT_EQ(second, kExitAnotherRunning) << what;
    EXPECT_FALSE(host.Exists("C:\\App")) << what;
    EXPECT_EQ(host.boxes.size(), 1u) << what;  // the first run's question alone
    const std::string log = LogText();
    EXPECT_NE(
        log.find(" exclusion " + ExclusionName("id c:\\app") + " is held by another uninstall of "),
        std::string::npos)
        << what << "\n"
        << log;
    EXPECT_NE(
        log.find(
            " exit code 1618: another uninstall of this installation runs; nothing was done\r\n"),
        std::string::npos)
        << what << "\n"
        << log;
    EXPECT_EQ(host.OpenExclusions(), 0u) << what;
    EXPECT_TRUE(host.namedObjects.empty()) << what;
  }
}

TEST_F(ExclusionTest, UninstallsOfOtherInstallationsNeverWaitForEachOther) {
  int second = -1;
  AtTheQuestion([&] {
    second = RunAs(2, "C:\\Tools\\axsetup.exe", "/S /UC:\\Other");
    EXPECT_FALSE(host.Exists("C:\\Other"));
    EXPECT_TRUE(host.Exists("C:\\App\\readme.txt"));  // the first is still at its question
  });
  host.answers = {kIdYes};
  EXPECT_EQ(Run("/UC:\\App"), kExitSuccess);
  EXPECT_EQ(second, kExitSuccess);
  EXPECT_FALSE(host.Exists("C:\\App"));
}

TEST_F(ExclusionTest, IsHeldFromBeforeTheQuestionUntilTheOutcomeIsWrittenByTheProcessStarted) {
  // The bare /U: the waiting program holds the installation's name while its copy, which holds
  // its own, asks and works.
  const std::string name = Name("C:\\App");
  const std::string copyName = CopyExclusionName(host.GetFileIdentity("C:\\App"));
  host.modulePath = "C:\\App\\axsetup.exe";
  host.commandLine = "\"C:\\App\\axsetup.exe\" /U";
  host.answers = {kIdYes};
  std::string copyDir;
  bool heldAtTheQuestion = false;
  host.afterBox = [&](const std::string&) {
    heldAtTheQuestion = host.namedObjects.count(name) && host.namedObjects[name].holder == 1 &&
                        host.namedObjects.count(copyName) &&
                        host.namedObjects[copyName].holder == 2;
  };
  bool bound = false;
  host.afterStart = [&](const std::string& line) {
    if (line.find("\\axsetup-") == std::string::npos) return;
    bound = host.started.back().endsWithThis;
    const std::string copy = line.substr(1, line.find('"', 1) - 1);
    copyDir = copy.substr(0, copy.rfind('\\'));
    host.Find("C:\\App\\axsetup.exe")->running = true;  // the waiting program runs from it
    EXPECT_EQ(host.namedObjects.count(copyName), 0u);   // looked at, and let go for the copy
    host.exitCodes[copy] =
        static_cast<std::uint32_t>(RunAs(2, copy, line.substr(line.find("\" ") + 2)));
  };
  EXPECT_EQ(RunProgram(host), kExitSuccess);
  ASSERT_FALSE(copyDir.empty());
  EXPECT_TRUE(bound);
  EXPECT_TRUE(heldAtTheQuestion);
  EXPECT_FALSE(host.Exists("C:\\App"));
  const auto at = [&](const std::string& line) {
    return std::find(host.log.begin(), host.log.end(), line) - host.log.begin();
  };
  // Taken by the waiting program before its copy started (the copy's look at it fails); let go
  // after its judgement of the copy's outcome.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "TakeExclusion " + name), 2);
  EXPECT_LT(at("TakeExclusion " + name),
            at("Copy C:\\App\\axsetup.exe " + copyDir + "\\axsetup.exe"));
  // The last close is the waiting program's: the copy closes its look at it first.
  const auto lastClose =
      host.log.rend() - std::find(host.log.rbegin(), host.log.rend(), "CloseExclusion " + name) - 1;
  EXPECT_GT(lastClose, at("Delete \\\\?\\" + copyDir + "\\result"));
  EXPECT_LT(lastClose, static_cast<long>(host.log.size()));
  EXPECT_TRUE(host.namedObjects.empty());
}

// The waiting program binds its copy to itself; where the system refuses (a job of Windows 7's
// admits no other), the copy's own exclusion guards the run, and the log says which did.
TEST_F(ExclusionTest, TheLogSaysWhetherTheBindingOrTheCopysOwnExclusionGuardedTheRun) {
  const std::string copyName = CopyExclusionName(host.GetFileIdentity("C:\\App"));
  for (const HostError refused : {HostError{0}, kErrorAccessDenied}) {
    MemoryHost h = host;
    std::swap(h, host);
    host.bindingError = refused;
    host.modulePath = "C:\\App\\axsetup.exe";
    host.commandLine = "\"C:\\App\\axsetup.exe\" /S /L\"C:\\Logs\\u.log\" /U";
    int copyHolder = 0;
    host.afterStart = [&](const std::string& line) {
      if (line.find("\\axsetup-") == std::string::npos) return;
      const std::string copy = line.substr(1, line.find('"', 1) - 1);
      host.Find("C:\\App\\axsetup.exe")->running = true;
      host.afterBox = nullptr;
      host.beforeCall = [&](const std::string& call) {
        if (call.rfind("Delete ", 0) == 0 && !copyHolder)
          copyHolder = host.namedObjects[copyName].holder;
      };
      host.exitCodes[copy] =
          static_cast<std::uint32_t>(RunAs(2, copy, line.substr(line.find("\" ") + 2)));
      host.beforeCall = nullptr;
    };
    EXPECT_EQ(RunProgram(host), kExitSuccess) << refused;
    EXPECT_EQ(copyHolder, 2) << refused;  // the copy held its own name while it purged
    const std::string guard =
        refused ? " the copy ran unbound to this program (error 5: Access is denied.): its own "
                  "exclusion guarded the run\r\n"
                : " the copy ran bound to this program, which guarded the run\r\n";
    EXPECT_NE(LogText().find(guard), std::string::npos) << refused << "\n" << LogText();
    std::swap(h, host);
  }
}

// Where the copy could not be bound to its waiting program, ending that program leaves the copy
// working: its own name keeps every other run out until it ends, and a copy finds itself kept
// out while another run holds both.
TEST_F(ExclusionTest, ARunIsBusyWhileEitherNameIsHeld) {
  const std::string identity = host.GetFileIdentity("C:\\App");
  struct Case {
    const char* what;
    std::string held;     // by process 2, which keeps it
    std::string program;  // the run's
    int exitCode;
  };
  const std::string copy = "C:\\WINDOWS\\Temp\\axsetup-00001000\\axsetup.exe";
  const Case cases[] = {
      {"a copy works, its waiting program ended", CopyExclusionName(identity),
       "C:\\Tools\\axsetup.exe", kExitAnotherRunning},
      {"the same, a bare /U of the installation", CopyExclusionName(identity),
       "C:\\App\\axsetup.exe", kExitAnotherRunning},
      {"a second copy", CopyExclusionName(identity), copy, kExitAnotherRunning},
      {"a copy whose waiting program holds its own name", ExclusionName(identity), copy,
       kExitSuccess},
      {"another installation's copy", CopyExclusionName("other"), "C:\\Tools\\axsetup.exe",
       kExitSuccess},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    std::swap(h, host);
    host.AddFile(copy, "program");
    host.namedObjects[c.held] = MemoryHost::NamedObject{host.userSid, 0, 1, 2, 1};
    const bool bare = c.program == "C:\\App\\axsetup.exe";
    const int code = RunAs(1, c.program, bare ? "/S /U" : "/S /UC:\\App");
    EXPECT_EQ(code, c.exitCode) << c.what;
    EXPECT_EQ(host.Exists("C:\\App"), c.exitCode != kExitSuccess) << c.what;
    if (c.exitCode == kExitAnotherRunning) {
      EXPECT_TRUE(host.started.empty()) << c.what;  // no copy, no registration program
    }
    EXPECT_EQ(host.OpenExclusions(), 0u) << c.what;
    EXPECT_EQ(host.namedObjects.size(), 1u) << c.what;  // what the other keeps, alone
    std::swap(h, host);
  }
}

// The copy takes its own name before it asks anything; when its waiting program has ended
// already, it holds the installation's name in its stead.
TEST_F(ExclusionTest, ACopyHoldsItsOwnNameFromBeforeItsQuestion) {
  const std::string identity = host.GetFileIdentity("C:\\App");
  const std::string copy = "C:\\WINDOWS\\Temp\\axsetup-00001000\\axsetup.exe";
  host.AddFile(copy, "program");
  for (const bool waiting : {true, false}) {
    MemoryHost h = host;
    std::swap(h, host);
    if (waiting) {
      host.namedObjects[ExclusionName(identity)] =
          MemoryHost::NamedObject{host.userSid, 0, 1, 2, 1};
    }
    std::vector<int> holders;
    host.afterBox = [&](const std::string&) {
      holders = {host.namedObjects[CopyExclusionName(identity)].holder,
                 host.namedObjects[ExclusionName(identity)].holder};
    };
    host.answers = {kIdYes};
    EXPECT_EQ(RunAs(1, copy, "/UC:\\App"), kExitSuccess) << waiting;
    EXPECT_EQ(holders, (std::vector<int>{1, waiting ? 2 : 1})) << waiting;
    EXPECT_EQ(host.OpenExclusions(), 0u) << waiting;
    std::swap(h, host);
  }
}

TEST_F(ExclusionTest, OnlySystemAdministratorsOrTheRunningUserCanKeepAnUninstallOut) {
  struct Case {
    const char* what;
    MemoryHost::NamedObject object;  // made and kept open beforehand by another process
    int exitCode;
    std::string logged;
  };
  const std::string name = Name("C:\\App");
  host.defaultOwnerSid = "S-1-5-21-100-200-300-513";  // as under Wine: a group, not the user
  const std::string other = "S-1-5-21-100-200-300-1002";
  const Case cases[] = {
      {"SYSTEM's, held", {"S-1-5-18", 0, 1, 2, 1}, kExitAnotherRunning, "is held by another"},
      {"Administrators', held",
       {"S-1-5-32-544", 0, 1, 2, 1},
       kExitAnotherRunning,
       "is held by another"},
      {"the user's own, held",
       {host.userSid, 0, 1, 2, 1},
       kExitAnotherRunning,
       "is held by another"},
      {"the owner the user's objects get, held",
       {host.defaultOwnerSid, 0, 1, 2, 1},
       kExitAnotherRunning,
       "is held by another"},
      // Its holder ended without letting go, or merely looked.
      {"SYSTEM's, held by nobody", {"S-1-5-18", 0, 1, 0, 0}, kExitSuccess, "taken for C:\\App"},
      // Squatters: anyone may make an object of any name.
      {"another user's, held",
       {other, 0, 1, 2, 1},
       kExitSuccess,
       ("is owned by " + other +
        ", not SYSTEM, Administrators or the running user: going on "
        "without it")
           .c_str()},
      {"nobody's the system can tell",
       {"", 0, 1, 2, 1},
       kExitSuccess,
       "is owned by someone the system cannot tell"},
      {"its access list keeps this process out",
       {other, kErrorAccessDenied, 1, 2, 1},
       kExitSuccess,
       "cannot be opened: error 5: Access is denied.: going on without it"},
      {"an event of that name", {other, 6, 1, 0, 0}, kExitSuccess, "cannot be opened: error 6"},
      // Only another uninstall's hold means busy: any other failure lets the run go on.
      {"its take fails otherwise",
       {"S-1-5-18", 0, 1, 0, 0, kErrorAccessDenied},
       kExitSuccess,
       "cannot be taken: error 5: Access is denied.: going on without it"},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    std::swap(h, host);
    host.namedObjects[name] = c.object;
    EXPECT_EQ(Run("/S /L\"C:\\Logs\\u.log\" /UC:\\App"), c.exitCode) << c.what;
    EXPECT_EQ(host.Exists("C:\\App"), c.exitCode != kExitSuccess) << c.what;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.what << "\n" << LogText();
    EXPECT_EQ(host.OpenExclusions(), 0u) << c.what;
    // What another process keeps stays as it was.
    ASSERT_EQ(host.namedObjects.count(name), 1u) << c.what;
    EXPECT_EQ(host.namedObjects[name].opens, 1) << c.what;
    EXPECT_EQ(host.namedObjects[name].holder, c.object.holder) << c.what;
    std::swap(h, host);
  }
}

TEST_F(ExclusionTest, AnInstallationAlreadyGoneEndsAsAMissingDirectoryDoes) {
  // The first run has removed the directory and holds the exclusion still, for its outcome.
  const std::string name = Name("C:\\App");
  int second = -1;
  int interactive = -1;
  host.beforeCall = [&](const std::string& call) {
    if (call != "CloseExclusion " + name || second != -1) return;
    ASSERT_FALSE(host.Exists("C:\\App"));
    second = RunAs(2, "C:\\Tools\\axsetup.exe", "/S /L\"C:\\Logs\\u.log\" /UC:\\App");
    host.answers = {kIdYes};
    interactive = RunAs(3, "C:\\Tools\\axsetup.exe", "/UC:\\App");
  };
  EXPECT_EQ(Run("/S /UC:\\App"), kExitSuccess);
  EXPECT_EQ(second, kExitFailed);
  EXPECT_EQ(interactive, kExitFailed);
  EXPECT_NE(LogText().find(" no exclusion for C:\\App: it cannot be opened\r\n"), std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find(" refused C:\\App: no such directory\r\n"), std::string::npos)
      << LogText();
  // The question, and nothing after it.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\App 中的所有内容？");
}

}  // namespace
}  // namespace axsetup
