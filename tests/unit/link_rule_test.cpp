// What an entry of a held directory is, and what the purge does with each kind. The tags come
// from the double: Wine shows every directory link with tag 0 and no other tag at all.
#include "uninstall/link_rule.h"

#include <gtest/gtest.h>

#include "support/memory_host.h"
#include "uninstall/purge.h"

namespace axsetup {
namespace {

TEST(LinkRule, EachKindOfTag) {
  const std::uint32_t file = kAttrArchive | kAttrReparsePoint;
  const std::uint32_t dir = kAttrDirectory | kAttrReparsePoint;
  struct Case {
    const char* what;
    std::uint32_t attributes;
    std::uint32_t tag;
    const char* target;
    EntryKind kind;
  };
  const Case cases[] = {
      {"a plain file", kAttrArchive, 0, "", EntryKind::ekFile},
      {"a plain directory", kAttrDirectory, 0, "", EntryKind::ekDirectory},
      {"a file symbolic link", file, kTagSymlink, "", EntryKind::ekLink},
      {"a directory symbolic link", dir, kTagSymlink, "", EntryKind::ekLink},
      {"a junction", dir, kTagMountPoint, "\\??\\C:\\Users\\me", EntryKind::ekLink},
      {"a WSL link", file, 0xA000001D, "", EntryKind::ekLink},
      {"tag 0 (Wine's directory links, or unreadable)", dir, 0, "", EntryKind::ekLink},
      {"tag 0 on a file", file, 0, "", EntryKind::ekLink},
      {"an unknown tag", file, 0x80000FFF, "", EntryKind::ekLink},
      {"an unknown tag on a directory", dir, 0x80000FFF, "", EntryKind::ekLink},
      {"a compressed (WOF) file", file, kTagWof, "", EntryKind::ekFile},
      {"a deduplicated file", file, kTagDedup, "", EntryKind::ekFile},
      {"a cloud placeholder", file, kTagCloud, "", EntryKind::ekFile},
      {"a cloud placeholder of another provider", file, 0x9000701A, "", EntryKind::ekFile},
      {"an App Execution Alias", file, kTagAppExecLink, "", EntryKind::ekFile},
      {"a cloud folder", dir, 0x9000301A, "", EntryKind::ekForeignDirectory},
      {"a ProjFS folder", dir, kTagProjFs, "", EntryKind::ekForeignDirectory},
      {"a volume mount point", dir, kTagMountPoint,
       "\\??\\Volume{0d7f2e6a-0000-0000-0000-100000000000}\\", EntryKind::ekMountPoint},
      {"a mount point spelled in small letters", dir, kTagMountPoint, "\\??\\volume{1}\\",
       EntryKind::ekMountPoint},
      {"a mount-point tag without a readable target", dir, kTagMountPoint, "", EntryKind::ekLink},
      {"a mount-point tag on a file", file, kTagMountPoint, "\\??\\Volume{1}\\", EntryKind::ekLink},
  };
  for (const Case& c : cases) {
    DirEntry entry;
    entry.name = "x";
    entry.attributes = c.attributes;
    entry.reparseTag = c.tag;
    entry.reparseTarget = c.target;
    EXPECT_EQ(KindOfEntry(entry), c.kind) << c.what;
  }
}

// A file in use that only carries a reparse point goes aside and waits for the restart like any
// other; a link in use stays, deleted by its name when it can be and never queued.
TEST(LinkRule, APurgeQueuesAReparseFileButNeverALink) {
  struct Case {
    std::uint32_t tag;
    bool queued;
  };
  for (const Case& c :
       {Case{kTagWof, true}, Case{kTagCloud, true}, Case{0, false}, Case{kTagSymlink, false}}) {
    MemoryHost host;
    host.elevated = true;
    host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
    host.AddFile(host.modulePath);
    host.AddReparsePoint("C:\\App\\data.bin", c.tag);
    host.Find("C:\\App\\data.bin")->inUse = true;
    const PurgeResult result = PurgeDirectory(host, RunState{}, "C:\\App");
    EXPECT_EQ(result.queued, c.queued ? 1 : 0) << std::hex << c.tag;
    EXPECT_EQ(result.kept, c.queued ? 0 : 1) << std::hex << c.tag;
    // Held without delete sharing, so queued where it is, and the directory after it.
    const std::vector<std::string> queue = {"\\\\?\\C:\\App\\data.bin", "\\\\?\\C:\\App"};
    EXPECT_EQ(host.deletionsAtRestart, c.queued ? queue : std::vector<std::string>{})
        << std::hex << c.tag;
  }
}

// A mount point and a cloud folder keep the directory, and the log says why.
TEST(LinkRule, APurgeKeepsAMountPointAndAForeignFolderAndSaysWhy) {
  MemoryHost host;
  host.modulePath = "C:\\TEMP\\x1\\axsetup.exe";
  host.AddFile(host.modulePath);
  host.AddDir("C:\\Logs");
  host.AddReparsePoint("C:\\App\\data", kTagMountPoint, true, "\\??\\Volume{1234}\\");
  host.AddReparsePoint("C:\\App\\cloud", 0x9000101A, true);
  RunState state;
  state.LogFile = host.OpenFileToAppend("C:\\Logs\\p.log").id;
  const PurgeResult result = PurgeDirectory(host, state, "C:\\App");
  EXPECT_EQ(result.subdirectories, 2);
  EXPECT_TRUE(host.Exists("C:\\App\\data") && host.Exists("C:\\App\\cloud"));
  const std::string& log = host.Find("C:\\Logs\\p.log")->content;
  EXPECT_NE(log.find("kept C:\\App\\data: a volume's mount point"), std::string::npos) << log;
  EXPECT_NE(log.find("kept C:\\App\\cloud: its contents live elsewhere"), std::string::npos) << log;
}

}  // namespace
}  // namespace axsetup
