// One set of expectations for both hosts, so that the in-memory host stays faithful.
#include "host_contract.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/memory_host.h"
#include "host/wtf8.h"

namespace axsetup {
namespace {

constexpr std::uint32_t kCurrentUser = 0x80000001u;
constexpr std::uint32_t kShownAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrReparsePoint;

struct MemoryFixture : HostFixture {
  MemoryHost memory;
  MemoryFixture() {
    memory.AddDir(Root());
    memory.modulePath = "C:\\run\\unit_tests.exe";  // running, as the test binary under Wine
    memory.AddFile(memory.modulePath, "program");
  }
  Host& host() override { return memory; }
  std::string Root() override { return "C:\\scratch"; }
  void MakeFile(const std::string& path, const std::string& content,
                std::uint32_t attributes) override {
    memory.AddFile(path, content, attributes);
  }
  void MakeDir(const std::string& path) override { memory.AddDir(path); }
  void HoldOpen(const std::string& path) override { memory.Find(path)->inUse = true; }
  std::string MakeSleeper(const std::string& path, unsigned ms) override {
    memory.AddFile(path, "program");
    memory.runTimes[path] = ms;
    return "\"" + path + "\" --sleep " + std::to_string(ms);
  }
  void Pause(unsigned ms) override { memory.Elapse(ms); }
  std::string RegistryKeyPath() override { return "Software\\axsetup-contract"; }
  void MakeRegistryValue(const std::string& name, std::uint32_t type,
                         const std::string& bytes) override {
    memory.SetRegistryData(kCurrentUser, RegistryKeyPath(), name, type, bytes);
  }
  Link DirLink() override {
    const Link link{Root() + "\\link", Root() + "\\target"};
    memory.AddDir(link.target);
    memory.AddLink(link.path, link.target);
    return link;
  }
  bool TakesUnpairedSurrogates() override { return true; }
};

class HostContract : public ::testing::TestWithParam<HostFixtureFactory> {
 protected:
  void SetUp() override {
    fixture = GetParam()();
    root = fixture->Root();
  }
  Host& host() { return fixture->host(); }
  std::map<std::string, std::uint32_t> List(const std::string& dir) {
    std::map<std::string, std::uint32_t> entries;
    host().ListDirectory(dir + "\\*.*", [&](const DirEntry& e) {
      entries[e.name] = e.attributes & kShownAttributes;
    });
    return entries;
  }
  std::unique_ptr<HostFixture> fixture;
  std::string root;
};

TEST_P(HostContract, ListingReturnsEveryEntryWithItsAttributes) {
  fixture->MakeFile(root + "\\plain.txt", "x", kAttrArchive);
  fixture->MakeFile(root + "\\ro.txt", "x", kAttrReadOnly);
  fixture->MakeFile(root + "\\hs.txt", "x", kAttrHidden | kAttrSystem);
  fixture->MakeDir(root + "\\sub");
  const std::map<std::string, std::uint32_t> expected = {{".", kAttrDirectory},
                                                         {"..", kAttrDirectory},
                                                         {"plain.txt", 0},
                                                         {"ro.txt", kAttrReadOnly},
                                                         {"hs.txt", kAttrHidden | kAttrSystem},
                                                         {"sub", kAttrDirectory}};
  EXPECT_EQ(List(root), expected);
  EXPECT_TRUE(List(root + "\\missing").empty());
}

TEST_P(HostContract, DeletionFailsOnReadOnlyHeldMissingAndDirectories) {
  fixture->MakeFile(root + "\\ro.txt", "x", kAttrReadOnly);
  fixture->MakeFile(root + "\\held.txt", "x", kAttrArchive);
  fixture->MakeDir(root + "\\sub");
  fixture->HoldOpen(root + "\\held.txt");
  EXPECT_FALSE(host().DeleteFile(root + "\\ro.txt"));
  host().SetFileAttributes(root + "\\ro.txt", kAttrArchive);
  EXPECT_TRUE(host().DeleteFile(root + "\\ro.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\held.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\missing.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\sub"));
  EXPECT_TRUE(host().FileExists(root + "\\held.txt"));
}

TEST_P(HostContract, DirectoriesAreCreatedOnceAndRemovedOnlyWhenEmptyAndNotCurrent) {
  const std::string dir = root + "\\d";
  EXPECT_TRUE(host().CreateDirectory(dir));
  EXPECT_FALSE(host().CreateDirectory(dir));
  EXPECT_FALSE(host().CreateDirectory(root + "\\missing\\d"));
  fixture->MakeFile(dir + "\\f.txt", "x", kAttrArchive);
  EXPECT_FALSE(host().RemoveDirectory(dir));
  EXPECT_TRUE(host().DeleteFile(dir + "\\f.txt"));
  EXPECT_TRUE(host().SetCurrentDirectory(dir));
  EXPECT_FALSE(host().RemoveDirectory(dir));
  EXPECT_TRUE(host().SetCurrentDirectory(root));
  EXPECT_TRUE(host().RemoveDirectory(dir));
  EXPECT_FALSE(host().RemoveDirectory(dir));
}

TEST_P(HostContract, FilesExistOnlyAsFiles) {
  fixture->MakeFile(root + "\\f.txt", "x", kAttrHidden);
  fixture->MakeDir(root + "\\sub");
  EXPECT_TRUE(host().FileExists(root + "\\f.txt"));
  EXPECT_TRUE(host().FileExists(root + "\\F.TXT"));
  EXPECT_FALSE(host().FileExists(root + "\\sub"));
  EXPECT_FALSE(host().FileExists(root + "\\*.txt"));
  EXPECT_FALSE(host().FileExists(root + "\\missing.txt"));
}

TEST_P(HostContract, CopyOverwritesUnlessAskedNotTo) {
  fixture->MakeFile(root + "\\a.txt", "a", kAttrArchive);
  fixture->MakeFile(root + "\\b.txt", "b", kAttrArchive);
  EXPECT_FALSE(host().CopyFile(root + "\\a.txt", root + "\\b.txt", true));
  EXPECT_TRUE(host().CopyFile(root + "\\a.txt", root + "\\b.txt", false));
  EXPECT_TRUE(host().CopyFile(root + "\\a.txt", root + "\\c.txt", true));
  EXPECT_FALSE(host().CopyFile(root + "\\missing.txt", root + "\\d.txt", false));
  EXPECT_FALSE(host().FileExists(root + "\\d.txt"));
}

TEST_P(HostContract, RelativePathsResolveAgainstTheCurrentDirectory) {
  fixture->MakeDir(root + "\\sub");
  ASSERT_TRUE(host().SetCurrentDirectory(root + "\\sub"));
  EXPECT_EQ(host().GetFullPath("x\\y"), root + "\\sub\\x\\y");
  EXPECT_EQ(host().GetFullPath("..\\z"), root + "\\z");
  EXPECT_EQ(host().GetFullPath(root + "\\a\\.\\b\\..\\c"), root + "\\a\\c");
  EXPECT_EQ(host().GetFullPath("C:\\"), "C:\\");
  host().SetCurrentDirectory(root);
}

TEST_P(HostContract, ProfileStringsComeFromTheFilesText) {
  const std::string ini = root + "\\s.ini";
  fixture->MakeFile(ini,
                    "[RegActiveX]\r\nAX1=bin\\a.ocx\r\n ax2 = b c \r\nAX3=\r\n\r\n"
                    "[UnInstall]\r\nDeskTop=\"App\"\r\n",
                    kAttrArchive);
  EXPECT_EQ(host().GetProfileString(ini, "RegActiveX", "AX1"), "bin\\a.ocx");
  EXPECT_EQ(host().GetProfileString(ini, "regactivex", "AX2"), "b c");
  EXPECT_EQ(host().GetProfileString(ini, "RegActiveX", "AX3"), "");
  EXPECT_EQ(host().GetProfileString(ini, "RegActiveX", "AX4"), "");
  EXPECT_EQ(host().GetProfileString(ini, "UnInstall", "DeskTop"), "App");
  EXPECT_EQ(host().GetProfileString(ini, "UnInstall", "AX1"), "");
  EXPECT_EQ(host().GetProfileString(root + "\\missing.ini", "RegActiveX", "AX1"), "");
  fixture->MakeFile(root + "\\long.ini", "[S]\r\nK=" + std::string(3000, 'v') + "\r\n", 0);
  EXPECT_EQ(host().GetProfileString(root + "\\long.ini", "S", "K"), std::string(2047, 'v'));
}

std::unique_ptr<HostFixture> MakeMemory() { return std::make_unique<MemoryFixture>(); }

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, ::testing::Values(&MakeMemory, &MakeWin32HostFixture),
                         [](const auto& info) { return info.index == 0 ? "Memory" : "Win32"; });
#else
INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, ::testing::Values(&MakeMemory),
                         [](const auto&) { return "Memory"; });
#endif

}  // namespace

std::unique_ptr<HostFixture> MakeMemoryHostFixture() { return MakeMemory(); }

}  // namespace axsetup
