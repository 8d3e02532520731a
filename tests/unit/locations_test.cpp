// Base locations.
#include "locations/locations.h"

#include <gtest/gtest.h>

#include "host/memory_host.h"

namespace axsetup {
namespace {

TEST(Locations, ProgramPathsFromArgumentZero) {
  struct Case {
    const char* program;
    const char* dir;
    const char* base;
    const char* settings;
  };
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

TEST(Locations, DoubleByteTrailByteIsNotASeparator) {
  // 0x95 0x5C is one code-page-936 character whose second byte is a backslash.
  MemoryHost host;
  host.codePage = 936;
  host.modulePath = "C:\\\xD7\xA1\x95\\\\axsetup.exe";
  EXPECT_EQ(GetProgramDir(host), "C:\\\xD7\xA1\x95\\");
  host.modulePath = "C:\\\x95\\axsetup.exe";  // the trail byte alone: 0x95 0x5C, then a name
  EXPECT_EQ(GetProgramDir(host), "C:");
  EXPECT_EQ(GetProgramBaseName(host), "\x95\\axsetup");
  EXPECT_EQ(WithTrailingBackslash(host, "C:\\\x95\\"), "C:\\\x95\\\\");

  host.codePage = 1252;  // the same bytes are two characters there
  EXPECT_EQ(GetProgramDir(host), "C:\\\x95");
  EXPECT_EQ(WithTrailingBackslash(host, "C:\\\x95\\"), "C:\\\x95\\");
}

TEST(Locations, SystemDirectories) {
  MemoryHost host;
  EXPECT_EQ(GetWindowsDir(host), "C:\\WINDOWS");
  EXPECT_EQ(WithTrailingBackslash(host, GetWindowsDir(host)), "C:\\WINDOWS\\");
  host.windowsDir = "C:\\";
  EXPECT_EQ(WithTrailingBackslash(host, GetWindowsDir(host)), "C:\\");
  EXPECT_EQ(WithTrailingBackslash(host, ""), "");
  EXPECT_EQ(GetSystemDir(host), "C:\\WINDOWS\\SYSTEM");

  EXPECT_EQ(GetTempDir(host), "C:\\TEMP");
  host.tempPath = "C:\\Users\\me\\AppData\\Local\\Temp\\";
  EXPECT_EQ(GetTempDir(host), "C:\\Users\\me\\AppData\\Local\\Temp");
  host.tempPath = "";  // the query failed
  EXPECT_EQ(GetTempDir(host), "c:");
}

}  // namespace
}  // namespace axsetup
