// Splitting, scanning and the /H integer grammar.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <iterator>

#include "host/failure_report.h"

namespace axsetup {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheProgramsOwnRule) {
  struct Case {
    std::string raw;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {"axsetup.exe", {}},
      {"axsetup.exe /R", {"/R"}},
      {"\"C:\\Program Files\\App\\axsetup.exe\" /R  /K", {"/R", "/K"}},
      // An unquoted program path with blanks leaves its later pieces as arguments.
      {"C:\\Program Files\\App\\axsetup.exe /U", {"Files\\App\\axsetup.exe", "/U"}},
      {"a\t/R\x01/K", {"/R", "/K"}},
      {"a /U\"C:\\My  App\"", {"/UC:\\My  App"}},
      {"a \"/UC:\\My App\" x", {"/UC:\\My App", "x"}},
      // Quotes are dropped wherever they stand; a stretch may run to the end.
      {"a ab\"\"cd /x\"y z", {"abcd", "/xy z"}},
      // Pairs of quotes before an argument are skipped, with or without blanks between them.
      {"a \"\" \"\"\"\"/R", {"/R"}},
      {"a \"\"\" b\"", {" b"}},
      // A backslash never escapes a quote.
      {"a \"C:\\\" /R", {"C:\\", "/R"}},
      // The list ends at the first empty argument: only a lone quote at the end makes one.
      {"a /R \"", {"/R"}},
      {"a /R \" /K", {"/R", " /K"}},
      {std::string("a /R\0/K", 7), {"/R"}},
      {"a \xC4\xE3\xBA\xC3 /K", {"\xC4\xE3\xBA\xC3", "/K"}},
      // A log path with blanks stays whole when quoted, after the switch or around it.
      {"a /S /L\"C:\\My Logs\\u.log\" /U", {"/S", "/LC:\\My Logs\\u.log", "/U"}},
      {"a \"/Lrun log.txt\" /U", {"/Lrun log.txt", "/U"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.raw), c.args) << "raw: " << c.raw;
  }
}

TEST(ParseInteger, AcceptsTheGrammarAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"-7", true, -7},
      {"+0", true, 0},
      {"  42", true, 42},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X1F", true, 31},
      {"0X1F", true, 31},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$000000001", true, 1},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"0000000000012", true, 12},
      {"", false, 0},
      {"x", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"12a", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"12 ", false, 0},
      {"\t12", false, 0},
      {"00x1", false, 0},
      {"$-1", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ParseInteger(c.text, value), c.ok) << "text: '" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "text: '" << c.text << "'";
    }
  }
}

RunState Scan(const Args& args) {
  RunState state;
  ScanArguments(args, state);
  return state;
}

TEST(ScanArguments, SetsSwitchesByTheirFirstTwoCharacters) {
  struct Case {
    Args args;
    bool message, reg, unreg;
    bool silent;
    std::string log;
  };
  const Case cases[] = {
      {{"/M"}, true, false, false, false, ""},
      {{"/r"}, false, true, false, false, ""},
      {{"/Register"}, false, true, false, false, ""},
      {{"/k", "/R"}, false, true, true, false, ""},
      {{"/", "R", "-R", "stray"}, false, false, false, false, ""},
      {{"/H12", "/H-7", "/H$1F", "/Hx1f", "/H0X1F", "/H-2147483648", "/m"},
       true,
       false,
       false,
       false,
       ""},
      {{"/S"}, false, false, false, true, ""},
      {{"/s", "/R"}, false, true, false, true, ""},
      {{"/Silent"}, false, false, false, true, ""},
      {{"-S", "S", "/"}, false, false, false, false, ""},
      {{"/Lrun.log"}, false, false, false, false, "run.log"},
      {{"/lC:\\My Logs\\u.log", "/K"}, false, false, true, false, "C:\\My Logs\\u.log"},
      // The rest of the argument is the path, whatever it holds; the latest /L wins, and an
      // empty one logs nothing.
      {{"/L/S"}, false, false, false, false, "/S"},
      {{"/La.log", "/Lb.log"}, false, false, false, false, "b.log"},
      {{"/La.log", "/L"}, false, false, false, false, ""},
      {{"/Log"}, false, false, false, false, "og"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const RunState state = Scan(c.args);
    EXPECT_EQ(state.MessageSwitch, c.message) << "row " << i;
    EXPECT_EQ(state.RegisterSwitch, c.reg) << "row " << i;
    EXPECT_EQ(state.UnregisterSwitch, c.unreg) << "row " << i;
    EXPECT_EQ(state.SilentSwitch, c.silent) << "row " << i;
    EXPECT_EQ(state.LogPath, c.log) << "row " << i;
    EXPECT_FALSE(state.UninstallSeen) << "row " << i;
  }
}

TEST(ScanArguments, JoinsTheUninstallDirectory) {
  struct Case {
    Args args;
    std::string dir;
    std::int32_t length;
    bool silent;
    std::string log;
  };
  const Case cases[] = {
      {{"/U"}, "", 2, false, ""},
      {{"/Uninstall"}, "ninstall", 10, false, ""},
      {{"/UC:\\Program", "Files\\App"}, "C:\\Program Files\\App", 12, false, ""},
      {{"/UC:\\My  App"}, "C:\\My  App", 12, false, ""},
      {{"/U", "C:\\App"}, "C:\\App", 2, false, ""},
      {{"/UC:\\App", "/U"}, "C:\\App ", 2, false, ""},
      {{"stray", "/UC:\\App", "/R", "x"}, "C:\\App x", 8, false, ""},
      {{"/uD:\\"}, "D:\\", 5, false, ""},
      // Before the first /U, /S and /L are switches; after it, pieces of the directory.
      {{"/S", "/Lu.log", "/UC:\\App"}, "C:\\App", 8, true, "u.log"},
      {{"/silent", "/U"}, "", 2, true, ""},
      {{"/U", "/S"}, "/S", 2, false, ""},
      {{"/UC:\\App", "/S", "/LC:\\u.log"}, "C:\\App /S /LC:\\u.log", 8, false, ""},
      {{"/Lu.log", "/U", "/Lv.log"}, "/Lv.log", 2, false, "u.log"},
      {{"/S", "/UC:\\App", "/U", "/s"}, "C:\\App  /s", 2, true, ""},
      // Typed unquoted, runs of blanks split the directory, and the pieces join with one.
      {SplitCommandLine("axsetup.exe /UC:\\a  b   c"), "C:\\a b c", 6, false, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const RunState state = Scan(c.args);
    EXPECT_TRUE(state.UninstallSeen) << "row " << i;
    EXPECT_EQ(state.UninstallDir, c.dir) << "row " << i;
    EXPECT_EQ(state.CurrentArgLength, c.length) << "row " << i;
    EXPECT_EQ(state.SilentSwitch, c.silent) << "row " << i;
    EXPECT_EQ(state.LogPath, c.log) << "row " << i;
  }
}

TEST(ScanArguments, SwitchesAfterUninstallSetTheirFlagsOnly) {
  const RunState state = Scan({"/UC:\\App", "/R", "/K", "/M", "/H1"});
  EXPECT_EQ(state.UninstallDir, "C:\\App");
  EXPECT_TRUE(state.RegisterSwitch);
  EXPECT_TRUE(state.UnregisterSwitch);
  EXPECT_TRUE(state.MessageSwitch);
}

TEST(ScanArguments, RejectsABadIntegerWithTheConvertError) {
  const char* const bad[] = {"/H", "/Hx", "/H12a", "/H--1", "/H2147483648", "/h "};
  for (const char* arg : bad) {
    RunState state;
    try {
      ScanArguments({"/R", arg, "/K"}, state);
      ADD_FAILURE() << arg << " was accepted";
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.typeName, "EConvertError");
      EXPECT_EQ(failure.message,
                "'" + std::string(arg).substr(2) + "' is not a valid integer value");
      EXPECT_NE(failure.address, 0u);
    }
    EXPECT_FALSE(state.UnregisterSwitch) << arg;  // the scan stopped at the failure
  }
}

}  // namespace
}  // namespace axsetup
