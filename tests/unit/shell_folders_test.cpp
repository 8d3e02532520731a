// Shell folder lookup and its fallbacks.
#include "locations/shell_folders.h"

#include <gtest/gtest.h>

#include "support/memory_host.h"

namespace axsetup {
namespace {

constexpr std::uint32_t kCurrentUser = 0x80000001u;

RegistryValue Value(RegistryValueKind kind, const std::string& text) {
  RegistryValue value;
  value.kind = kind;
  value.text = text;
  return value;
}
RegistryValue Text(const std::string& text) { return Value(RegistryValueKind::rvText, text); }
RegistryValue NotText() { return Value(RegistryValueKind::rvNotText, ""); }

TEST(ShellFolders, RootKeysInAlphabeticalOrderOfTheirNames) {
  const std::uint32_t expected[] = {0x80000000u, 0x80000005u, 0x80000001u,
                                    0x80000006u, 0x80000002u, 0x80000003u};
  for (int id = rkClassesRoot; id <= rkUsers; ++id) {
    EXPECT_EQ(SelectRootKey(static_cast<RootKeyId>(id)), expected[id]) << id;
  }
}

TEST(ShellFolders, NoKeyGivesTheFallbacks) {
  MemoryHost host;
  EXPECT_EQ(GetStartMenuDir(host), "C:\\WINDOWS\\Startmen");
  EXPECT_EQ(GetProgramsDir(host), "C:\\WINDOWS\\Startmen\\Programs");
  EXPECT_EQ(GetDesktopDir(host), "C:\\WINDOWS\\Desktop");
}

TEST(ShellFolders, ValuesLoseOneTrailingBackslash) {
  struct Case {
    RegistryValue value;
    std::string desktop;
  };
  const Case cases[] = {
      {Text("C:\\Users\\me\\Desktop\\"), "C:\\Users\\me\\Desktop"},
      {Text("C:\\Users\\me\\Desktop\\\\"), "C:\\Users\\me\\Desktop\\"},
      {Text("C:\\Users\\me\\Desktop"), "C:\\Users\\me\\Desktop"},
      {Text("\\"), ""},
      {Text(""), "C:\\WINDOWS\\Desktop"},
      {NotText(), "C:\\WINDOWS\\Desktop"},
      {RegistryValue(), "C:\\WINDOWS\\Desktop"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.SetRegistry(kCurrentUser, ShellFoldersKey, "Desktop", c.value);
    EXPECT_EQ(GetDesktopDir(host), c.desktop) << c.value.text;
  }
}

TEST(ShellFolders, ProgramsFallsBackOnTheStartMenu) {
  MemoryHost host;
  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Start Menu",
                   Text("C:\\Users\\me\\Start Menu\\"));
  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Programs", Text(""));
  EXPECT_EQ(GetProgramsDir(host), "C:\\Users\\me\\Start Menu\\Programs");

  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Start Menu", NotText());
  EXPECT_EQ(GetStartMenuDir(host), "C:\\WINDOWS\\Startmen");
  EXPECT_EQ(GetProgramsDir(host), "C:\\WINDOWS\\Startmen\\Programs");

  host.SetRegistry(kCurrentUser, ShellFoldersKey, "Programs", Text("\\"));
  EXPECT_EQ(GetProgramsDir(host), "");
}

TEST(ShellFolders, OtherRootsAndKeysAreNotConsulted) {
  MemoryHost host;
  host.SetRegistry(0x80000002u, ShellFoldersKey, "Desktop", Text("C:\\Machine"));
  host.SetRegistry(kCurrentUser, "\\SOFTWARE\\Other", "Desktop", Text("C:\\Other"));
  EXPECT_EQ(GetDesktopDir(host), "C:\\WINDOWS\\Desktop");
  EXPECT_EQ(ReadRegistryString(host, rkLocalMachine, ShellFoldersKey, "Desktop", "d"),
            "C:\\Machine");
}

}  // namespace
}  // namespace axsetup
