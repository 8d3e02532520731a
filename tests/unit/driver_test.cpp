// The run as a whole: exit codes, the failure report and which mode runs.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "driver/version.h"
#include "host/failure_report.h"
#include "registration/registration.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

struct DriverTest : ::testing::Test {
  MemoryHost host;
  void SetUp() override {
    host.elevated = true;  // an administrator: the manifest asks for the highest level
    host.AddFile("C:\\App\\axsetup.exe");
    host.AddFile("C:\\App\\axsetup.ini", "[RegActiveX]\nAX1=a.ocx\n");
    host.AddFile("C:\\App\\a.ocx");
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  }
  int Run(const std::string& args) {
    host.commandLine = "\"C:\\App\\axsetup.exe\" " + args;
    return RunProgram(host);
  }
};

TEST_F(DriverTest, NoArgumentsAndMessageSwitchDoNothing) {
  for (const char* args : {"", "/M", "/m /H12 stray"}) {
    EXPECT_EQ(Run(args), 0) << args;
    EXPECT_TRUE(host.boxes.empty()) << args;
    EXPECT_TRUE(host.log.empty()) << args;
  }
}

TEST_F(DriverTest, BadIntegerEndsTheRunWithTheReportBeforeAnyAction) {
  for (const char* args : {"/Hx", "/H", "/R /K /H12a"}) {
    host.boxes.clear();
    EXPECT_EQ(Run(args), 1) << args;
    ASSERT_EQ(host.boxes.size(), 1u) << args;
    EXPECT_EQ(host.boxes[0].caption, "Application Error");
    EXPECT_EQ(host.boxes[0].style, 0x2010u);
    EXPECT_TRUE(host.started.empty()) << args;
  }
  const std::regex report(
      "Exception EConvertError in module axsetup\\.exe at [0-9A-F]{8,16}\\.\r\n"
      "'12a' is not a valid integer value\\.\r\n");
  EXPECT_TRUE(std::regex_match(host.boxes[0].text, report)) << host.boxes[0].text;
}

TEST(FailureReport, AddsAFullStopOnlyWhereMissing) {
  struct Case {
    std::string message, expectedTail;
  };
  const Case cases[] = {{"bad", "bad.\r\n"}, {"done.", "done.\r\n"}, {"", "\r\n"}};
  for (const Case& c : cases) {
    const std::string text = FormatFailureReport({"EConvertError", c.message, 0x401000}, "x.exe");
    const std::string head =
        sizeof(std::uintptr_t) == 4
            ? "Exception EConvertError in module x.exe at 00401000.\r\n"
            : "Exception EConvertError in module x.exe at 0000000000401000.\r\n";
    EXPECT_EQ(text, head + c.expectedTail) << c.message;
  }
}

TEST_F(DriverTest, UninstallWinsOverRegistration) {
  for (const char* args : {"/R /UC:\\Other", "/UC:\\Other /R", "/K /U C:\\Other"}) {
    host.boxes.clear();
    EXPECT_EQ(Run(args), kExitDeclined);  // the box answers No
    ASSERT_EQ(host.boxes.size(), 1u) << args;
    EXPECT_EQ(host.boxes[0].caption, "卸载提示") << args;
    EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\Other 中的所有内容？") << args;
    EXPECT_TRUE(host.started.empty()) << args;
  }
}

TEST_F(DriverTest, RegistrationModesUnregisterFirst) {
  host.runTimes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 3000;
  for (const char* args : {"/K /R", "/R /K"}) {
    host.Elapse(60000);  // the previous run's programs end
    host.started.clear();
    host.log.clear();
    const auto before = host.clockMs;
    EXPECT_EQ(Run(args), 0);
    ASSERT_EQ(host.started.size(), 2u) << args;
    const std::string unregister = host.started[0].commandLine;
    const std::string reg = host.started[1].commandLine;
    EXPECT_NE(unregister.find(" /u /s "), std::string::npos) << args;
    EXPECT_NE(reg.find("\" /s \""), std::string::npos) << args;
    // The unregistration has ended when the registration starts; that one is not waited for.
    EXPECT_EQ(host.log, (std::vector<std::string>{"Start " + unregister, "End " + unregister,
                                                  "Start " + reg}))
        << args;
    EXPECT_EQ(host.clockMs - before, 3000u) << args;
    EXPECT_EQ(host.started[0].waitMs, kUnregisterWaitMs) << args;
  }
  for (const char* args : {"/K", "/R"}) {
    host.Elapse(60000);
    host.started.clear();
    const auto before = host.clockMs;
    Run(args);
    ASSERT_EQ(host.started.size(), 1u) << args;
    EXPECT_EQ(host.clockMs, before) << args;  // alone, nothing waits
  }
}

TEST_F(DriverTest, UsageAnywhereBeforeTheUninstallShowsOneBoxAndDoesNothingElse) {
  struct Case {
    const char* args;
    bool shown;
  };
  const Case cases[] = {
      {"/?", true},
      {"/R /K /?", true},            // instead of the modes
      {"/Hx /?", true},              // instead of the failure report
      {"/? /Hx /LC:\\u.log", true},  // and no log
      {"/?what /UC:\\App", true},    // only the first two characters count
      {"/S /?", false},
      {"/? /silent /UC:\\App", false},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.failOnBox = !c.shown;
    h.commandLine = "\"C:\\App\\axsetup.exe\" " + std::string(c.args);
    EXPECT_EQ(RunProgram(h), kExitSuccess) << c.args;
    EXPECT_TRUE(h.started.empty()) << c.args;
    EXPECT_TRUE(h.log.empty()) << c.args;
    EXPECT_TRUE(h.Exists("C:\\App\\axsetup.ini")) << c.args;
    EXPECT_FALSE(h.Exists("C:\\u.log")) << c.args;
    ASSERT_EQ(h.boxes.size(), c.shown ? 1u : 0u) << c.args;
    if (!c.shown) continue;
    EXPECT_EQ(h.boxes[0].caption, "使用说明") << c.args;
    EXPECT_EQ(h.boxes[0].style, kMbOk) << c.args;
    const std::string& text = h.boxes[0].text;
    EXPECT_EQ(text.rfind("用法：axsetup.exe [/S] [/L<日志文件>] /R | /K | /U[<目录>]\n", 0), 0u);
    for (const char* listed :
         {"\n/R\t注册 axsetup.ini ", "\n/K\t", "\n/U\t", "\n/U<目录>\t", "\n/S\t", "\n/L<文件>\t",
          "\n/?\t", "\n0\t", "\n3010\t", "\n1602\t", "\n1603\t", "\n1618\t", "\n1\t"}) {
      EXPECT_NE(text.find(listed), std::string::npos) << listed;
    }
  }
  // On a station nobody sees, as silent as with /S.
  MemoryHost hidden = host;
  hidden.failOnBox = true;
  hidden.station = {"Service-0x0-3e7$", 0, false};
  hidden.commandLine = "\"C:\\App\\axsetup.exe\" /? /R";
  EXPECT_EQ(RunProgram(hidden), kExitSuccess);
  EXPECT_TRUE(hidden.boxes.empty());
  EXPECT_TRUE(hidden.started.empty());
  // After /U it is a piece of the directory; /help is /H with "elp"; dash forms are ignored.
  EXPECT_EQ(Run("/UC:\\App /?"), kExitDeclined);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\App /? 中的所有内容？");
  host.boxes.clear();
  EXPECT_EQ(Run("/help"), kExitUnexpectedFailure);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Application Error");
  host.boxes.clear();
  EXPECT_EQ(Run("--help -h -? /x"), kExitSuccess);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.started.empty());
}

// An installation to remove from outside, with a menu folder, a shortcut and a control.
void AddInstallation(MemoryHost& host) {
  host.AddFile("C:\\Other\\axsetup.ini",
               "[RegActiveX]\nAX1=o.ocx\n[UnInstall]\nProgramMenuDir=Other Tools\nDeskTop=Other\n");
  host.AddFile("C:\\Other\\o.ocx");
  host.AddFile("C:\\Other\\readme.txt");
  host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\Other Tools\\Other.lnk");
  host.AddFile("C:\\WINDOWS\\Desktop\\Other.lnk");
}

TEST_F(DriverTest, ASilentRunIsTheRunAnsweredYesWithoutItsBoxes) {
  AddInstallation(host);
  host.AddFile("C:\\Held\\held.dat");
  host.Find("C:\\Held\\held.dat")->inUse = true;
  struct Case {
    const char* args;
    int code;
  };
  const Case cases[] = {
      {"/UC:\\Other", kExitSuccess},
      {"/UC:\\", kExitFailed},               // refused with a notice
      {"/UC:\\Held", kExitRestartRequired},  // a file in use waits for the restart, with a notice
      {"/UC:\\App", kExitRestartRequired},   // so does the running program's own file
      {"/UC:\\Gone", kExitFailed},
      {"/Hxyz", kExitUnexpectedFailure},  // the failure report
      {"/K /R", kExitSuccess},
      {"/M", kExitSuccess},
  };
  for (const Case& c : cases) {
    MemoryHost asked = host;
    asked.answers = {kIdYes};
    asked.commandLine = "\"C:\\App\\axsetup.exe\" " + std::string(c.args);
    EXPECT_EQ(RunProgram(asked), c.code) << c.args;
    // /S, or a window station nobody sees: a service's, or any in session 0.
    struct Silencer {
      const char* prefix;
      WindowStation station;
    };
    const Silencer silencers[] = {{"/S ", {}},
                                  {"/silent ", {}},
                                  {"", {"Service-0x0-3e7$", 0, false}},
                                  {"", {"WinSta0", 0, true}},
                                  {"", {"hidden", 2, false}},
                                  {"/S ", {"WinSta0", 0, true}}};
    for (const Silencer& s : silencers) {
      const std::string what = s.prefix + std::string(c.args) + " on " + s.station.name;
      MemoryHost silent = host;
      silent.failOnBox = true;
      silent.station = s.station;
      silent.commandLine = "\"C:\\App\\axsetup.exe\" " + std::string(s.prefix) + c.args;
      EXPECT_EQ(RunProgram(silent), c.code) << what;
      EXPECT_TRUE(silent.boxes.empty()) << what;
      EXPECT_TRUE(silent.windows.empty()) << what;  // no progress window either
      EXPECT_EQ(silent.log, asked.log) << what;     // the same steps on the same files
    }
  }
  // What was asked and told shows only without /S, on a station someone sees: the
  // interactive one, whatever its session, SYSTEM's included.
  for (const WindowStation& seen :
       {WindowStation{"WinSta0", 1, true}, WindowStation{"WinSta0", kUnknownSession, true}}) {
    MemoryHost asked = host;
    asked.station = seen;
    asked.commandLine = "\"C:\\App\\axsetup.exe\" /Hxyz";
    RunProgram(asked);
    EXPECT_EQ(asked.boxes.size(), 1u) << seen.session;
  }
}

// The log's first line, for the double's Windows and an elevated run.
std::string FirstLine(const std::string& commandLine) {
  return "axsetup " AXSETUP_VERSION_TEXT
         ", Windows 10.0 build 19045, session 1, window station WinSta0 visible, elevated; "
         "command line: " +
         commandLine;
}

std::vector<std::string> LogLines(const MemoryHost& host, const std::string& path) {
  const MemoryHost::Node* log = host.Find(path);
  if (!log) return {};
  std::vector<std::string> lines;
  const std::string stamp = host.localTime + " ";
  std::size_t start = 0;
  for (std::size_t end; (end = log->content.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = log->content.substr(start, end - start);
    EXPECT_EQ(line.rfind(stamp, 0), 0u) << line;
    lines.push_back(line.substr(std::min(stamp.size(), line.size())));
  }
  EXPECT_EQ(start, log->content.size()) << "a line without its CRLF";
  return lines;
}

TEST_F(DriverTest, ASilentSwitchAnywhereBeforeTheUninstallSilencesTheFailureReport) {
  struct Case {
    const char* args;
    bool silenced;
  };
  const Case cases[] = {
      {"/S /Hxyz", true},
      {"/Hxyz /S", true},
      {"/R /Hxyz /K /silent /UC:\\App", true},
      {"/Hxyz /UC:\\App /S", false},  // after /U it is a piece of the directory
      {"/UC:\\App /Hxyz /S", false},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.commandLine = "\"C:\\App\\axsetup.exe\" " + std::string(c.args);
    EXPECT_EQ(RunProgram(h), kExitUnexpectedFailure) << c.args;
    EXPECT_EQ(h.boxes.size(), c.silenced ? 0u : 1u) << c.args;
    EXPECT_TRUE(h.started.empty()) << c.args;
  }
  // A log asked for after the bad value records the report, as one before it does.
  EXPECT_EQ(Run("/Hxyz /LC:\\late.log"), kExitUnexpectedFailure);
  const std::vector<std::string> lines = LogLines(host, "C:\\late.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("unexpected failure: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "exit code 1: an unexpected failure; nothing was done");
}

// The log's first lines say why a run that was not asked to be silent is.
TEST_F(DriverTest, ARunOnAStationNobodySeesSaysWhyItIsSilent) {
  AddInstallation(host);
  host.failOnBox = true;
  host.station = {"Service-0x0-3e7$", 0, false};
  EXPECT_EQ(Run("/LC:\\u.log /UC:\\Other"), kExitSuccess);
  host.station = {"hidden", 2, false};
  EXPECT_EQ(Run("/LC:\\u.log /S /K"), kExitSuccess);  // /S says it all
  const std::vector<std::string> lines = LogLines(host, "C:\\u.log");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].find("axsetup " AXSETUP_VERSION_TEXT
                          ", Windows 10.0 build 19045, session 0, window station "
                          "Service-0x0-3e7$ nobody sees, elevated; command line: "),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "no visible window station (session 0, station Service-0x0-3e7$): run as /S");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("no visible window station", 0) == 0;
                          }),
            1);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "question: 是否卸载 C:\\Other 中的所有内容？ answer: yes (silent)"),
            lines.end());
}

TEST_F(DriverTest, TheLogTellsWhatTheRunDidAndWhy) {
  AddInstallation(host);
  host.AddFile("C:\\Other\\held.dat");
  host.Find("C:\\Other\\held.dat")->inUse = true;
  host.exitCodes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 5;
  host.currentDir = "C:\\Work";
  host.AddDir("C:\\Work");
  // Relative to the current directory at the start, which the purge leaves.
  EXPECT_EQ(Run("/S /L\"run log.txt\" /UC:\\Other"), kExitRestartRequired);
  EXPECT_FALSE(host.Exists("C:\\App\\run log.txt"));
  const std::string menu = "C:\\WINDOWS\\Startmen\\Programs\\Other Tools";
  const std::vector<std::string> first = {
      FirstLine("\"C:\\App\\axsetup.exe\" /S /L\"run log.txt\" /UC:\\Other"),
      "exclusion Global\\axsetup-uninstall-id_20c_3A_5Cother taken for C:\\Other",
      // and the name a copy of an earlier run would hold
      "exclusion Global\\axsetup-copy-id_20c_3A_5Cother taken for C:\\Other",
      "question: 是否卸载 C:\\Other 中的所有内容？ answer: yes (silent)",
      "settings file C:\\Other\\axsetup.ini",
      "ran \"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\Other\\o.ocx\": exit code 5",
      "deleted " + menu + "\\Other.lnk",
      "removed directory " + menu,
      "deleted C:\\WINDOWS\\Desktop\\Other.lnk",
      "not deleted C:\\Other\\held.dat: error 32 ERROR_SHARING_VIOLATION: queued in place, "
      "deleted at the restart",
      "notice: 无法删除 [C:\\Other\\held.dat] 文件，可能正在使用。重新启动计算机后将删除它。",
      "deleted C:\\Other\\o.ocx",
      "deleted C:\\Other\\readme.txt",
      "deleted C:\\Other\\axsetup.ini",  // the settings file last, after every other file
      "directory stays C:\\Other: error 145: The directory is not empty.",
      "queued for restart C:\\Other",
      "exit code 3010: removed; files in use go at the next restart",
  };
  EXPECT_EQ(LogLines(host, "C:\\Work\\run log.txt"), first);
  // A second run appends; refusals say why.
  EXPECT_EQ(Run("/S \"/LC:\\Work\\run log.txt\" /UC:\\Gone"), kExitFailed);
  EXPECT_EQ(Run("/S \"/LC:\\Work\\run log.txt\" /UC:\\"), kExitFailed);
  const std::vector<std::string> lines = LogLines(host, "C:\\Work\\run log.txt");
  const std::size_t n = first.size();
  ASSERT_EQ(lines.size(), n + 5u + 7u);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + n + 1, lines.begin() + n + 5),
      (std::vector<std::string>{"no exclusion for C:\\Gone: it cannot be opened",
                                "question: 是否卸载 C:\\Gone 中的所有内容？ answer: yes (silent)",
                                "refused C:\\Gone: no such directory",
                                "exit code 1603: something stays; the lines above say what"}));
  // A root is refused before anything else: its settings file is not even looked for.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + n + 9, lines.end()),
      (std::vector<std::string>{"notice: 不能删除 [C:\\] 目录内容，它可能是驱动器。",
                                "refused C:\\: a volume root, or it cannot be opened",
                                "exit code 1603: something stays; the lines above say what"}));
}

TEST_F(DriverTest, TheLogTellsTheRegistrationModesAndTheFailure) {
  EXPECT_EQ(Run("/LC:\\u.log /K"), kExitSuccess);
  EXPECT_EQ(Run("/S /LC:\\u.log /Hxyz"), kExitUnexpectedFailure);
  EXPECT_TRUE(host.boxes.empty());
  const std::vector<std::string> lines = LogLines(host, "C:\\u.log");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], FirstLine("\"C:\\App\\axsetup.exe\" /LC:\\u.log /K"));
  EXPECT_EQ(lines[1], "started \"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\App\\a.ocx\"");
  EXPECT_EQ(lines[2], "exit code 0: done");
  EXPECT_EQ(lines[3], FirstLine("\"C:\\App\\axsetup.exe\" /S /LC:\\u.log /Hxyz"));
  // The report on one line.
  const std::regex report(
      "unexpected failure: Exception EConvertError in module axsetup\\.exe at [0-9A-F]{8,16}\\. "
      "'xyz' is not a valid integer value\\.");
  EXPECT_TRUE(std::regex_match(lines[4], report)) << lines[4];
  EXPECT_EQ(lines[5], "exit code 1: an unexpected failure; nothing was done");
}

TEST_F(DriverTest, ALineBreakInALoggedTextKeepsItOnItsLine) {
  // A command line may hold any of them; each is one blank in the log.
  EXPECT_EQ(Run("/LC:\\u.log /M\r/M\n/M\r\n/M"), kExitSuccess);
  EXPECT_EQ(host.Find("C:\\u.log")->content,
            host.localTime + " " + FirstLine("\"C:\\App\\axsetup.exe\" /LC:\\u.log /M /M /M  /M") +
                "\r\n" + host.localTime + " exit code 0: done\r\n");
}

// Held open from the start with every sharing: the purge deletes it like any other file, and
// no later line makes it again in the directory that is going.
TEST_F(DriverTest, ALogInsideTheInstallationNeverKeepsItFromGoing) {
  AddInstallation(host);
  host.commandLine = "\"C:\\App\\axsetup.exe\" /S /LC:\\Other\\u.log /UC:\\Other";
  EXPECT_EQ(RunProgram(host), kExitSuccess);
  EXPECT_FALSE(host.Exists("C:\\Other"));
  EXPECT_EQ(host.HeldFiles(), 0u);
}

TEST_F(DriverTest, ALogThatCannotBeWrittenChangesNothing) {
  AddInstallation(host);
  host.AddFile("C:\\Logs\\read-only.log", "", kAttrReadOnly);
  host.AddFile("C:\\Logs\\held.log");
  host.Find("C:\\Logs\\held.log")->inUse = true;
  host.AddDir("C:\\Logs\\dir.log");
  MemoryHost unlogged = host;
  unlogged.commandLine = "\"C:\\App\\axsetup.exe\" /S /UC:\\Other";
  const int code = RunProgram(unlogged);
  EXPECT_EQ(code, kExitSuccess);
  for (const char* log :
       {"/LC:\\NoSuchDir\\x.log", "/LC:\\Logs\\read-only.log", "/LC:\\Logs\\held.log",
        "/LC:\\Logs\\dir.log", "/L", "/Lunresolved.log"}) {
    MemoryHost logged = host;
    logged.unresolved = {"unresolved.log"};  // as given, it names no file
    logged.commandLine = "\"C:\\App\\axsetup.exe\" /S " + std::string(log) + " /UC:\\Other";
    EXPECT_EQ(RunProgram(logged), code) << log;
    EXPECT_EQ(logged.log, unlogged.log) << log;
    EXPECT_EQ(logged.Find("C:\\Logs\\read-only.log")->content, "") << log;
    EXPECT_FALSE(logged.Exists("C:\\NoSuchDir")) << log;
    EXPECT_FALSE(logged.Exists("C:\\unresolved.log")) << log;
  }
}

// The log is the file named, made only through the open of the folder that was found: in a
// drive's root when named there, under the long name of an existing log named short, and
// nowhere when its folder was swapped for a link right after it was found.
TEST_F(DriverTest, TheLogIsTheFileNamedMadeOnlyInTheFolderFound) {
  host.AddDir("C:\\Work");
  host.currentDir = "C:\\Work";  // the drive's current directory
  host.AddDir("C:\\Victim");
  host.AddFile("C:\\Logs\\update-log.txt", "old\r\n");
  host.shortNames["C:\\Logs\\UPDATE~1.TXT"] = "C:\\Logs\\update-log.txt";
  struct Case {
    const char* what;
    const char* log;
    bool swapped;
    const char* written;  // nullptr: nowhere
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"a drive's root", "C:\\u.log", false, "C:\\u.log", {"C:\\Work\\u.log"}},
      {"the short name of an existing log",
       "C:\\Logs\\UPDATE~1.TXT",
       false,
       "C:\\Logs\\update-log.txt",
       {"C:\\Logs\\UPDATE~1.TXT"}},
      {"its folder swapped for a link once found",
       "C:\\Logs\\new.log",
       true,
       nullptr,
       {"C:\\Victim\\new.log", "C:\\Logs\\new.log"}},
  };
  for (const Case& c : cases) {
    MemoryHost h = host;
    h.afterFinalPath = [&h, swapped = !c.swapped](const std::string& path) mutable {
      if (swapped || path != "C:\\Logs") return;
      swapped = true;
      MemoryHost::Node* logs = h.Find("C:\\Logs");
      logs->attributes |= kAttrReparsePoint;
      logs->linkTarget = "c:\\victim";
    };
    h.commandLine = "\"C:\\App\\axsetup.exe\" /L" + std::string(c.log) + " /M";
    EXPECT_EQ(RunProgram(h), kExitSuccess) << c.what;
    h.afterFinalPath = nullptr;
    EXPECT_EQ(h.Find("C:\\Logs")->linkTarget.empty(), !c.swapped) << c.what;
    if (c.written) {
      const MemoryHost::Node* log = h.Find(c.written);
      ASSERT_NE(log, nullptr) << c.what;
      EXPECT_NE(log->content.find(" exit code 0: done\r\n"), std::string::npos) << c.what;
    }
    for (const std::string& path : c.absent) EXPECT_FALSE(h.Exists(path)) << c.what << ": " << path;
  }
}

// The run may be elevated, and the log's folder one where others can make names first: a line
// goes only into the very file named, and only when it is nobody else's. Either way the run is
// the one it would have been without /L.
TEST_F(DriverTest, ALogThatIsSomeoneElsesIsNotWrittenAndTheRunGoesOnUnchanged) {
  AddInstallation(host);
  host.AddFile("C:\\Victim\\v.txt", "theirs\r\n");
  host.AddDir("C:\\LogsA");
  host.AddLink("C:\\Logs", "C:\\LogsA");  // a link on the way, there from the start, is followed
  host.answers = {kIdYes};
  const std::string logPath = "C:\\Logs\\u.log";
  struct Case {
    const char* what;
    bool elevated;
    std::function<void(MemoryHost&)> setUp;
    bool written;
  };
  const auto ownedBy = [&](const char* sid) {
    return [=](MemoryHost& h) {
      h.AddFile(logPath, "old\r\n");
      h.Find(logPath)->owner = sid;
    };
  };
  const Case cases[] = {
      {"a new log", true, [](MemoryHost&) {}, true},
      {"the user's own log", true, ownedBy("S-1-5-21-100-200-300-1001"), true},
      {"SYSTEM's", true, ownedBy("S-1-5-18"), true},
      {"Administrators'", true, ownedBy("S-1-5-32-544"), true},
      {"another user's, elevated", true, ownedBy("S-1-5-21-100-200-300-1002"), false},
      {"another user's, not elevated", false, ownedBy("S-1-5-21-100-200-300-1002"), true},
      {"no owner the system can tell, elevated", true, ownedBy(""), false},
      {"a file link, opened itself", true,
       [&](MemoryHost& h) { h.AddFileLink(logPath, "C:\\Victim\\v.txt"); }, false},
      {"a file link opened as its target", true,
       [&](MemoryHost& h) {
         h.AddFileLink(logPath, "C:\\Victim\\v.txt");
         h.fileLinksOpenTargets = true;
       },
       false},
      {"a second name of another file", true,
       [&](MemoryHost& h) {
         h.AddFile(logPath, "old\r\n");
         h.Find(logPath)->names = 2;
       },
       false},
      {"a file whose names the system cannot count", true,
       [&](MemoryHost& h) {
         h.AddFile(logPath, "old\r\n");
         h.Find(logPath)->names = 0;
       },
       false},
      {"a folder whose final path the system cannot tell", true,
       [](MemoryHost& h) { h.noFinalPath.insert("C:\\LogsA"); }, false},
      // Held since the start: the lines still go into the file opened then, and nothing is
      // opened or made in the folder the link now leads to.
      {"its folder led elsewhere after the start", true,
       [&](MemoryHost& h) {
         h.AddFile("C:\\Victim\\u.log", "theirs\r\n");
         h.afterBox = [&h](const std::string&) { h.Find("C:\\Logs")->linkTarget = "c:\\victim"; };
       },
       true},
      {"its folder led after the start where no log is", true,
       [&](MemoryHost& h) {
         h.afterBox = [&h](const std::string&) { h.Find("C:\\Logs")->linkTarget = "c:\\victim"; };
       },
       true},
      {"a turn another process keeps", true,
       [&](MemoryHost& h) {
         h.AddFile(logPath, "old\r\n");
         h.Find(logPath)->turnKeptByOther = true;
       },
       true},
  };
  for (const Case& c : cases) {
    MemoryHost unlogged = host;
    unlogged.elevated = c.elevated;
    c.setUp(unlogged);
    unlogged.commandLine = "\"C:\\App\\axsetup.exe\" /UC:\\Other";
    const std::string before = unlogged.Find(logPath) ? unlogged.Find(logPath)->content : "";
    MemoryHost logged = unlogged;
    logged.commandLine = "\"C:\\App\\axsetup.exe\" /L" + logPath + " /UC:\\Other";
    // Copies keep the callback on the original: each run sets its own.
    c.setUp(logged);
    c.setUp(unlogged);
    const int code = RunProgram(unlogged);
    EXPECT_EQ(code, kExitSuccess) << c.what;
    EXPECT_EQ(RunProgram(logged), code) << c.what;
    EXPECT_EQ(logged.log, unlogged.log) << c.what;
    EXPECT_EQ(logged.boxes.size(), unlogged.boxes.size()) << c.what;
    EXPECT_FALSE(logged.Exists("C:\\Other")) << c.what;
    // A kept turn is waited for once, briefly, and not again.
    EXPECT_LE(logged.clockMs, unlogged.clockMs + kAppendTurnWaitMs) << c.what;
    EXPECT_EQ(logged.Find("C:\\Victim\\v.txt")->content, "theirs\r\n") << c.what;
    EXPECT_EQ(logged.HeldFiles(), 0u) << c.what;
    EXPECT_EQ(logged.Exists("C:\\Victim\\u.log"), unlogged.Exists("C:\\Victim\\u.log")) << c.what;
    if (logged.Exists("C:\\Victim\\u.log")) {
      EXPECT_EQ(logged.Find("C:\\Victim\\u.log")->content, "theirs\r\n") << c.what;
    }
    const MemoryHost::Node* log = logged.Find("C:\\LogsA\\u.log");
    const std::string now = log ? log->content : "";
    if (c.written) {
      EXPECT_EQ(now.rfind(before, 0), 0u) << c.what;
      EXPECT_NE(now.find(" exit code 0\r\n"), std::string::npos) << c.what << "\n" << now;
    } else {
      EXPECT_EQ(now, before) << c.what;
      if (logged.Exists("C:\\Victim\\u.log")) {
        EXPECT_EQ(logged.Find("C:\\Victim\\u.log")->content, "theirs\r\n") << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace axsetup
