// Shell folder lookup and its fallbacks.
#include "locations/shell_folders.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_host.h"

namespace axsetup {
namespace {

// Fills a simulated registry with shell folder values and checks which directory the lookup
// functions return, or which fallback under the Windows directory they settle for. Most of the
// cases are rows of one table: each names the values to store, the function to call and the folder
// expected, and runs on a fresh host. The small builders below make the values for the rows. The
// remaining tests cover the root key mapping, the full list without any values, and the plain
// string read, whose rules on defaults differ from those for folders.
constexpr std::uint32_t kCurrentUser = 0x80000001u;
constexpr std::uint32_t kLocalMachine = 0x80000002u;

RegistryValue Value(RegistryValueKind kind, const std::string& text) {
  RegistryValue value;
  value.kind = kind;
  value.text = text;
  return value;
}
RegistryValue Text(const std::string& text) { return Value(RegistryValueKind::rvText, text); }
// The flag matters only for text with %NAME% references: the same text built without it has to
// stay unexpanded.
RegistryValue Expand(const std::string& text) {
  RegistryValue value = Text(text);
  value.expandable = true;
  return value;
}
RegistryValue NotText() { return Value(RegistryValueKind::rvNotText, ""); }

TEST(ShellFolders, RootKeysInAlphabeticalOrderOfTheirNames) {
  // Indexed by the enum value itself, so the ids must run from 0 without gaps and each needs an
  // entry here. The order follows the key names, not the handles: current user is id 2 but handle
  // 0x80000001, while local machine is id 4 with handle 0x80000002.
  const std::uint32_t expected[] = {0x80000000u, 0x80000005u, 0x80000001u,
                                    0x80000006u, 0x80000002u, 0x80000003u};
  for (int id = rkClassesRoot; id <= rkUsers; ++id) {
    EXPECT_EQ(SelectRootKey(static_cast<RootKeyId>(id)), expected[id]) << id;
  }
}

TEST(ShellFolders, NoKeyGivesTheFallbacks) {
  MemoryHost host;
  // The last three entries repeat the first three, because the user's folders and those of all
  // users share the same fallbacks.
  EXPECT_EQ(GetShellFolders(host),
            (std::vector<std::string>{"C:\\WINDOWS\\Startmen", "C:\\WINDOWS\\Startmen\\Programs",
                                      "C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\Startmen",
                                      "C:\\WINDOWS\\Startmen\\Programs", "C:\\WINDOWS\\Desktop"}));
  // Without a Windows directory there is no fallback either: nothing there.
  host.windowsDir = "";
  // The result is an empty list, not six empty strings, so a caller never receives an empty path
  // as a folder.
  EXPECT_EQ(GetShellFolders(host), std::vector<std::string>());
}

// Each row stores values and reads one folder. The environment is the current user's.
TEST(ShellFolders, FoldersAsTheShellMeansThem) {
  struct Stored {
    std::uint32_t root;
    std::uint32_t view;
    const char* name;
    RegistryValue value;
  };
  // The function pointer lets one loop drive the different getters. A row with nothing stored
  // tests the fallback alone.
  struct Row {
    const char* what;
    std::vector<Stored> stored;
    std::string (*get)(Host&);
    std::string folder;
  };
  constexpr std::uint32_t kOwn = kRegistryDefaultView;
  constexpr std::uint32_t k64 = kRegistry64BitView;
  // A value counts only if it is an absolute path below a drive root once expanded, and one
  // trailing backslash is dropped. With %NOT_SET%\Desktop in the 64-bit view, the lookup goes on
  // to the other view and finds C:\Users\Public\Desktop there. Programs has one more step before
  // the Windows fallback: if its own value is missing or relative, it is built from the Start menu
  // value, as in C:\ProgramData\Start Menu plus Programs.
  const Row rows[] = {
      {"user",
       {{kCurrentUser, kOwn, "Programs", Text("C:\\Users\\me\\Programs\\")}},
       GetProgramsDir,
       "C:\\Users\\me\\Programs"},
      {"user, two backslashes keep one",
       {{kCurrentUser, kOwn, "Desktop", Text("C:\\Users\\me\\Desktop\\\\")}},
       GetDesktopDir,
       "C:\\Users\\me\\Desktop\\"},
      {"user, expandable",
       {{kCurrentUser, kOwn, "Programs", Expand("%USERPROFILE%\\Start Menu\\Programs")}},
       GetProgramsDir,
       "C:\\Users\\me\\Start Menu\\Programs"},
      {"user, expandable, names in any case",
       {{kCurrentUser, kOwn, "Desktop", Expand("%UserProfile%\\Desktop\\")}},
       GetDesktopDir,
       "C:\\Users\\me\\Desktop"},
      {"user, a reference in plain text is not expanded",
       {{kCurrentUser, kOwn, "Desktop", Text("%USERPROFILE%\\Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, relative after expansion",
       {{kCurrentUser, kOwn, "Desktop", Expand("%NOT_SET%\\Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, relative",
       {{kCurrentUser, kOwn, "Desktop", Text("Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, a backslash alone",
       {{kCurrentUser, kOwn, "Programs", Text("\\")}},
       GetProgramsDir,
       "C:\\WINDOWS\\Startmen\\Programs"},
      {"user, rooted without a drive",
       {{kCurrentUser, kOwn, "Desktop", Text("\\Users\\me\\Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, drive-relative",
       {{kCurrentUser, kOwn, "Desktop", Text("C:Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, a drive root",
       {{kCurrentUser, kOwn, "Desktop", Text("C:\\")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, empty",
       {{kCurrentUser, kOwn, "Desktop", Text("")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, not text",
       {{kCurrentUser, kOwn, "Desktop", NotText()}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"user, missing", {}, GetDesktopDir, "C:\\WINDOWS\\Desktop"},
      {"user, Programs under the Start menu",
       {{kCurrentUser, kOwn, "Start Menu", Expand("%USERPROFILE%\\Start Menu")},
        {kCurrentUser, kOwn, "Programs", Text("Programs")}},
       GetProgramsDir,
       "C:\\Users\\me\\Start Menu\\Programs"},
      {"user, all users' values are not the user's",
       {{kLocalMachine, kOwn, "Desktop", Text("C:\\Machine")},
        {kLocalMachine, kOwn, "Common Desktop", Text("C:\\Users\\Public\\Desktop")}},
       GetDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"all users",
       {{kLocalMachine, kOwn, "Common Programs", Text("C:\\ProgramData\\Start Menu\\Programs")}},
       GetCommonProgramsDir,
       "C:\\ProgramData\\Start Menu\\Programs"},
      {"all users, expandable",
       {{kLocalMachine, kOwn, "Common Desktop", Expand("%PUBLIC%\\Desktop")}},
       GetCommonDesktopDir,
       "C:\\Users\\Public\\Desktop"},
      {"all users, the 64-bit view first",
       {{kLocalMachine, k64, "Common Desktop", Text("C:\\Users\\Public\\Desktop")},
        {kLocalMachine, kOwn, "Common Desktop", Text("C:\\Old\\Desktop")}},
       GetCommonDesktopDir,
       "C:\\Users\\Public\\Desktop"},
      {"all users, relative in the 64-bit view",
       {{kLocalMachine, k64, "Common Desktop", Expand("%NOT_SET%\\Desktop")},
        {kLocalMachine, kOwn, "Common Desktop", Text("C:\\Users\\Public\\Desktop")}},
       GetCommonDesktopDir,
       "C:\\Users\\Public\\Desktop"},
      {"all users, Programs under the Start menu",
       {{kLocalMachine, k64, "Common Start Menu", Expand("%ProgramData%\\Start Menu\\")}},
       GetCommonProgramsDir,
       "C:\\ProgramData\\Start Menu\\Programs"},
      {"all users, relative",
       {{kLocalMachine, kOwn, "Common Programs", Text("Programs")}},
       GetCommonProgramsDir,
       "C:\\WINDOWS\\Startmen\\Programs"},
      {"all users, the user's values are not all users'",
       {{kCurrentUser, kOwn, "Desktop", Text("C:\\Users\\me\\Desktop")},
        {kCurrentUser, kOwn, "Common Desktop", Text("C:\\Users\\me\\Common")}},
       GetCommonDesktopDir,
       "C:\\WINDOWS\\Desktop"},
      {"all users, missing", {}, GetCommonStartMenuDir, "C:\\WINDOWS\\Startmen"},
  };
  for (const Row& row : rows) {
    MemoryHost host;
    // The names are stored in lower case while the rows write %USERPROFILE%, %UserProfile% and
    // %ProgramData%, so these rows also depend on names matching in any case.
    host.environment = {{"userprofile", "C:\\Users\\me"},
                        {"public", "C:\\Users\\Public"},
                        {"programdata", "C:\\ProgramData"}};
    for (const Stored& s : row.stored) {
      // A value that is not text cannot go through the text call below. This call takes no view,
      // so the row's view is ignored here; the one row that comes this way asks for the default
      // view.
      if (s.value.kind != RegistryValueKind::rvText) {
        host.SetRegistry(s.root, ShellFoldersKey, s.name, s.value);
        continue;
      }
      host.SetRegistryText(s.root, s.view, ShellFoldersKey, s.name, s.value.text);
      if (s.value.expandable) {
        // The text call takes no value type, so the stored entry is changed afterwards. Its key
        // must be built from the same root, view, path and name as in that call, or the type would
        // land on another entry and the reference would stay unexpanded.
        host.registry[MemoryHost::RegistryKey(s.root, s.view, ShellFoldersKey, s.name)].type =
            kRegExpandSz;
      }
    }
    EXPECT_EQ(row.get(host), row.folder) << row.what;
  }
}

// Unlike the folder getters, this read does not judge whether the text is a usable path. It
// expands, drops one trailing backslash and returns what is left.
TEST(ShellFolders, ReadRegistryStringKeepsWhatTheValueSays) {
  MemoryHost host;
  host.environment = {{"userprofile", "C:\\Users\\me"}};
  host.SetRegistry(kCurrentUser, "\\SOFTWARE\\Other", "Plain", Text("\\"));
  host.SetRegistry(kCurrentUser, "\\SOFTWARE\\Other", "Expanded", Expand("%USERPROFILE%\\"));
  // A lone backslash loses its only character and comes back empty, not as the default "d", since
  // the value exists. The same text stored for Programs in the table above leads to the fallback
  // folder.
  EXPECT_EQ(ReadRegistryString(host, rkCurrentUser, "\\SOFTWARE\\Other", "Plain", "d"), "");
  EXPECT_EQ(ReadRegistryString(host, rkCurrentUser, "\\SOFTWARE\\Other", "Expanded", "d"),
            "C:\\Users\\me");
  // Only here, where no value of that name is stored, does the default come back.
  EXPECT_EQ(ReadRegistryString(host, rkCurrentUser, "\\SOFTWARE\\Other", "Missing", "d"), "d");
}

}  // namespace
}  // namespace axsetup
