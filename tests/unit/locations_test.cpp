// Base locations.
#include "locations/locations.h"

#include <gtest/gtest.h>

#include "support/memory_host.h"

namespace axsetup {
namespace {

// Feeds chosen program, Windows and temporary paths to an in-memory host and compares what the
// location functions make of them. The functions take the host as an argument, so a test changes
// an answer by setting a field such as modulePath before the call. No file is added to the host:
// the results come from the strings alone.
TEST(Locations, ProgramPathsFromArgumentZero) {
  struct Case {
    const char* program;
    const char* dir;
    const char* base;
    const char* settings;
  };
  // Base names lose their last four characters and settings paths trade their last three for ini:
  // axsetup.exe gives axsetup and axsetup.ini, while a bare axsetup gives axs and axseini.
  const Case cases[] = {
      {"C:\\App\\axsetup.exe", "C:\\App", "axsetup", "C:\\App\\axsetup.ini"},
      {"C:\\axsetup.exe", "C:", "axsetup", "C:\\axsetup.ini"},
      {"C:axsetup.exe", "C:", "axsetup", "C:axsetup.ini"},
      {"\\\\srv\\share\\axsetup.exe", "\\\\srv\\share", "axsetup", "\\\\srv\\share\\axsetup.ini"},
      {"C:\\App\\\\axsetup.exe", "C:\\App\\", "axsetup", "C:\\App\\\\axsetup.ini"},
      // No three-letter extension: cut in the wrong place, unchecked.
      {"C:\\App\\axsetup", "C:\\App", "axs", "C:\\App\\axseini"},
      {"C:\\App\\a.b", "C:\\App", "", "C:\\App\\ini"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.modulePath = c.program;
    EXPECT_EQ(GetProgramDir(host), c.dir) << c.program;
    EXPECT_EQ(GetProgramBaseName(host), c.base) << c.program;
    EXPECT_EQ(GetDefaultSettingsPath(host), c.settings) << c.program;
  }
}

TEST(Locations, MultiByteCharactersAreNeverSeparators) {
  // 乗 is 0x81 0x5C in code page 936; inside the program it is UTF-8, with no backslash byte.
  MemoryHost host;
  host.modulePath = "C:\\乗\\axsetup.exe";
  EXPECT_EQ(GetProgramDir(host), "C:\\乗");
  EXPECT_EQ(GetDefaultSettingsPath(host), "C:\\乗\\axsetup.ini");
  EXPECT_EQ(WithTrailingBackslash("C:\\乗"), "C:\\乗\\");
  host.modulePath = "C:\\Ελληνικά\\安装.exe";
  EXPECT_EQ(GetProgramDir(host), "C:\\Ελληνικά");
  EXPECT_EQ(GetProgramBaseName(host), "安装");
}

TEST(Locations, SystemDirectories) {
  MemoryHost host;
  EXPECT_EQ(GetWindowsDir(host), "C:\\WINDOWS");
  EXPECT_EQ(WithTrailingBackslash(GetWindowsDir(host)), "C:\\WINDOWS\\");
  host.windowsDir = "C:\\";
  // A path that already ends in a backslash gets no second one, and an empty path stays empty.
  EXPECT_EQ(WithTrailingBackslash(GetWindowsDir(host)), "C:\\");
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(GetSystemDir(host), "C:\\WINDOWS\\SYSTEM");

  EXPECT_EQ(GetTempDir(host), "C:\\TEMP");
  host.tempPath = "C:\\Users\\me\\AppData\\Local\\Temp\\";
  EXPECT_EQ(GetTempDir(host), "C:\\Users\\me\\AppData\\Local\\Temp");
  host.tempPath = "";  // the query failed
  EXPECT_EQ(GetTempDir(host), "c:");
}

}  // namespace
}  // namespace axsetup
