// The uninstall's progress window: when it shows, what it counts and shows, whom it owns, and
// what it costs the work.
#include "uninstall/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "registration/registration.h"
#include "support/memory_host.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

const char kDir[] = "C:\\App";

// An installation of files numbered f0000.dat on with two controls, a menu folder and a desktop
// shortcut, uninstalled by a relocated copy; each deletion takes msPerFile of the clock.
struct ProgressTest : ::testing::Test {
  MemoryHost host;
  RunState state;
  void Install(int files, unsigned msPerFile) {
    host.elevated = true;
    host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
    host.AddFile(host.modulePath);
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
    host.AddFile("C:\\App\\axsetup.exe");
    host.AddFile("C:\\App\\axsetup.ini",
                 "[RegActiveX]\nAX1=a.ocx\nAX2=b.ocx\n[UnInstall]\nProgramMenuDir=App Tools\n"
                 "DeskTop=App\n");
    host.AddFile("C:\\App\\a.ocx");
    host.AddFile("C:\\App\\b.ocx");
    host.AddFile("C:\\WINDOWS\\Startmen\\Programs\\App Tools\\App.lnk");
    host.AddFile("C:\\WINDOWS\\Desktop\\App.lnk");
    for (int i = 0; i < files; ++i) host.AddFile(FileName(i));
    host.beforeCall = [this, msPerFile](const std::string& call) {
      if (call.rfind("Delete ", 0) == 0) host.Elapse(msPerFile);
    };
  }
  static std::string FileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\App\\f%04d.dat", i);
    return name;
  }
  int Uninstall() {
    host.answers = {kIdYes};
    return RunUninstall(host, state, kDir);
  }
};

// Shown once the delay has gone by and not before, closed at the end of the work; never
// opened under /S, nor when nothing is to be done.
TEST_F(ProgressTest, ShowsOnlyWhenTheWorkOutlastsTheDelayAndClosesAtItsEnd) {
  struct Case {
    const char* what;
    int files;
    bool silent;
    int answer;
    bool opened;
    bool shown;
  } cases[] = {
      {"ends within the delay", 10, false, kIdYes, true, false},
      {"ends just within it", 490, false, kIdYes, true, false},
      {"outlasts it", 2000, false, kIdYes, true, true},
      {"silent", 2000, true, kIdYes, false, false},
      {"answered No", 2000, false, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host = MemoryHost();
    Install(c.files, 1);
    state = RunState();
    state.SilentSwitch = c.silent;
    host.answers = {c.answer};
    const int code = RunUninstall(host, state, kDir);
    ASSERT_EQ(host.windows.size(), c.opened ? 1u : 0u);
    if (!c.opened) continue;
    EXPECT_EQ(code, kExitSuccess);
    const MemoryHost::Window& window = host.windows[0];
    EXPECT_EQ(window.delayMs, kProgressDelayMs);
    EXPECT_LE(kProgressDelayMs, 1000u);
    EXPECT_EQ(window.shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(window.shownAt, window.openedAt + kProgressDelayMs);
    }
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(window.closedAt, host.clockMs);  // at the end of the work
    EXPECT_FALSE(host.Exists(kDir));
  }
}

TEST_F(ProgressTest, ARefusedDirectoryOpensNoWindow) {
  Install(10, 1);
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\"), kExitFailed);
  EXPECT_TRUE(host.windows.empty());
}

// Each control, menu folder and shortcut is a step, then the listing, then each file; the bar
// moves on and fills, and the names it shows are those of the steps, a few a second.
TEST_F(ProgressTest, CountsEveryStepAndShowsTheNamesAsTheWorkGoes) {
  const int files = 4000;
  Install(files, 1);
  ASSERT_EQ(Uninstall(), kExitSuccess);
  ASSERT_EQ(host.windows.size(), 1u);
  const MemoryHost::Window& window = host.windows[0];
  EXPECT_EQ(window.texts.caption, "卸载进度");
  EXPECT_EQ(window.texts.directory, kDir);
  // 2 controls, the menu folder and the shortcut (this host has no all users' folders), the
  // listing, and every file of the installation: the numbered ones, the controls, the settings
  // and the program.
  const int steps = 2 + 1 + 1 + 1 + files + 4;
  EXPECT_EQ(window.totalAtClose, steps);
  EXPECT_EQ(window.doneAtClose, steps);
  // Read on every tick from the delay on.
  const std::size_t ticks = (host.clockMs - kProgressDelayMs) / kProgressTickMs;
  EXPECT_GE(window.positions.size(), ticks);
  EXPECT_LE(window.positions.size(), ticks + 1);
  EXPECT_TRUE(std::is_sorted(window.positions.begin(), window.positions.end()));
  EXPECT_GT(window.positions.front(), 0);
  EXPECT_LT(window.positions.front(), 200);
  EXPECT_GT(window.positions.back(), 900);
  // One name for each reading but the first, each a file deleted at about its time.
  ASSERT_GE(window.names.size(), ticks - 1);
  for (std::size_t i = 0; i < window.names.size(); ++i) {
    EXPECT_EQ(window.names[i].rfind('f', 0), 0u) << window.names[i];
  }
  EXPECT_LT(window.names.front(), window.names.back());
}

// The window names the directory as the question does, not as it resolves.
TEST_F(ProgressTest, NamesTheDirectoryAsTheQuestionDoes) {
  Install(10, 1);
  host.currentDir = "C:\\";
  host.answers = {kIdYes};
  ASSERT_EQ(RunUninstall(host, state, "App"), kExitSuccess);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "是否卸载 App 中的所有内容？");
  ASSERT_EQ(host.windows.size(), 1u);
  EXPECT_EQ(host.windows[0].texts.directory, "App");
}

// A file in use stops the purge for its notice: the window shows at once, even within its
// delay, shows the file the work stopped at, and owns the notice; the question before it and
// nothing after the window has gone is owned.
TEST_F(ProgressTest, ANoticeDuringTheWorkIsOwnedByTheWindowWhichShowsWhereItStopped) {
  Install(100, 1);
  host.Find(FileName(42))->inUse = true;
  host.elevated = false;  // the file stays, with the plain in-use notice
  EXPECT_EQ(Uninstall(), kExitFailed);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_FALSE(host.boxes[0].owned);  // the question
  EXPECT_EQ(host.boxes[1].caption, "提示信息");
  EXPECT_TRUE(host.boxes[1].owned);
  ASSERT_EQ(host.windows.size(), 1u);
  const MemoryHost::Window& window = host.windows[0];
  EXPECT_TRUE(window.shown);
  EXPECT_LT(window.shownAt, window.openedAt + kProgressDelayMs);
  ASSERT_FALSE(window.names.empty());
  EXPECT_EQ(window.names.back(), "f0042.dat");
  // 5 steps before the files, then a.ocx, b.ocx and f0000 to f0042 in the listing's order.
  const int total = 2 + 1 + 1 + 1 + 100 + 4;
  EXPECT_EQ(window.positions.back(), (5 + 2 + 43) * kProgressRange / total);
}

// The window costs the purge no call to the host: the same calls, in the same order, with it
// shown as without it.
TEST_F(ProgressTest, TheWorkMakesTheSameHostCallsWithAndWithoutTheWindow) {
  Install(3000, 1);
  MemoryHost silent = host;
  ASSERT_EQ(Uninstall(), kExitSuccess);
  ASSERT_EQ(host.windows.size(), 1u);
  ASSERT_TRUE(host.windows[0].shown);
  RunState silentState;
  silentState.SilentSwitch = true;
  silent.beforeCall = [&silent](const std::string& call) {
    if (call.rfind("Delete ", 0) == 0) silent.Elapse(1);
  };
  ASSERT_EQ(RunUninstall(silent, silentState, kDir), kExitSuccess);
  EXPECT_TRUE(silent.windows.empty());
  EXPECT_EQ(host.log, silent.log);
}

// The counters by themselves: the bar's position, and a name that goes across only when asked.
TEST(ProgressCountersTest, TheWindowReadsPositionsAndTakesEachNameOnce) {
  ProgressCounters counters;
  EXPECT_EQ(ReadProgress(counters).position, 0);  // nothing known yet
  counters.Step("unasked");                       // the first reading asked for the next name
  counters.Step("second");
  ProgressListed(&counters, 8);
  ProgressView view = ReadProgress(counters);
  EXPECT_TRUE(view.nameChanged);
  EXPECT_EQ(view.name, "unasked");
  EXPECT_EQ(view.position, 3 * kProgressRange / 11);
  view = ReadProgress(counters);
  EXPECT_FALSE(view.nameChanged);  // no step since
  for (int i = 0; i < 8; ++i) counters.Step("file");
  EXPECT_EQ(ReadProgress(counters).position, kProgressRange);
  ProgressStopsAt(&counters, "held");
  EXPECT_EQ(ReadProgress(counters).name, "held");
  ProgressStep(nullptr, "nobody");  // without a window nothing counts
}

}  // namespace
}  // namespace axsetup
