// One set of expectations for both hosts, so that the in-memory host stays faithful.
#include "host_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/held_directory.h"
#include "host/wtf8.h"
#include "locations/locations.h"
#include "support/memory_host.h"
#include "uninstall/path_spelling.h"
#include "uninstall/redirection.h"

namespace axsetup {
namespace {

// Runs one set of parameterised tests against each host that a fixture factory supplies, and holds
// the fixture that prepares the in-memory one. SetUp builds a new fixture for every test and takes
// its scratch directory from it. A test then makes its preconditions through the fixture, acts
// through host(), and compares what List, ListOpen or the fixture's own reads give back. The
// memory fixture writes straight into the MemoryHost under test, so what it plants is what the
// host sees. Where hosts differ, a test asks the fixture what it can do and adapts or leaves out
// the case. The suite is instantiated at the end with the memory host, and with the Win32 host too
// when _WIN32 is defined.
constexpr std::uint32_t kCurrentUser = 0x80000001u;
// The mask applied before attributes are compared. The archive bit is left out on purpose of the
// comparison: a file made with kAttrArchive and one made with 0 both show as 0, so expected maps
// need not say which files carry it.
constexpr std::uint32_t kShownAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrReparsePoint;

// A text in UTF-16LE, without a terminating zero.
std::string Utf16Le(const std::string& text) {
  // The last unit is the terminating zero, which goes, as the registry cases add their own zeros
  // or leave them out. pop_back needs at least one unit, so an empty text relies on that zero as
  // well.
  std::vector<char16_t> units = ToUtf16<char16_t>(text);
  units.pop_back();
  std::string bytes;
  for (const char16_t unit : units) {
    // Low byte first: the unit 0x4E2D (中) becomes the bytes 2D 4E. Writing the bytes one by one
    // keeps the result independent of the byte order of the machine that runs the test.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Prepares the in-memory host by setting its tables directly (files, run times, short names, named
// objects) where the tested interface offers no way to do so. The host is a member, so its state
// ends with the fixture and there is nothing to take back at the end.
struct MemoryFixture : HostFixture {
  MemoryHost memory;
  // Root() is virtual, but called from this constructor it reaches the override of this class. A
  // class derived from this one that overrode Root() would not be asked here, and its directory
  // would not be made.
  MemoryFixture() {
    memory.AddDir(Root());
    memory.modulePath = "C:\\run\\unit_tests.exe";  // running, as the test binary under Wine
    // The content must not be empty: FilesReadWholeTheRunningProgramsToo reads the running
    // program's bytes, expects some, and compares them with those of a copy.
    memory.AddFile(memory.modulePath, "program");
    memory.elevated = true;  // as every process in a Wine prefix
  }
  Host& host() override { return memory; }
  std::string Root() override { return "C:\\scratch"; }
  void MakeFile(const std::string& path, const std::string& content,
                std::uint32_t attributes) override {
    memory.AddFile(path, content, attributes);
  }
  void MakeDir(const std::string& path) override { memory.AddDir(path); }
  // The file must have been made before: the entry that Find returns is used without a check, and
  // ReadFile below shows that Find can return null.
  void HoldOpen(const std::string& path) override { memory.Find(path)->inUse = true; }
  // Starts nothing itself: it adds a small file and records the run time under its path. For
  // C:\scratch\s.exe and 2000 the line is "C:\scratch\s.exe" --sleep 2000, with the path in quotes
  // so that blanks in it do not split it. Tests append further quoted files to this line, which
  // the started program is to hold.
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
  // The target is left empty because the tests list it through the link and expect just what they
  // put there. Link and target both lie in the scratch directory here, so a test that lists the
  // scratch directory after this call sees both.
  Link DirLink() override {
    const Link link{Root() + "\\link", Root() + "\\target"};
    memory.AddDir(link.target);
    memory.AddLink(link.path, link.target);
    return link;
  }
  // The hard link is modelled as a file of its own whose count of names is set to 2; no second
  // path leads to it. That is enough for the tests, which look at the link count of the open file
  // and at its content, and do not write to one name to read from another.
  FileLinks MakeFileLinks() override {
    const FileLinks links{Root() + "\\file link", Root() + "\\file target", Root() + "\\hard link"};
    memory.AddFile(links.target, "target\n");
    memory.AddFileLink(links.link, links.target);
    memory.AddFile(links.hardLink, "target\n");
    memory.Find(links.hardLink)->names = 2;
    return links;
  }
  // As with HoldOpen, the file has to exist before this call.
  void KeepAppendTurn(const std::string& path) override {
    memory.Find(path)->turnKeptByOther = true;
  }
  HostResult Rename(const std::string& from, const std::string& to) override {
    return memory.Rename(from, to);
  }
  bool KeepsBlanksInFinalPaths() override { return true; }
  bool TakesUnpairedSurrogates() override { return true; }
  bool RunsElevated() override { return true; }
  // The whole queue is returned: each fixture has a MemoryHost of its own, so no requests from
  // before the test can be in it.
  std::vector<std::string> QueuedAtRestart() override { return memory.deletionsAtRestart; }
  void MakeRegistryText(std::uint32_t root, std::uint32_t view, const std::string& subKey,
                        const std::string& name, const std::string& text) override {
    // The key is put below the test's own: the subKey Entry\Sub becomes
    // Software\axsetup-contract\Entry\Sub.
    memory.SetRegistryText(root, view, RegistryKeyPath() + "\\" + subKey, name, text);
  }
  // Every long name in the scratch directory gets the first short name Windows would give it.
  std::string ShortSpelling(const std::string& path) override {
    // Builds the short path one component at a time and records for each step what long path it
    // stands for. The path must begin with Root(), which is cut off by its length without a
    // comparison. For Long Directory Name\a rather long file name.txt the result is
    // C:\scratch\LONGDI~1\ARATHE~1. The root itself comes back unchanged, as the loop then does
    // not run.
    std::string shortPath = Root();
    std::string rest = path.substr(Root().size());
    // start begins at 1 to step over the backslash that follows the root.
    for (std::size_t start = 1; start <= rest.size();) {
      // For the last component find returns npos, which min turns into the end of the text.
      std::size_t end = std::min(rest.find('\\', start), rest.size());
      const std::string name = rest.substr(start, end - start);
      std::string letters;
      for (char c : name) {
        // Blanks and dots are passed over and do not count towards the six letters: "Long
        // Directory Name" gives LONGDI, and "a rather long file name.txt" gives ARATHE.
        if (c != ' ' && c != '.' && letters.size() < 6)
          letters += static_cast<char>(std::toupper(c));
      }
      // Twelve characters are what an 8.3 name can take: eight, a dot and three. A name up to that
      // length stays as it is, whatever characters it holds.
      const std::string shortName = name.size() > 12 ? letters + "~1" : name;
      // The value has to be the full long path, so the parent's long form is looked up first. The
      // root has no entry and stands for itself. For the second component the parent
      // C:\scratch\LONGDI~1 is already recorded as C:\scratch\Long Directory Name, so the file's
      // name is joined to that. This works because parents are recorded before their children.
      memory.shortNames[shortPath + "\\" + shortName] =
          (memory.shortNames.count(shortPath) ? memory.shortNames[shortPath] : shortPath) + "\\" +
          name;
      shortPath += "\\" + shortName;
      // After the last component end is the size of the text, so start becomes one more than that
      // and the loop ends.
      start = end + 1;
    }
    return shortPath;
  }
  std::string ReadFile(const std::string& path) override {
    const MemoryHost::Node* node = memory.Find(path);
    // A missing file and an empty one give the same answer, as the interface says; a test that
    // must tell them apart has to ask FileExists.
    return node ? node->content : std::string();
  }
  void SetVariable(const std::string& name, const std::string& value) override {
    // The table is keyed by lower-case names, so that a variable is found however a reference
    // spells it; the expansion test refers to one in both capitals and small letters. The cast to
    // unsigned char is needed because tolower is undefined for negative values other than EOF.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    memory.environment[lower] = value;
  }

  // Returns true, so the part of the access list test that needs a folder open to others runs on
  // this host. The path is recorded as it was given.
  bool MakeDirOpenToOthers(const std::string& path) override {
    memory.AddDir(path);
    memory.openToOthers.push_back(path);
    return true;
  }
  void KeepExclusion(const std::string& name) override {
    // Differs from AbandonExclusion in the last two numbers: with 2 and 1 the exclusion test sees
    // TakeExclusion refused with kErrorHeldElsewhere, with 0 and 0 it sees it granted. The running
    // user's SID comes first because the test expects the same owner here as on an exclusion that
    // the host made itself.
    memory.namedObjects[name] = MemoryHost::NamedObject{memory.userSid, 0, 1, 2, 1};
  }
  void AbandonExclusion(const std::string& name) override {
    memory.namedObjects[name] = MemoryHost::NamedObject{memory.userSid, 0, 1, 0, 0};
  }
  void MakeOtherObject(const std::string& name) override {
    // The 6 is the error that the exclusion test expects from opening this name. The two calls
    // above give 0 in that place, and their names open.
    memory.namedObjects[name] = MemoryHost::NamedObject{"", 6, 1, 0, 0};
  }
};

// The parameter is a factory and not a fixture, so that each test builds its own in SetUp and no
// file, registry value or held object passes from one test to the next. GoogleTest makes a new
// object of this class for each test and each parameter.
class HostContract : public ::testing::TestWithParam<HostFixtureFactory> {
 protected:
  void SetUp() override {
    fixture = GetParam()();
    root = fixture->Root();
  }
  Host& host() { return fixture->host(); }
  // Collects a listing by name, so an entry reported twice shows once;
  // EntriesMayBeDeletedWhileTheyAreListed counts the visits instead. A listing that reports
  // nothing gives an empty map, while an existing empty directory still gives "." and "..", which
  // is how tests tell the two apart.
  std::map<std::string, std::uint32_t> List(const std::string& dir) {
    std::map<std::string, std::uint32_t> entries;
    // The pattern *.* takes names without a dot too, by the old rule of Windows: the directory
    // "sub" is expected in such a listing.
    host().ListDirectory(dir + "\\*.*", [&](const DirEntry& e) {
      entries[e.name] = e.attributes & kShownAttributes;
    });
    return entries;
  }
  // Retries an attempt every stepMs until it succeeds, up to tries times.
  bool Eventually(int tries, unsigned stepMs, const std::function<bool()>& attempt) {
    // A failed attempt is followed by a pause, so the limit is tries times stepMs: 6000 tries of
    // 10 ms are up to a minute, 1200 of 100 ms up to two. The attempt may change things, as the
    // polls that delete a file do; it is not called again once it has succeeded.
    for (int i = 0; i < tries; ++i) {
      if (attempt()) return true;
      fixture->Pause(stepMs);
    }
    return false;
  }
  // Owns the host. A test's local variables, such as a HeldDirectory that refers to the host, end
  // before this member does, so they still find it there.
  std::unique_ptr<HostFixture> fixture;
  std::string root;
};

// A listing's expected entries: these and "." and "..".
std::map<std::string, std::uint32_t> WithDots(std::map<std::string, std::uint32_t> entries) {
  // The map is taken by value, so the caller's own, without the dots, stays usable.
  entries["."] = entries[".."] = kAttrDirectory;
  return entries;
}

// A held directory's entries with their attributes.
std::map<std::string, std::uint32_t> ListOpen(Host& host, DirId dir) {
  // Tests compare this result without WithDots: a held directory's listing is expected to leave
  // out "." and "..", so an emptied directory gives an empty map here, unlike in List.
  std::map<std::string, std::uint32_t> entries;
  host.ListOpenDirectory(
      dir, [&](const DirEntry& e) { entries[e.name] = e.attributes & kShownAttributes; });
  return entries;
}

// One file for each kind of attribute and one directory. plain.txt is made with the archive bit
// and expected as 0, because List masks that bit.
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
  // A missing directory reports not even the dots.
  EXPECT_TRUE(List(root + "\\missing").empty());
}

// Deletion by path refuses a read-only file until the attribute is gone; DeleteEntry, tested
// further down, takes one as it is. The sharing hold, a missing name and a directory are refusals
// that no change of attributes lifts.
TEST_P(HostContract, DeletionFailsOnReadOnlyHeldMissingAndDirectories) {
  fixture->MakeFile(root + "\\ro.txt", "x", kAttrReadOnly);
  fixture->MakeFile(root + "\\held.txt", "x", kAttrArchive);
  fixture->MakeDir(root + "\\sub");
  fixture->HoldOpen(root + "\\held.txt");
  EXPECT_FALSE(host().DeleteFile(root + "\\ro.txt"));
  // Replaces the whole set of attributes, which clears read-only; the same call that has just
  // failed then succeeds.
  host().SetFileAttributes(root + "\\ro.txt", kAttrArchive);
  EXPECT_TRUE(host().DeleteFile(root + "\\ro.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\held.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\missing.txt"));
  EXPECT_FALSE(host().DeleteFile(root + "\\sub"));
  EXPECT_TRUE(host().FileExists(root + "\\held.txt"));
}

TEST_P(HostContract, HiddenFilesGoAsTheyAreAHeldOneTakesNewAttributesButStays) {
  fixture->MakeFile(root + "\\hs.txt", "x", kAttrHidden | kAttrSystem);
  EXPECT_TRUE(host().DeleteFile(root + "\\hs.txt"));
  EXPECT_FALSE(host().FileExists(root + "\\hs.txt"));

  const std::string held = root + "\\held.txt";
  fixture->MakeFile(held, "x", kAttrReadOnly);
  fixture->HoldOpen(held);
  // Setting hidden replaces read-only and does not add to it. The refusal that follows can
  // therefore come from the open handle alone, not from the attribute.
  host().SetFileAttributes(held, kAttrHidden);
  EXPECT_EQ(host().GetAttributes(held) & kShownAttributes, kAttrHidden);
  EXPECT_FALSE(host().DeleteFile(held));
  EXPECT_TRUE(host().FileExists(held));
}

// Code that empties a directory deletes from inside the listing's callback, so a host must neither
// skip nor repeat an entry when the directory changes under the listing.
TEST_P(HostContract, EntriesMayBeDeletedWhileTheyAreListed) {
  for (int i = 0; i < 50; ++i) fixture->MakeFile(root + "\\f" + std::to_string(i), "x", 0);
  std::map<std::string, int> visits;
  host().ListDirectory(root + "\\*.*", [&](const DirEntry& e) {
    ++visits[e.name];
    // This also keeps "." and ".." from deletion, as both are listed as directories.
    if (!(e.attributes & kAttrDirectory)) {
      EXPECT_TRUE(host().DeleteFile(root + "\\" + e.name)) << e.name;
    }
  });
  // Fifty files and the two dots. The loop after it checks that each was visited once, which the
  // number of names alone would not show.
  EXPECT_EQ(visits.size(), 52u);
  for (const auto& [name, count] : visits) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(List(root), WithDots({}));
}

TEST_P(HostContract, DirectoriesAreCreatedOnceAndRemovedOnlyWhenEmptyAndNotCurrent) {
  const std::string dir = root + "\\d";
  EXPECT_TRUE(host().CreateDirectory(dir, DirectoryAccess::daInherited));
  // Creating an existing directory fails, so a success tells the caller that it made the directory
  // itself. The next line shows that missing parents are not made on the way.
  EXPECT_FALSE(host().CreateDirectory(dir, DirectoryAccess::daInherited));
  EXPECT_FALSE(host().CreateDirectory(root + "\\missing\\d", DirectoryAccess::daInherited));
  fixture->MakeFile(dir + "\\f.txt", "x", kAttrArchive);
  EXPECT_FALSE(host().RemoveDirectory(dir));
  EXPECT_TRUE(host().DeleteFile(dir + "\\f.txt"));
  // The process's current directory cannot be removed even when it is empty. The test has to step
  // back to the root before the same call can succeed, and code that removes the directory it runs
  // in has to do so as well.
  EXPECT_TRUE(host().SetCurrentDirectory(dir));
  EXPECT_FALSE(host().RemoveDirectory(dir));
  EXPECT_TRUE(host().SetCurrentDirectory(root));
  EXPECT_TRUE(host().RemoveDirectory(dir));
  EXPECT_FALSE(host().RemoveDirectory(dir));
}

// A hidden file counts, and case does not matter. A directory is no file, and a pattern is not
// expanded: *.txt is refused although f.txt would match it.
TEST_P(HostContract, FilesExistOnlyAsFiles) {
  fixture->MakeFile(root + "\\f.txt", "x", kAttrHidden);
  fixture->MakeDir(root + "\\sub");
  EXPECT_TRUE(host().FileExists(root + "\\f.txt"));
  EXPECT_TRUE(host().FileExists(root + "\\F.TXT"));
  EXPECT_FALSE(host().FileExists(root + "\\sub"));
  EXPECT_FALSE(host().FileExists(root + "\\*.txt"));
  EXPECT_FALSE(host().FileExists(root + "\\missing.txt"));
}

// The last argument set to true means that an existing target makes the copy fail; with false the
// target is replaced. A failed copy from a missing source must leave no empty target behind.
TEST_P(HostContract, CopyOverwritesUnlessAskedNotTo) {
  fixture->MakeFile(root + "\\a.txt", "a", kAttrArchive);
  fixture->MakeFile(root + "\\b.txt", "b", kAttrArchive);
  EXPECT_FALSE(host().CopyFile(root + "\\a.txt", root + "\\b.txt", true));
  EXPECT_TRUE(host().CopyFile(root + "\\a.txt", root + "\\b.txt", false));
  EXPECT_TRUE(host().CopyFile(root + "\\a.txt", root + "\\c.txt", true));
  EXPECT_FALSE(host().CopyFile(root + "\\missing.txt", root + "\\d.txt", false));
  EXPECT_FALSE(host().FileExists(root + "\\d.txt"));
  // The copy keeps the source's attributes; a held target stays as it is. (Windows refuses
  // a read-only target too, which Wine overwrites: no case here.)
  fixture->MakeFile(root + "\\rh.txt", "r", kAttrReadOnly | kAttrHidden);
  EXPECT_TRUE(host().CopyFile(root + "\\rh.txt", root + "\\e.txt", true));
  EXPECT_EQ(host().GetAttributes(root + "\\e.txt") & kShownAttributes, kAttrReadOnly | kAttrHidden);
  // c.txt is the copy made above. Overwriting is allowed in the call below, so its refusal comes
  // from the hold.
  fixture->HoldOpen(root + "\\c.txt");
  EXPECT_FALSE(host().CopyFile(root + "\\b.txt", root + "\\c.txt", false));
}

// The file of a running program can be read but not replaced or deleted by its path, so a program
// that has to remove its own directory must work from a copy elsewhere.
TEST_P(HostContract, TheRunningProgramCanBeCopiedButNotDeletedNorOverwritten) {
  const std::string self = host().GetModuleFileName();
  const std::string copy = root + "\\copy.exe";
  EXPECT_TRUE(host().CopyFile(self, copy, true));
  EXPECT_FALSE(host().DeleteFile(self));
  // Overwriting is allowed here, so the refusal is due to the program running and not to the
  // target's existence.
  EXPECT_FALSE(host().CopyFile(copy, self, false));
  EXPECT_TRUE(host().DeleteFile(copy));  // the copy does not run
}

TEST_P(HostContract, AStartedProgramHoldsItsFileAndItsQuotedFilesUntilItEnds) {
  const std::string control = root + "\\control.ocx";
  fixture->MakeFile(root + "\\other.txt", "o", 0);
  // One start of the sleeper: how long it runs, how long StartProgram may wait for it, and whether
  // it has ended by the time the call returns.
  struct Case {
    unsigned runsMs, waitMs;
    bool endedOnReturn;
  };
  // A wait of 30000 ms outlasts the run of 2000 ms, so the files are free on return. A wait of 0
  // returns at once, and one of 500 ms gives up while 2500 ms of the 3000 remain; both leave the
  // program running.
  const Case cases[] = {{2000, 30000, true}, {2000, 0, false}, {3000, 500, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string program = root + "\\sleeper" + std::to_string(i) + ".exe";
    // Made again in each round, because the round before ended by deleting it. The program gets
    // another name each time.
    fixture->MakeFile(control, "c", 0);
    const std::string line = fixture->MakeSleeper(program, c.runsMs) + " \"" + control + "\"";
    ASSERT_TRUE(host().StartProgram(line, kSwShowNormal, c.waitMs, "")) << i;
    if (c.endedOnReturn) {
      EXPECT_TRUE(host().DeleteFile(program)) << i;
      EXPECT_TRUE(host().DeleteFile(control)) << i;
      continue;
    }
    // The program's own file is in use from the moment the process exists, so this needs no poll,
    // unlike the control that the program opens later.
    EXPECT_FALSE(host().DeleteFile(program)) << i;
    // The program opens the control once it runs, which on a busy two-core machine can take
    // seconds. A copy onto a held file fails, so copying shows that moment without deleting
    // anything. The bounds are generous: each poll ends as soon as it succeeds.
    EXPECT_TRUE(Eventually(6000, 10, [&] {
      // The attempt succeeds when the copy fails. Until the program opens the control, the copies
      // go through and merely change its content, which the test does not look at.
      return host().CopyFile(root + "\\other.txt", control, false).error != 0;
    })) << i;
    EXPECT_FALSE(host().DeleteFile(control)) << i;
    // Deleting the program's file works once the process has ended. The control's handle ends with
    // the same process, so the line after this one needs no poll of its own.
    EXPECT_TRUE(Eventually(1200, 100, [&] { return bool(host().DeleteFile(program)); })) << i;
    EXPECT_TRUE(host().DeleteFile(control)) << i;
  }
  // A program that cannot be started is reported as a failure, even with no wait asked for.
  EXPECT_FALSE(host().StartProgram("\"" + root + "\\missing.exe\"", kSwShowNormal, 0, ""));
}

TEST_P(HostContract, RelativePathsResolveAgainstTheCurrentDirectory) {
  fixture->MakeDir(root + "\\sub");
  // From here on relative paths start at sub. Neither x nor z exists: a full path is worked out
  // from the text and the current directory, without asking whether the entry is there.
  ASSERT_TRUE(host().SetCurrentDirectory(root + "\\sub"));
  EXPECT_EQ(host().GetFullPath("x\\y"), root + "\\sub\\x\\y");
  EXPECT_EQ(host().GetFullPath("..\\z"), root + "\\z");
  // A drive name alone, or followed by a relative path, means that drive's current directory
  // (Wine ends it with a backslash).
  std::string drive = host().GetFullPath(root.substr(0, 2));
  if (!drive.empty() && drive.back() == '\\') drive.pop_back();
  EXPECT_EQ(drive, root + "\\sub");
  EXPECT_EQ(host().GetFullPath(root.substr(0, 2) + "x"), root + "\\sub\\x");
  EXPECT_EQ(host().GetFullPath(root + "\\a\\.\\b\\..\\c"), root + "\\a\\c");
  EXPECT_EQ(host().GetFullPath("C:\\"), "C:\\");
  // Steps back to the root, as a current directory cannot be removed when the scratch directory is
  // cleared.
  host().SetCurrentDirectory(root);
}

TEST_P(HostContract, FullPathsAreNormalisedAsWindowsDoes) {
  // Wine also normalises a \\?\ path ("..", "/", trailing dots), which Windows leaves as it
  // is: no case here gives it one to normalise.
  const std::pair<std::string, std::string> cases[] = {
      {"\\\\?\\C:\\windows", "\\\\?\\C:\\windows"},
      {"\\\\.\\C:\\windows\\..", "\\\\.\\C:"},
      {"\\\\.\\C:\\windows\\..\\..", "\\\\.\\"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\srv\\share\\x\\..\\..", "\\\\srv\\share\\"},
      {"C:\\windows. ", "C:\\windows"},
      {"C:\\App. \\x. .", "C:\\App. \\x"},
      {"C:\\App.\\x", "C:\\App\\x"},
      {"C:\\App .\\", "C:\\App \\"},
      {"C:/windows//system32", "C:\\windows\\system32"},
      {"C:\\\\windows", "C:\\windows"},
      {"C:\\..\\..", "C:\\"},
  };
  for (const auto& [path, full] : cases) EXPECT_EQ(host().GetFullPath(path), full) << path;
}

// Only the blanks and dots that end the whole text go: a last component of blanks alone
// leaves its separator, so that resolving the result again gives it unchanged and it never
// names the directory above. Wine agrees with Windows here.
TEST_P(HostContract, ABlankLastComponentLeavesItsSeparator) {
  // The directory "App" is there so that the checks mean something: a host that dropped the blank
  // of "App " would find this one instead of failing.
  fixture->MakeDir(root + "\\App");
  const std::pair<std::string, std::string> cases[] = {
      {root + "\\App \\ \\ ", root + "\\App \\ \\"},
      {root + "\\App \\ ", root + "\\App \\"},
      {root + "\\App\\ . ", root + "\\App\\"},
  };
  for (const auto& [path, full] : cases) {
    EXPECT_EQ(host().GetFullPath(path), full) << path;
    EXPECT_EQ(host().GetFullPath(full), full) << full;
  }
  // "App " is another name than "App", which a separator after it keeps.
  EXPECT_EQ(host().GetAttributes(root + "\\App \\ \\"), kNoAttributes);
  // Here the missing "App " is a parent of what is opened, which gives the error for the path. In
  // the next line it is the last component itself, which gives the error for the file. Callers
  // that treat the two alike must test for both.
  EXPECT_EQ(host().OpenDirectory(root + "\\App \\ \\").error, kErrorPathNotFound);
  EXPECT_EQ(host().OpenDirectory(root + "\\App \\").error, kErrorFileNotFound);
  EXPECT_TRUE(host().RemoveDirectory(root + "\\App"));
}

// Windows takes no byte from 1 to 31 in a name: the full path keeps them as they are (a blank
// before one is no trailing blank), and whatever names such an entry is refused as an invalid
// name (123), never found missing. Wine agrees with Windows here.
TEST_P(HostContract, ANameWithAControlCharacterIsInvalid) {
  constexpr HostError kErrorInvalidName = 123;
  fixture->MakeDir(root + "\\App");
  // The bytes stand at the end, after a blank, in the middle, and as a tab. In "App\x01x" the
  // escape ends before the final x, which is no hexadecimal digit.
  for (const std::string name : {"App\x13", "App \x13", "App\x01x", "App\t"}) {
    const std::string path = root + "\\" + name;
    EXPECT_EQ(host().GetFullPath(path), path);
    EXPECT_EQ(host().GetFullPath(path + "\\x"), path + "\\x");
    EXPECT_EQ(host().GetAttributes(path), kNoAttributes);
    EXPECT_FALSE(host().FileExists(path));
    EXPECT_EQ(host().OpenDirectory(path).error, kErrorInvalidName);
    EXPECT_EQ(host().OpenDirectory(path + "\\x").error, kErrorInvalidName);
    EXPECT_EQ(host().CreateDirectory(path, DirectoryAccess::daInherited).error, kErrorInvalidName);
    // With .log added the control character is no longer last, and the name is refused all the
    // same.
    EXPECT_EQ(host().OpenFileToAppend(path + ".log").error, kErrorInvalidName);
  }
  // None of the refused calls made an entry, and none fell back to the plain "App".
  EXPECT_EQ(List(root), WithDots({{"App", kAttrDirectory}}));
  EXPECT_TRUE(host().RemoveDirectory(root + "\\App"));
}

TEST_P(HostContract, AVolumeIsReportedForDrivePathsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {root + "\\missing\\x", "C:\\"},
      {"C:\\", "C:\\"},
      {"\\\\?\\C:\\windows", "\\\\?\\C:\\"},
      {"\\\\.\\C:\\windows", "\\\\.\\C:\\"},
      {"\\\\srv\\share\\x", ""},
      {"\\\\?\\Global\\C:\\", ""},
  };
  for (const auto& [path, volume] : cases) EXPECT_EQ(host().GetVolumePath(path), volume) << path;
}

TEST_P(HostContract, ADirectoryLinkIsMarkedAndLeadsToItsTarget) {
  const HostFixture::Link link = fixture->DirLink();
  ASSERT_FALSE(link.path.empty()) << "the fixture offers no directory link";
  const std::uint32_t linkAttributes = kAttrDirectory | kAttrReparsePoint;
  EXPECT_EQ(host().GetAttributes(link.path) & linkAttributes, linkAttributes);
  EXPECT_EQ(host().GetAttributes(link.target) & linkAttributes, kAttrDirectory);
  // The link is listed as an entry of its parent, so its path is split into the parent's path and
  // the name to look up there.
  const auto sep = link.path.rfind('\\');
  EXPECT_EQ(List(link.path.substr(0, sep))[link.path.substr(sep + 1)], linkAttributes);
  {
    // Whatever the open reaches (Windows: the link; Wine: its target), it is told as a link.
    const OpenedDirectory opened = host().OpenDirectory(link.path);
    // Taken before the assertion, so that a failed one, which returns from the test, still runs
    // this object's destructor. The block ends its life before the content behind the link is
    // changed below.
    const HeldDirectory held(host(), opened.id);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.attributes & kAttrReparsePoint, kAttrReparsePoint);
  }
  fixture->MakeFile(link.target + "\\keep.txt", "x", 0);
  EXPECT_EQ(List(link.path), WithDots({{"keep.txt", 0}}));
  // Deleting by a path that goes through the link removes the target's own file. Code that empties
  // a tree therefore has to look for kAttrReparsePoint before it goes down into a directory, or it
  // deletes outside the tree.
  EXPECT_TRUE(host().DeleteFile(link.path + "\\keep.txt"));
  EXPECT_FALSE(host().FileExists(link.target + "\\keep.txt"));
}

// Sections and keys are found whatever their case, blanks around a key and its value go, and a
// pair of quotes around a value goes too. A key is looked for in its own section alone. An empty
// value, a missing key and a missing file all read as the empty text, so a caller cannot tell them
// apart.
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
  // Read whole however long, up to the bound; past it, missing rather than cut.
  const std::string longest(kMaxSettingLength, 'v');
  fixture->MakeFile(root + "\\long.ini",
                    "[S]\r\nK=" + std::string(3000, 'v') + "\r\nL=" + longest + "\r\nM=" + longest +
                        "w\r\nN=n\r\n",
                    0);
  // Compared as truth values: a failure would print pages of letters.
  EXPECT_TRUE(host().GetProfileString(root + "\\long.ini", "S", "K") == std::string(3000, 'v'));
  EXPECT_TRUE(host().GetProfileString(root + "\\long.ini", "S", "L") == longest);
  // M is one character over the bound and reads as missing. N, on the line after it, shows that
  // the long value does not disturb what follows.
  EXPECT_EQ(host().GetProfileString(root + "\\long.ini", "S", "M").size(), 0u);
  EXPECT_EQ(host().GetProfileString(root + "\\long.ini", "S", "N"), "n");
  // UTF-16 after its byte-order mark, in a file whose name no code page spells either.
  const std::string wide = root + "\\设置 ő.ini";
  // The two bytes FF FE announce UTF-16 with the low byte first, the order in which Utf16Le
  // writes. The whole file, line ends included, has to be in that form.
  fixture->MakeFile(wide,
                    "\xFF\xFE" + Utf16Le("[UnInstall]\r\nProgramMenuDir=中文 名称\r\n"
                                         "DeskTop=ελληνικά ő\r\n"),
                    0);
  EXPECT_EQ(host().GetProfileString(wide, "UnInstall", "ProgramMenuDir"), "中文 名称");
  EXPECT_EQ(host().GetProfileString(wide, "uninstall", "DeskTop"), "ελληνικά ő");
}

TEST_P(HostContract, NamesInAnyScriptAreListedAsTheyAreAndNameTheSameFiles) {
  struct Name {
    std::string text;
    bool unpairedSurrogate;
  };
  // The bytes ED A0 80 are U+D800, a high surrogate without its partner, in the three-byte form
  // that WTF-8 allows and UTF-8 does not. Windows file names may hold such a unit, so a name has
  // to survive the way from the listing back to the file.
  const Name names[] = {
      {"ελληνικά ő.txt", false}, {"中文 名称.txt", false}, {"lone \xED\xA0\x80.txt", true}};
  std::map<std::string, std::uint32_t> expected;
  for (const Name& name : names) {
    if (name.unpairedSurrogate && !fixture->TakesUnpairedSurrogates())
      continue;  // Wine cannot: see its fixture
    const std::string file = root + "\\" + name.text;
    fixture->MakeFile(file, "x", 0);
    EXPECT_TRUE(host().FileExists(file)) << name.text;
    EXPECT_TRUE(host().CopyFile(file, file + ".copy", true)) << name.text;
    EXPECT_TRUE(host().CreateDirectory(file + ".d", DirectoryAccess::daInherited)) << name.text;
    // The second attempt has to find the directory just made. A host that changed the name on the
    // way in would fail here or in the comparison of the listing below.
    EXPECT_FALSE(host().CreateDirectory(file + ".d", DirectoryAccess::daInherited)) << name.text;
    expected[name.text] = 0;
    expected[name.text + ".copy"] = 0;
    expected[name.text + ".d"] = kAttrDirectory;
  }
  const std::map<std::string, std::uint32_t> listed = List(root);
  EXPECT_EQ(listed, WithDots(expected));
  // The listed names, handed back, reach the same entries.
  for (const auto& [name, attributes] : listed) {
    if (name == "." || name == "..") continue;
    const std::string path = root + "\\" + name;
    EXPECT_TRUE(attributes & kAttrDirectory ? host().RemoveDirectory(path)
                                            : host().DeleteFile(path))
        << name;
  }
  EXPECT_EQ(List(root), WithDots({}));
}

// Long paths have to work in each call the tests make with them, not just in opening a file. A
// host that passed them on without an extended form would fail at the old limit of 260 characters.
TEST_P(HostContract, PathsLongerThan260CharactersWork) {
  std::vector<std::string> dirs = {root};
  while (dirs.back().size() <= 260) {
    // Each level adds a backslash and 60 letters, another letter per level. From the 10 characters
    // of C:\scratch the lengths are 71, 132, 193, 254 and 315, and the loop ends at the first one
    // past 260. The levels are created one by one, because CreateDirectory makes no missing
    // parents.
    dirs.push_back(dirs.back() + "\\" + std::string(60, static_cast<char>('a' + dirs.size())));
    ASSERT_TRUE(host().CreateDirectory(dirs.back(), DirectoryAccess::daInherited))
        << dirs.back().size();
  }
  const std::string dir = dirs.back();
  const std::string file = dir + "\\长 路径.txt";
  fixture->MakeFile(file, "x", 0);
  EXPECT_TRUE(host().FileExists(file));
  EXPECT_EQ(host().GetFullPath(file), file);
  EXPECT_TRUE(host().CopyFile(file, dir + "\\copy.txt", true));
  EXPECT_EQ(List(dir), WithDots({{"长 路径.txt", 0}, {"copy.txt", 0}}));
  EXPECT_TRUE(host().DeleteFile(file));
  EXPECT_TRUE(host().DeleteFile(dir + "\\copy.txt"));
  // From the deepest up, as a directory must be empty to go. Index 0 is the scratch directory
  // itself, which stays.
  for (std::size_t i = dirs.size() - 1; i > 0; --i) {
    EXPECT_TRUE(host().RemoveDirectory(dirs[i])) << dirs[i].size();
  }
  EXPECT_EQ(List(root), WithDots({}));
}

TEST_P(HostContract, RegistryValuesReadAsTextOnlyWhenTheyHoldText) {
  // Two bytes, made by count: a literal would end at its first zero.
  const std::string z(2, '\0');  // a UTF-16 zero
  struct Case {
    std::string name;
    std::uint32_t type;
    std::string bytes;
    RegistryValueKind kind;
    std::string text;
  };
  // The last byte of an odd size counts as a unit whose high byte is zero: 61 00 62 00 63 reads as
  // "abc". Text ends at its first zero, so "a", zero, "b" reads as "a", and a missing terminator
  // does no harm. A value without data reads as empty text even when its type is a number, while a
  // number with data or a list of strings is not text.
  const Case cases[] = {
      {"sz", kRegSz, Utf16Le("C:\\Users\\张三") + z, RegistryValueKind::rvText, "C:\\Users\\张三"},
      {"expand", kRegExpandSz, Utf16Le("%TEMP%\\x") + z, RegistryValueKind::rvText, "%TEMP%\\x"},
      {"unterminated", kRegSz, Utf16Le("abc"), RegistryValueKind::rvText, "abc"},
      {"odd size", kRegSz, Utf16Le("ab") + "c", RegistryValueKind::rvText, "abc"},
      {"inner zero", kRegSz, Utf16Le("a") + z + Utf16Le("b") + z, RegistryValueKind::rvText, "a"},
      {"zero only", kRegSz, z, RegistryValueKind::rvText, ""},
      {"no data", kRegSz, "", RegistryValueKind::rvText, ""},
      {"dword without data", kRegDword, "", RegistryValueKind::rvText, ""},
      {"dword", kRegDword, std::string("\x01\0\0\0", 4), RegistryValueKind::rvNotText, ""},
      {"multi", kRegMultiSz, Utf16Le("a") + z + z, RegistryValueKind::rvNotText, ""},
      {"binary", kRegBinary, Utf16Le("a") + z, RegistryValueKind::rvNotText, ""},
  };
  const std::string key = fixture->RegistryKeyPath();
  for (const Case& c : cases) fixture->MakeRegistryValue(c.name, c.type, c.bytes);
  for (const Case& c : cases) {
    const RegistryValue value =
        host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, key, c.name);
    EXPECT_EQ(value.kind, c.kind) << c.name;
    EXPECT_EQ(value.text, c.text) << c.name;
  }
  // The text comes back with %TEMP% still in it, and this flag tells the caller that the value was
  // stored for expansion. A plain string gives false, so a percent sign in it is meant literally.
  EXPECT_TRUE(
      host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, key, "expand").expandable);
  EXPECT_FALSE(host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, key, "sz").expandable);
  // A backslash before the key's path is accepted, and value names are found whatever their case.
  EXPECT_EQ(host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, "\\" + key, "SZ").text,
            "C:\\Users\\张三");
  EXPECT_EQ(host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, key, "missing").kind,
            RegistryValueKind::rvMissing);
  // A missing key looks just like a missing value.
  EXPECT_EQ(
      host().ReadRegistryValue(kCurrentUser, kRegistryDefaultView, key + "\\missing", "sz").kind,
      RegistryValueKind::rvMissing);
}

TEST_P(HostContract, EnvironmentReferencesExpandAsTheShellExpandsThem) {
  fixture->SetVariable("AXSETUP_CONTRACT_DIR", "C:\\Users\\张三");
  // Percent signs are paired from the left, and an unknown reference uses up both of its own. In
  // "100% %AXSETUP_CONTRACT_DIR%" the first pair encloses a blank, no variable has that name, and
  // the last sign is left without a partner, so nothing is expanded. In the sixth case
  // %AXSETUP_CONTRACT_UNSET% is kept whole and the reference right after it still expands.
  const struct {
    std::string text;
    std::string expanded;
  } cases[] = {
      {"%AXSETUP_CONTRACT_DIR%\\Desktop", "C:\\Users\\张三\\Desktop"},
      {"%axsetup_contract_dir%", "C:\\Users\\张三"},
      {"%AXSETUP_CONTRACT_UNSET%\\Desktop", "%AXSETUP_CONTRACT_UNSET%\\Desktop"},
      {"100% %AXSETUP_CONTRACT_DIR%", "100% %AXSETUP_CONTRACT_DIR%"},
      {"50%\\%AXSETUP_CONTRACT_UNSET%%AXSETUP_CONTRACT_DIR%",
       "50%\\%AXSETUP_CONTRACT_UNSET%%AXSETUP_CONTRACT_DIR%"},
      {"%AXSETUP_CONTRACT_UNSET%%AXSETUP_CONTRACT_DIR%", "%AXSETUP_CONTRACT_UNSET%C:\\Users\\张三"},
      {"C:\\plain", "C:\\plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(host().ExpandEnvironment(c.text), c.expanded) << c.text;
}

TEST_P(HostContract, TheElevationIsTheTokens) {
  // The right answer depends on how the tests are started, so it comes from the fixture.
  EXPECT_EQ(host().IsElevated(), fixture->RunsElevated());
}

TEST_P(HostContract, RandomBytesComeAsAskedAndDifferEachTime) {
  std::string first, second;
  ASSERT_TRUE(host().RandomBytes(16, first));
  ASSERT_TRUE(host().RandomBytes(16, second));
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(second.size(), 16u);
  // Two sets of 16 random bytes agree with a chance of 1 in 2 to the power of 128, so this does
  // not fail by accident.
  EXPECT_NE(first, second);
}

// What the access list becomes cannot be read back under Wine, which keeps none (see the
// Win32 host): only the creation is checked.
TEST_P(HostContract, AProtectedDirectoryIsCreatedOnceAndTakesFiles) {
  const std::string dir = root + "\\protected";
  EXPECT_TRUE(host().CreateDirectory(dir, DirectoryAccess::daProtected));
  // An existing directory is refused with an error of its own and not taken over. The caller can
  // thus tell a folder it has just made, with the access it asked for, from one that stood there
  // before with a list it does not know.
  EXPECT_EQ(host().CreateDirectory(dir, DirectoryAccess::daProtected).error, kErrorAlreadyExists);
  EXPECT_FALSE(host().CreateDirectory(root + "\\missing\\d", DirectoryAccess::daProtected));
  EXPECT_EQ(List(root), WithDots({{"protected", kAttrDirectory}}));
  // The running program can still write into and delete from the directory it made.
  EXPECT_TRUE(host().CopyFile(host().GetModuleFileName(), dir + "\\copy.exe", true));
  EXPECT_TRUE(host().DeleteFile(dir + "\\copy.exe"));
  EXPECT_TRUE(host().RemoveDirectory(dir));
  // The running user's own: the same, with that user let in.
  const std::string own = root + "\\own";
  EXPECT_TRUE(host().CreateDirectory(own, DirectoryAccess::daOwnUser));
  EXPECT_EQ(host().CreateDirectory(own, DirectoryAccess::daOwnUser).error, kErrorAlreadyExists);
  EXPECT_TRUE(host().CopyFile(host().GetModuleFileName(), own + "\\copy.exe", true));
  EXPECT_TRUE(host().DeleteFile(own + "\\copy.exe"));
  EXPECT_TRUE(host().RemoveDirectory(own));
}

// A running program's file cannot be deleted, but it can be renamed on its volume, and this is how
// its old place is cleared. A file that the program holds open without sharing can be neither
// moved nor deleted.
TEST_P(HostContract, ARunningProgramsFileMovesOnItsVolumeAndAHeldOneDoesNot) {
  const std::string control = root + "\\control.ocx";
  fixture->MakeFile(control, "c", 0);
  fixture->MakeDir(root + "\\aside");
  const std::string program = root + "\\sleeper.exe";
  const std::string line = fixture->MakeSleeper(program, 3000) + " \"" + control + "\"";
  ASSERT_TRUE(host().StartProgram(line, kSwShowNormal, 0, ""));
  // Once it holds the control (a copy onto a held file fails), it surely runs.
  fixture->MakeFile(root + "\\other.txt", "o", 0);
  ASSERT_TRUE(Eventually(
      6000, 10, [&] { return host().CopyFile(root + "\\other.txt", control, false).error != 0; }));
  EXPECT_FALSE(host().MoveFile(control, root + "\\aside\\control.ocx"));
  EXPECT_FALSE(host().DeleteFile(program));
  const std::string moved = root + "\\aside\\sleeper.exe";
  EXPECT_TRUE(host().MoveFile(program, moved));
  EXPECT_FALSE(host().FileExists(program));
  EXPECT_FALSE(host().DeleteFile(moved));  // still running
  fixture->MakeFile(root + "\\taken.txt", "t", 0);
  // MoveFile does not replace an existing target: two files moved aside under one name would
  // otherwise cost the first.
  EXPECT_EQ(host().MoveFile(root + "\\taken.txt", moved).error, kErrorAlreadyExists);
  EXPECT_FALSE(host().MoveFile(root + "\\missing.txt", root + "\\m.txt"));
  // The move changed the name and not the use: the file goes once the program has ended.
  EXPECT_TRUE(Eventually(1200, 100, [&] { return bool(host().DeleteFile(moved)); }));
  EXPECT_TRUE(host().DeleteFile(control));
}

// How the purge hands a file in use to the restart: renamed, by its exact name in the held
// directory, into a protected directory on its volume, and queued there.
TEST_P(HostContract, ARunningProgramIsRenamedIntoAProtectedDirectoryAndQueuedThere) {
  const std::string app = root + "\\app";
  const std::string prot = root + "\\prot";
  fixture->MakeDir(app);
  ASSERT_TRUE(host().CreateDirectory(prot, DirectoryAccess::daProtected));
  EXPECT_FALSE(host().CreateDirectory(prot, DirectoryAccess::daProtected));
  const std::string control = root + "\\control.ocx";
  fixture->MakeFile(control, "c", 0);
  fixture->MakeFile(app + "\\held.dat", "h", 0);
  fixture->HoldOpen(app + "\\held.dat");
  const std::string line = fixture->MakeSleeper(app + "\\tool.exe", 3000) + " \"" + control + "\"";
  ASSERT_TRUE(host().StartProgram(line, kSwShowNormal, 0, std::string()));
  fixture->MakeFile(root + "\\other.txt", "o", 0);
  ASSERT_TRUE(Eventually(
      6000, 10, [&] { return host().CopyFile(root + "\\other.txt", control, false).error != 0; }));
  // The directory is held while its entries are moved out. The hold covers the directory's own
  // name, so moving entries stays possible, as the next lines show.
  const OpenedDirectory opened = host().OpenDirectory(app);
  ASSERT_TRUE(opened) << opened.error;
  HeldDirectory held(host(), opened.id);
  const std::string moved = prot + "\\moved-1";
  EXPECT_TRUE(host().MoveFile(EntryPath(opened.finalPath, "tool.exe"), moved));
  EXPECT_EQ(host().MoveFile(EntryPath(opened.finalPath, "held.dat"), prot + "\\moved-2").error,
            kErrorSharingViolation);
  // The program has left the directory while it runs on; the file that was refused is still there.
  // The directory could be removed once such held files are gone.
  EXPECT_EQ(ListOpen(host(), opened.id), (std::map<std::string, std::uint32_t>{{"held.dat", 0}}));
  EXPECT_FALSE(host().DeleteFile(moved));  // still running
  // Queued after the move and by the new path: the request stores a path, so the entry must
  // already have the name under which the restart is to find it.
  EXPECT_TRUE(host().DeleteAtRestart(moved));
  EXPECT_EQ(fixture->QueuedAtRestart(), std::vector<std::string>{moved});
  held.Close();
  EXPECT_TRUE(Eventually(1200, 100, [&] { return bool(host().DeleteFile(moved)); }));
  EXPECT_TRUE(host().RemoveDirectory(prot));
  EXPECT_TRUE(host().DeleteFile(control));
}

// Every folder reads as closed to others under Wine, which keeps no access lists.
TEST_P(HostContract, AFoldersAccessListTellsWhetherOthersMayRedirectIt) {
  const std::string prot = root + "\\prot";
  ASSERT_TRUE(host().CreateDirectory(prot, DirectoryAccess::daProtected));
  const FolderAccess read = host().GetFolderAccess(prot);
  EXPECT_TRUE(read.known && read.hasList);
  EXPECT_FALSE(read.owner.empty());
  EXPECT_FALSE(OthersMayRedirect(host(), prot));
  // The extended spelling of the same folder has to give the same answer.
  EXPECT_FALSE(OthersMayRedirect(host(), "\\\\?\\" + prot));
  const std::string own = root + "\\own";
  ASSERT_TRUE(host().CreateDirectory(own, DirectoryAccess::daOwnUser));
  EXPECT_FALSE(OthersMayRedirect(host(), own));
  // A folder that cannot be read gives known as false, and the question on the next line is then
  // answered with yes, so a failed read leads to caution.
  EXPECT_FALSE(host().GetFolderAccess(root + "\\missing").known);
  EXPECT_TRUE(OthersMayRedirect(host(), root + "\\missing"));  // nobody can tell
  const std::string open = root + "\\open";
  // Ends the test here, as passed, where the file system keeps no access lists; what follows needs
  // a folder that is really open to others.
  if (!fixture->MakeDirOpenToOthers(open)) return;
  EXPECT_TRUE(OthersMayRedirect(host(), open));
  // Inherited by what is made inside; a protected list of its own does not help a folder that
  // others may rename from its parent.
  ASSERT_TRUE(host().CreateDirectory(open + "\\inner", DirectoryAccess::daInherited));
  EXPECT_TRUE(OthersMayRedirect(host(), open + "\\inner"));
  ASSERT_TRUE(host().CreateDirectory(open + "\\sealed", DirectoryAccess::daProtected));
  EXPECT_TRUE(OthersMayRedirect(host(), open + "\\sealed", LastFolder::lfAside));
}

TEST_P(HostContract, FilesReadWholeTheRunningProgramsToo) {
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The line break and the byte FF show that nothing is translated on the way.
  const std::string bytes("a\0b\r\n\xFF", 6);
  fixture->MakeFile(root + "\\f.bin", bytes, 0);
  // Filled beforehand to show that a read replaces what was there and that a failed one empties
  // it.
  std::string read = "stale";
  EXPECT_TRUE(host().ReadFileBytes(root + "\\f.bin", 6, read));
  EXPECT_EQ(read, bytes);
  // The file has 6 bytes and the bound is 5: it is refused as a whole, not cut to the bound.
  EXPECT_FALSE(host().ReadFileBytes(root + "\\f.bin", 5, read));
  EXPECT_FALSE(host().ReadFileBytes(root + "\\missing.bin", 100, read));
  EXPECT_TRUE(read.empty());
  const std::string self = host().GetModuleFileName();
  ASSERT_TRUE(host().CopyFile(self, root + "\\copy.exe", true));
  std::string own;
  std::string copy;
  // The test program can be large, so the bound is set at 1 GiB, far above it. The running file
  // must be readable for the program to compare itself with its copy.
  EXPECT_TRUE(host().ReadFileBytes(self, 1u << 30, own));
  EXPECT_TRUE(host().ReadFileBytes(root + "\\copy.exe", 1u << 30, copy));
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(own, copy);
}

TEST_P(HostContract, AListingGivesSizesAndCreationTimes) {
  // Taken before and after the files are made, so the creation times have to lie between the two
  // readings, give or take the margin below.
  const FileTime before = host().SystemTimeNow();
  fixture->MakeFile(root + "\\f.txt", "12345", 0);
  fixture->MakeDir(root + "\\sub");
  std::map<std::string, DirEntry> entries;
  host().ListDirectory(root + "\\*.*", [&](const DirEntry& e) { entries[e.name] = e; });
  const FileTime after = host().SystemTimeNow();
  EXPECT_EQ(entries["f.txt"].size, 5u);
  for (const char* name : {"f.txt", "sub"}) {
    // File systems keep coarse times: a margin of two seconds either side.
    EXPECT_GE(entries[name].created + 2 * kFileTimeSecond, before) << name;
    EXPECT_LE(entries[name].created, after + 2 * kFileTimeSecond) << name;
  }
}

TEST_P(HostContract, DeletionsAtRestartAreQueuedInOrderAndLeaveTheEntriesUntilThen) {
  const std::string dir = root + "\\queued";
  fixture->MakeDir(dir);
  fixture->MakeFile(dir + "\\held.dll", "x", kAttrArchive);
  fixture->HoldOpen(dir + "\\held.dll");
  ASSERT_TRUE(host().FileExists(dir + "\\held.dll"));
  EXPECT_FALSE(host().DeleteFile(dir + "\\held.dll"));
  // The file is queued before its directory. The requests are carried out in order at the restart,
  // and a directory goes only when it is empty, so the other order would leave it behind.
  EXPECT_TRUE(host().DeleteAtRestart(dir + "\\held.dll"));
  EXPECT_TRUE(host().DeleteAtRestart(dir));
  EXPECT_EQ(fixture->QueuedAtRestart(), (std::vector<std::string>{dir + "\\held.dll", dir}));
  EXPECT_TRUE(host().FileExists(dir + "\\held.dll"));
  // Read back as queued, behind whatever was queued before.
  const std::vector<std::string> pending = host().PendingDeletionsAtRestart();
  // The system may hold requests of other programs, so just the last two are compared. The
  // assertion on the size also keeps end() - 2 within the vector.
  ASSERT_GE(pending.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(pending.end() - 2, pending.end()),
            (std::vector<std::string>{dir + "\\held.dll", dir}));
}

TEST_P(HostContract, ARegistryTreeIsListedAndDeletedInOneViewAlone) {
  constexpr std::uint32_t kLocalMachine = 0x80000002u;
  const std::string base = fixture->RegistryKeyPath();
  // The same key path is written in both views with a text that names its view, and a second key
  // whose name differs. A host that mixed up the views would show the wrong text or the wrong
  // name.
  for (const std::uint32_t view : {kRegistry32BitView, kRegistry64BitView}) {
    const std::string bits = view == kRegistry32BitView ? "32" : "64";
    fixture->MakeRegistryText(kLocalMachine, view, "Entry", "Bits", bits);
    fixture->MakeRegistryText(kLocalMachine, view, "Entry\\Sub\\Deeper", "Bits", bits);
    fixture->MakeRegistryText(kLocalMachine, view, "Other " + bits, "Bits", bits);
  }
  fixture->MakeRegistryText(kCurrentUser, kRegistryDefaultView, "Entry\\Sub", "Bits", "user");
  const auto read = [&](std::uint32_t rootKey, std::uint32_t view, const std::string& key) {
    return host().ReadRegistryValue(rootKey, view, base + "\\" + key, "Bits");
  };
  // Sorted, because the registry promises no order of its keys. The key is joined without a
  // separator here, so that "" lists the base itself; other keys are passed with their backslash.
  const auto keys = [&](std::uint32_t rootKey, std::uint32_t view, const std::string& key) {
    std::vector<std::string> names = host().ListRegistryKeys(rootKey, view, base + key);
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(keys(kLocalMachine, kRegistry32BitView, ""), (Names{"Entry", "Other 32"}));
  EXPECT_EQ(keys(kLocalMachine, kRegistry64BitView, ""), (Names{"Entry", "Other 64"}));
  EXPECT_EQ(keys(kLocalMachine, kRegistry64BitView, "\\Entry"), (Names{"Sub"}));
  EXPECT_EQ(keys(kCurrentUser, kRegistryDefaultView, ""), (Names{"Entry"}));
  // A missing key lists as empty, like one without subkeys.
  EXPECT_EQ(keys(kLocalMachine, kRegistry64BitView, "\\Missing"), Names{});
  EXPECT_EQ(read(kLocalMachine, kRegistry32BitView, "Entry").text, "32");
  EXPECT_EQ(read(kLocalMachine, kRegistry64BitView, "Entry").text, "64");
  EXPECT_EQ(read(kLocalMachine, kRegistryDefaultView, "Entry").text, "32");  // a 32-bit program

  // Deletes the key with everything below it in the 32-bit view. The checks after it show that the
  // neighbour in that view and the whole tree in the other view are untouched.
  EXPECT_TRUE(host().DeleteRegistryTree(kLocalMachine, kRegistry32BitView, base + "\\Entry"));
  EXPECT_EQ(read(kLocalMachine, kRegistry32BitView, "Entry").kind, RegistryValueKind::rvMissing);
  EXPECT_EQ(read(kLocalMachine, kRegistry32BitView, "Entry\\Sub\\Deeper").kind,
            RegistryValueKind::rvMissing);
  EXPECT_EQ(keys(kLocalMachine, kRegistry32BitView, ""), (Names{"Other 32"}));
  EXPECT_EQ(read(kLocalMachine, kRegistry64BitView, "Entry\\Sub\\Deeper").text, "64");
  // Deleting what is already gone gives kErrorFileNotFound, so a caller can tell this from a
  // refusal.
  EXPECT_EQ(host().DeleteRegistryTree(kLocalMachine, kRegistry32BitView, base + "\\Entry").error,
            kErrorFileNotFound);

  EXPECT_TRUE(host().DeleteRegistryTree(kLocalMachine, kRegistry64BitView, base + "\\Entry"));
  EXPECT_EQ(keys(kLocalMachine, kRegistry64BitView, ""), (Names{"Other 64"}));
  EXPECT_EQ(read(kCurrentUser, kRegistryDefaultView, "Entry\\Sub").text, "user");
  EXPECT_TRUE(host().DeleteRegistryTree(kCurrentUser, kRegistryDefaultView, base + "\\Entry"));
  EXPECT_EQ(keys(kCurrentUser, kRegistryDefaultView, ""), Names{});
}

TEST_P(HostContract, TheLongFormOfAPathExpandsItsShortNames) {
  // Both names are longer than 12 characters, so both have a short form to expand, the directory
  // as well as the file.
  const std::string file = root + "\\Long Directory Name\\a rather long file name.txt";
  fixture->MakeDir(root + "\\Long Directory Name");
  fixture->MakeFile(file, "x", 0);
  const std::string shortPath = fixture->ShortSpelling(file);
  // Stops the test where no short name came out; the check after it would otherwise compare a path
  // with itself.
  ASSERT_NE(shortPath, file);
  EXPECT_EQ(host().GetLongPath(shortPath), file) << shortPath;
  EXPECT_EQ(host().GetLongPath(file), file);
  // The entry has to exist, as its long name is read from the file system. An empty answer means
  // that it could not be found.
  EXPECT_EQ(host().GetLongPath(root + "\\missing.txt"), "");
}

TEST_P(HostContract, AHeldDirectoryIsListedAndEmptiedByItsExactNamesAndCannotBeMoved) {
  const std::string dir = root + "\\held";
  const std::string exact = "\\\\?\\" + dir;  // keeps trailing dots and blanks
  fixture->MakeDir(dir);
  for (const char* name : {"readme", "readme.", "notes", "notes "}) {
    fixture->MakeFile(exact + "\\" + name, "x", 0);
  }
  fixture->MakeDir(dir + "\\sub");
  const OpenedDirectory opened = host().OpenDirectory(dir);
  ASSERT_TRUE(opened) << opened.error;
  HeldDirectory held(host(), opened.id);
  EXPECT_EQ(opened.attributes & (kAttrDirectory | kAttrReparsePoint), kAttrDirectory);
  EXPECT_TRUE(SameName(opened.finalPath, exact)) << opened.finalPath;
  EXPECT_EQ(host().GetFinalPath(dir), opened.finalPath);
  EXPECT_EQ(host().GetVolumePath(opened.finalPath), "\\\\?\\C:\\");
  ASSERT_FALSE(opened.identity.empty());
  // The identity is the same for the plain and the final spelling of the directory, and another
  // for its parent, so it can stand in for a comparison of paths.
  EXPECT_EQ(host().GetFileIdentity(dir), opened.identity);
  EXPECT_EQ(host().GetFileIdentity(opened.finalPath), opened.identity);
  EXPECT_NE(host().GetFileIdentity(root), opened.identity);
  // The number alone: the same for every spelling of the entry, another for another entry.
  ASSERT_FALSE(opened.fileNumber.empty());
  EXPECT_EQ(host().GetFileNumber(dir), opened.fileNumber);
  EXPECT_EQ(host().GetFileNumber(opened.finalPath), opened.fileNumber);
  EXPECT_NE(host().GetFileNumber(root), opened.fileNumber);
  EXPECT_NE(host().GetFileNumber(dir + "\\sub"), opened.fileNumber);

  // Held without delete sharing: no one can move it, open it so again or remove it by path.
  EXPECT_EQ(fixture->Rename(dir, root + "\\moved").error, kErrorSharingViolation);
  EXPECT_EQ(host().OpenDirectory(dir).error, kErrorSharingViolation);
  EXPECT_FALSE(host().RemoveDirectory(dir));
  EXPECT_EQ(host().GetAttributes(root + "\\moved"), kNoAttributes);
  // Only it and what lies above it: a sibling that shares its name as a prefix moves freely.
  fixture->MakeDir(dir + "X");
  EXPECT_TRUE(fixture->Rename(dir + "X", root + "\\movedX"));

  EXPECT_EQ(
      ListOpen(host(), opened.id),
      (std::map<std::string, std::uint32_t>{
          {"readme", 0}, {"readme.", 0}, {"notes", 0}, {"notes ", 0}, {"sub", kAttrDirectory}}));
  // Each exact name reaches its own entry and not its look-alike.
  EXPECT_TRUE(host().DeleteFile(EntryPath(opened.finalPath, "readme.")));
  EXPECT_TRUE(host().FileExists(exact + "\\readme"));
  EXPECT_TRUE(host().DeleteFile(EntryPath(opened.finalPath, "notes ")));
  EXPECT_TRUE(host().FileExists(exact + "\\notes"));
  EXPECT_TRUE(host().DeleteFile(EntryPath(opened.finalPath, "readme")));
  EXPECT_TRUE(host().DeleteFile(EntryPath(opened.finalPath, "notes")));
  // The held directory is refused while something is left in it, and the hold goes on, so the
  // caller can empty it and try again.
  EXPECT_EQ(host().RemoveOpenDirectory(opened.id).error, kErrorDirNotEmpty);
  EXPECT_TRUE(host().RemoveDirectory(EntryPath(opened.finalPath, "sub")));
  EXPECT_TRUE(ListOpen(host(), opened.id).empty());
  // Removal by path was refused above because of the hold; through the hold it works.
  EXPECT_TRUE(host().RemoveOpenDirectory(opened.id));
  // The directory's absence is checked after the close, as Windows may keep a deleted directory's
  // name until its last handle is closed.
  held.Close();
  EXPECT_EQ(host().GetAttributes(dir), kNoAttributes);
}

TEST_P(HostContract, AHeldDirectorysFilesGoThroughItOnlyWhileTheirNamesReachWhatWasListed) {
  const std::string dir = root + "\\byhandle";
  const std::string exact = "\\\\?\\" + dir;
  fixture->MakeDir(dir);
  for (const char* name : {"readme", "readme.", "swapped", "made dir", "moved", "held"}) {
    fixture->MakeFile(exact + "\\" + name, "x", 0);
  }
  fixture->MakeFile(exact + "\\ro.dll", "x", kAttrReadOnly);
  fixture->HoldOpen(exact + "\\held");
  const OpenedDirectory opened = host().OpenDirectory(dir);
  ASSERT_TRUE(opened) << opened.error;
  HeldDirectory held(host(), opened.id);
  // The hold has the right to remove the directory itself, which not every hold needs to have; the
  // other operations here work on its entries.
  EXPECT_TRUE(host().HeldForRemoval(opened.id));
  std::map<std::string, DirEntry> listed;
  host().ListOpenDirectory(opened.id, [&](const DirEntry& e) { listed[e.name] = e; });
  // Six files and the read-only one; a held directory's listing has no dots.
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_NE(listed["readme"].fileId, listed["readme."].fileId);
  // Swapped after the listing, for another file or a directory: nothing is done to either.
  ASSERT_TRUE(fixture->Rename(exact + "\\swapped", root + "\\swapped-away"));
  fixture->MakeFile(exact + "\\swapped", "y", 0);
  ASSERT_TRUE(fixture->Rename(exact + "\\made dir", root + "\\made-dir-away"));
  fixture->MakeDir(exact + "\\made dir");
  EXPECT_EQ(host().DeleteEntry(opened.id, listed["swapped"]).error, kErrorEntryChanged);
  // Moving checks the entry as deleting does, and a refused move leaves nothing at the target.
  EXPECT_EQ(host().MoveEntry(opened.id, listed["swapped"], root + "\\x").error, kErrorEntryChanged);
  EXPECT_EQ(host().DeleteEntry(opened.id, listed["made dir"]).error, kErrorEntryChanged);
  EXPECT_TRUE(host().FileExists(exact + "\\swapped"));
  EXPECT_EQ(host().GetAttributes(root + "\\x"), kNoAttributes);
  EXPECT_EQ(host().GetAttributes(exact + "\\made dir") & kAttrDirectory, kAttrDirectory);
  // Each exact name reaches its own entry; the read-only one goes as it is.
  EXPECT_TRUE(host().DeleteEntry(opened.id, listed["readme."]));
  EXPECT_TRUE(host().FileExists(exact + "\\readme"));
  EXPECT_TRUE(host().DeleteEntry(opened.id, listed["readme"]));
  // No attribute has to be changed first, unlike in DeleteFile by path.
  EXPECT_TRUE(host().DeleteEntry(opened.id, listed["ro.dll"]));
  EXPECT_EQ(host().GetAttributes(exact + "\\ro.dll"), kNoAttributes);
  // Held without delete sharing: it stays.
  EXPECT_EQ(host().DeleteEntry(opened.id, listed["held"]).error, kErrorSharingViolation);
  EXPECT_TRUE(host().FileExists(exact + "\\held"));
  // Moved through the handle onto a free name of its volume; never onto a taken one.
  EXPECT_EQ(host().MoveEntry(opened.id, listed["moved"], root + "\\swapped-away").error,
            kErrorAlreadyExists);
  // The same listed entry is used again after the refusal above: a move that failed has changed
  // nothing about it.
  EXPECT_TRUE(host().MoveEntry(opened.id, listed["moved"], root + "\\moved-out"));
  EXPECT_TRUE(host().FileExists(root + "\\moved-out"));
  EXPECT_EQ(host().GetAttributes(exact + "\\moved"), kNoAttributes);
}

// Large enough for the Win32 host to share it with a second thread, and spread over a held
// directory and one held below it, as a tree's files are: each result must still come on this
// thread, in order, for its own entry, and only once that entry is gone.
TEST_P(HostContract, ABatchOfDeletionsReportsEachEntryInOrderOnTheCallingThread) {
  const std::string dir = root + "\\batch";
  const std::string exact = "\\\\?\\" + dir;
  fixture->MakeDir(dir);
  fixture->MakeDir(dir + "\\sub");
  // f0 to f149 in batch, the rest in batch\sub.
  const auto place = [&](int i) {
    return exact + (i < 150 ? "" : "\\sub") + "\\f" + std::to_string(i);
  };
  // Every seventh file is read-only, among them f150 (150 = 7 * 21 + 3), which is why it keeps
  // that attribute in the last comparison. f290 is read-only too at first, but is swapped below
  // for a plain file.
  for (int i = 0; i < 300; ++i) fixture->MakeFile(place(i), "x", i % 7 == 3 ? kAttrReadOnly : 0);
  fixture->HoldOpen(place(150));
  const OpenedDirectory opened = host().OpenDirectory(dir);
  ASSERT_TRUE(opened) << opened.error;
  HeldDirectory held(host(), opened.id);
  std::vector<HeldEntry> entries;
  DirEntry subEntry;
  host().ListOpenDirectory(opened.id, [&](const DirEntry& e) {
    if (e.attributes & kAttrDirectory) subEntry = e;
    if (!(e.attributes & kAttrDirectory)) entries.push_back(HeldEntry{opened.id, e});
  });
  // Opened through the held parent and the listed entry, not by a path. Its own hold is declared
  // later than the parent's and so ends before it.
  const OpenedDirectory sub = host().OpenEntryDirectory(opened.id, subEntry);
  ASSERT_TRUE(sub) << sub.error;
  HeldDirectory heldSub(host(), sub.id);
  host().ListOpenDirectory(sub.id, [&](const DirEntry& e) {
    entries.push_back(HeldEntry{sub.id, e});
  });
  ASSERT_EQ(entries.size(), 300u);
  // Swapped after the listing, one early in the batch and one late.
  for (const int i : {40, 290}) {
    ASSERT_TRUE(fixture->Rename(place(i), root + "\\f" + std::to_string(i) + "-away"));
    fixture->MakeFile(place(i), "y", 0);
  }
  const std::thread::id caller = std::this_thread::get_id();
  // The index that the next result must have. The comparison in the callback and the one after the
  // call together show that no entry is left out, repeated or reported out of turn, failed ones
  // included.
  std::size_t expected = 0;
  std::map<std::string, HostError> errors;
  host().DeleteEntries(entries, [&](std::size_t i, const EntryDeletion& deletion) {
    EXPECT_EQ(i, expected++);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    const std::string& name = entries[i].entry.name;
    if (deletion) {
      // The number is read back from the name, f212 giving 212, to find the path where the file
      // lay. The file must be gone by the time its result is told, as the caller may log it as
      // deleted.
      EXPECT_EQ(host().GetAttributes(place(std::stoi(name.substr(1)))), kNoAttributes) << name;
    } else {
      errors[name] = deletion.error;
    }
  });
  EXPECT_EQ(expected, entries.size());
  // Three refusals among 300 entries: they do not stop the batch, and each keeps its own reason.
  // The map sorts names as text, which puts f40 last.
  EXPECT_EQ(errors, (std::map<std::string, HostError>{{"f150", kErrorSharingViolation},
                                                      {"f290", kErrorEntryChanged},
                                                      {"f40", kErrorEntryChanged}}));
  EXPECT_EQ(ListOpen(host(), opened.id),
            (std::map<std::string, std::uint32_t>{{"f40", 0}, {"sub", kAttrDirectory}}));
  EXPECT_EQ(ListOpen(host(), sub.id),
            (std::map<std::string, std::uint32_t>{{"f150", kAttrReadOnly}, {"f290", 0}}));
}

TEST_P(HostContract, OpeningADirectoryFollowsNoLinkInItsLastComponentAndDropsNoBlank) {
  EXPECT_EQ(host().OpenDirectory(root + "\\missing").error, kErrorFileNotFound);
  // The missing part is a parent here, which gives another error than a missing last component.
  EXPECT_EQ(host().OpenDirectory(root + "\\missing\\x").error, kErrorPathNotFound);
  // Without \\?\ the last component loses its trailing blank, and names another entry.
  ASSERT_TRUE(host().CreateDirectory("\\\\?\\" + root + "\\App ", DirectoryAccess::daInherited));
  // "App " exists, and still this plain spelling does not find it: the blank is dropped and the
  // name becomes "App", which is not there.
  EXPECT_EQ(host().OpenDirectory(root + "\\App ").error, kErrorFileNotFound);
  {
    const OpenedDirectory blank = host().OpenDirectory("\\\\?\\" + root + "\\App ");
    ASSERT_TRUE(blank) << blank.error;
    HeldDirectory held(host(), blank.id);
    // Windows reports the name with its blank; Wine drops it, so its host reports nothing
    // rather than a path to the other entry.
    const std::string expected =
        fixture->KeepsBlanksInFinalPaths() ? "\\\\?\\" + root + "\\App " : "";
    EXPECT_TRUE(SameName(blank.finalPath, expected)) << blank.finalPath;
    EXPECT_TRUE(host().RemoveOpenDirectory(blank.id));
  }
  EXPECT_EQ(List(root), WithDots({}));

  // A dot that ends an earlier component: Windows reports it; Wine does not, and what it
  // reports instead must still reach the entry opened, never its look-alike beside it.
  const std::string dotted = "\\\\?\\" + root + "\\Dot.\\sub";
  ASSERT_TRUE(host().CreateDirectory("\\\\?\\" + root + "\\Dot.", DirectoryAccess::daInherited));
  ASSERT_TRUE(host().CreateDirectory(dotted, DirectoryAccess::daInherited));
  // The look-alike without the dot, with a sub of its own. It is there so that a final path which
  // lost the dot leads to a real but different directory, which the comparison of identities below
  // would show.
  fixture->MakeDir(root + "\\Dot");
  fixture->MakeDir(root + "\\Dot\\sub");
  {
    const OpenedDirectory opened = host().OpenDirectory(dotted);
    ASSERT_TRUE(opened) << opened.error;
    HeldDirectory held(host(), opened.id);
    if (fixture->KeepsBlanksInFinalPaths()) {
      EXPECT_TRUE(SameName(opened.finalPath, dotted)) << opened.finalPath;
    } else if (!opened.finalPath.empty()) {
      // An empty final path is accepted, a wrong one is not: what is reported has to lead back to
      // the directory that was opened.
      EXPECT_EQ(host().GetFileIdentity(opened.finalPath), opened.identity) << opened.finalPath;
    }
  }
  // Opened by another spelling than the one the system reports, it is reported all the same.
  {
    std::string upper = root + "\\DOT\\SUB";
    // Only ASCII letters are changed, by 32, so bytes of other characters in the path stay as they
    // are.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    const OpenedDirectory opened = host().OpenDirectory(upper);
    ASSERT_TRUE(opened) << opened.error;
    HeldDirectory held(host(), opened.id);
    EXPECT_TRUE(SameName(opened.finalPath, "\\\\?\\" + root + "\\Dot\\sub")) << opened.finalPath;
  }
  for (const std::string& made :
       {dotted, "\\\\?\\" + root + "\\Dot.", root + "\\Dot\\sub", root + "\\Dot"}) {
    EXPECT_TRUE(host().RemoveDirectory(made)) << made;
  }
  EXPECT_EQ(List(root), WithDots({}));

  // A process's current directory does not share deletion: it is held all the same, and
  // removed once no process stands in it.
  fixture->MakeDir(root + "\\cwd");
  ASSERT_TRUE(host().SetCurrentDirectory(root + "\\cwd"));
  {
    const OpenedDirectory cwd = host().OpenDirectory(root + "\\cwd");
    ASSERT_TRUE(cwd) << cwd.error;
    HeldDirectory held(host(), cwd.id);
    // The open succeeds, but the removal is refused while the process stands in the directory.
    // After the step back to the root the same hold can remove it, without a second open.
    EXPECT_EQ(host().RemoveOpenDirectory(cwd.id).error, kErrorSharingViolation);
    ASSERT_TRUE(host().SetCurrentDirectory(root));
    EXPECT_TRUE(host().RemoveOpenDirectory(cwd.id));
  }
  EXPECT_EQ(List(root), WithDots({}));

  // A link is shown as one. Windows reports a link's own final path and Wine its target's
  // (Wine opens the target): no case on it. A link in an earlier component is resolved.
  const HostFixture::Link link = fixture->DirLink();
  ASSERT_FALSE(link.path.empty()) << "the fixture offers no directory link";
  {
    const OpenedDirectory opened = host().OpenDirectory(link.path);
    ASSERT_TRUE(opened) << opened.error;
    HeldDirectory held(host(), opened.id);
    EXPECT_TRUE(opened.attributes & kAttrReparsePoint);
  }
  fixture->MakeDir(link.target + "\\sub");
  {
    const OpenedDirectory inner = host().OpenDirectory(link.path + "\\sub");
    ASSERT_TRUE(inner) << inner.error;
    HeldDirectory held(host(), inner.id);
    // The link lies above the last component and is followed, so the entry opened is a plain
    // directory and its final path runs through the target.
    EXPECT_FALSE(inner.attributes & kAttrReparsePoint);
    EXPECT_TRUE(SameName(inner.finalPath, "\\\\?\\" + link.target + "\\sub")) << inner.finalPath;
  }
  // GetFinalPath follows a link in the last component too. Path, identity and number of a link are
  // those of its target, so none of them tells a caller that it has a link; the attributes do.
  EXPECT_EQ(host().GetFinalPath(link.path), host().GetFinalPath(link.target));
  EXPECT_EQ(host().GetFileIdentity(link.path), host().GetFileIdentity(link.target));
  EXPECT_NE(host().GetFileIdentity(link.target), "");
  // A missing entry gives an empty text. Two missing entries would thus compare as equal, so a
  // caller has to check for empty before it takes equal identities for the same entry.
  EXPECT_EQ(host().GetFileIdentity(root + "\\missing"), "");
  EXPECT_EQ(host().GetFileNumber(link.path), host().GetFileNumber(link.target));
  EXPECT_NE(host().GetFileNumber(link.target), "");
  EXPECT_EQ(host().GetFileNumber(root + "\\missing"), "");
  EXPECT_TRUE(host().RemoveDirectory(link.target + "\\sub"));
}

TEST_P(HostContract, FileNumbersAskedTogetherAreThoseAskedOneByOne) {
  // Enough siblings for a parent to be read whole, beside a link and its target, and spellings
  // that a listing does not show as they are.
  const HostFixture::Link link = fixture->DirLink();
  ASSERT_FALSE(link.path.empty()) << "the fixture offers no directory link";
  // In the memory fixture this is the scratch directory itself; another fixture may keep its link
  // elsewhere, so n1 and n2 are made beside it wherever it is.
  const std::string linkParent = link.path.substr(0, link.path.rfind('\\'));
  std::vector<std::string> made;
  for (const char* name : {"a", "b", "c", "d"}) made.push_back(root + "\\" + name);
  for (const char* name : {"n1", "n2"}) made.push_back(linkParent + "\\" + name);
  for (const std::string& dir : made) fixture->MakeDir(dir);
  fixture->MakeFile(root + "\\f.txt", "x", 0);
  std::string upper = root + "\\A";
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // The later checks use positions in this list: 8 is the missing entry, 9 the link, 10 its
  // target, 11 and 12 n1 and n2, and 13 the root. Positions 5, 6 and 7 are other spellings of a, b
  // and c. An entry added in the middle would shift them.
  const std::vector<std::string> paths = {root + "\\a",
                                          root + "\\b",
                                          root + "\\c",
                                          root + "\\d",
                                          root + "\\f.txt",
                                          upper,
                                          root + "\\b\\",
                                          root + "\\a\\..\\c",
                                          root + "\\missing",
                                          link.path,
                                          link.target,
                                          made[4],
                                          made[5],
                                          root};
  std::vector<std::string> oneByOne;
  for (const std::string& path : paths) oneByOne.push_back(host().GetFileNumber(path));
  // The answers have to come in the order of the paths, one for each, with an empty text in the
  // place of the missing one.
  EXPECT_EQ(host().GetFileNumbers(paths), oneByOne);
  // A trailing backslash, which a directory's open takes and a file's refuses.
  const std::vector<std::string> slashed = {root + "\\f.txt\\", root + "\\a\\", root + "\\c"};
  std::vector<std::string> slashedOneByOne;
  for (const std::string& path : slashed) slashedOneByOne.push_back(host().GetFileNumber(path));
  EXPECT_EQ(host().GetFileNumbers(slashed), slashedOneByOne);
  // A 32-bit process that opens the system directory reaches another one (SysWOW64) than the
  // Windows directory lists under that name.
  const std::string windows = host().GetWindowsDirectory();
  std::vector<std::string> system = {host().GetSystemDirectory()};
  for (const char* name : {"\\SysWOW64", "\\Fonts", "\\inf", "\\Temp"})
    system.push_back(windows + name);
  // Compared with the single answers and not with fixed ones, so the test holds as well where one
  // of these directories does not exist.
  std::vector<std::string> systemOneByOne;
  for (const std::string& path : system) systemOneByOne.push_back(host().GetFileNumber(path));
  EXPECT_EQ(host().GetFileNumbers(system), systemOneByOne);
  EXPECT_EQ(oneByOne[8], "");
  // Eight entries that are really different. The other spellings, the link and the missing entry
  // are left out, because their numbers repeat another's or are empty.
  const std::set<std::string> distinct = {oneByOne[0], oneByOne[1],  oneByOne[2],  oneByOne[3],
                                          oneByOne[4], oneByOne[10], oneByOne[11], oneByOne[13]};
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_FALSE(distinct.count(""));
  EXPECT_EQ(oneByOne[9], oneByOne[10]);  // a link's number is its target's
  EXPECT_TRUE(host().DeleteFile(root + "\\f.txt"));
  for (const std::string& dir : made) EXPECT_TRUE(host().RemoveDirectory(dir)) << dir;
}

TEST_P(HostContract, TheSystemFoldersIncludeTheWindowsSystemAndTemporaryDirectories) {
  const std::vector<std::string> folders = host().GetSystemFolders();
  for (const std::string& wanted :
       {host().GetWindowsDirectory(), host().GetSystemDirectory(), host().GetTempPath()}) {
    // The list may hold more folders, in any order. Names are compared with SameName, so a
    // difference that it ignores does not matter.
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
      return SameName(f, wanted);
    })) << wanted;
  }
  EXPECT_TRUE(SameName(host().GetFinalPath(root), "\\\\?\\" + root)) << host().GetFinalPath(root);
  EXPECT_EQ(host().GetFinalPath(root + "\\missing"), "");
}

// Kept apart from the public function at the end so that the instantiation below can name it
// within this namespace.
std::unique_ptr<HostFixture> MakeMemory() { return std::make_unique<MemoryFixture>(); }

// Appends a text through an open of the file; its error when it could not be opened.
HostError Append(Host& host, const std::string& path, const std::string& text) {
  const OpenedFile file = host.OpenFileToAppend(path);
  if (!file) return file.error;
  const HostResult written = host.AppendToOpenFile(file.id, text);
  // Closed whether or not the append worked, so a failed one leaves no file open. Each call opens
  // the file anew, which is what lets the tests see that a later open adds at the end.
  host.CloseFile(file.id);
  return written.error;
}

TEST_P(HostContract, AppendsGoAtTheEndAsGivenWhereTheFileCanTakeThem) {
  const std::string log = root + "\\卸载 log.txt";
  const std::string line = "2026-12-21 10:00:00 deleted C:\\应用\\a.txt\r\n";
  EXPECT_EQ(Append(host(), log, line), 0u);  // made when missing
  EXPECT_EQ(Append(host(), log, "second\r\n"), 0u);
  EXPECT_EQ(fixture->ReadFile(log), line + "second\r\n");
  fixture->MakeFile(root + "\\old.log", "old\r\n", kAttrArchive);
  // A turn that another process keeps holds the append up only a short while.
  fixture->KeepAppendTurn(root + "\\old.log");
  EXPECT_EQ(Append(host(), root + "\\old.log", "new\r\n"), 0u);
  EXPECT_EQ(Append(host(), root + "\\old.log", "newer\r\n"), 0u);
  EXPECT_EQ(fixture->ReadFile(root + "\\old.log"), "old\r\nnew\r\nnewer\r\n");

  fixture->MakeFile(root + "\\held.log", "held\r\n", kAttrArchive);
  fixture->HoldOpen(root + "\\held.log");
  // Another program's open without sharing makes the open itself fail; the error passes through
  // Append as it came.
  EXPECT_EQ(Append(host(), root + "\\held.log", "x"), kErrorSharingViolation);
  EXPECT_EQ(Append(host(), root + "\\missing\\x.log", "x"), kErrorPathNotFound);
  fixture->MakeDir(root + "\\dir.log");
  EXPECT_NE(Append(host(), root + "\\dir.log", "x"), 0u);
  // The failed append made nothing inside the directory that has the log's name.
  EXPECT_EQ(List(root + "\\dir.log"), WithDots({}));
}

// The log's open: by its name in a folder opened first, made only where nothing of the name is,
// and shared with whoever holds the folder or deletes the file.
TEST_P(HostContract, AFileIsOpenedToAppendByItsNameInAFolderNamedByItsFinalPath) {
  const std::string dir = root + "\\logs";
  fixture->MakeDir(dir);
  fixture->MakeDir(dir + "\\sub");
  const std::string folder = host().GetFinalPath(dir);
  ASSERT_FALSE(folder.empty());
  // Held while the log is opened, written and reopened: holding a folder must not keep its log
  // from being written.
  const OpenedDirectory held = host().OpenDirectory(dir);  // as a purge holds it
  ASSERT_TRUE(held) << held.error;
  const OpenedFile file = host().OpenFileToAppendIn(folder, "卸载.log");
  ASSERT_TRUE(file) << file.error;
  EXPECT_TRUE(SameName(file.finalPath, "\\\\?\\" + dir + "\\卸载.log")) << file.finalPath;
  EXPECT_EQ(file.linkCount, 1u);
  EXPECT_TRUE(host().AppendToOpenFile(file.id, "one\r\n"));
  // The first open stays in use while the second appends. The second text must land behind the
  // first and not at a position remembered from an earlier open.
  const OpenedFile again = host().OpenFileToAppendIn(folder, "卸载.log");
  ASSERT_TRUE(again) << again.error;
  EXPECT_TRUE(host().AppendToOpenFile(again.id, "two\r\n"));
  host().CloseFile(again.id);
  EXPECT_EQ(fixture->ReadFile(dir + "\\卸载.log"), "one\r\ntwo\r\n");
  // Ends the hold by hand and not at the end of the scope, as the directory is removed by its path
  // at the end of this test.
  host().CloseDirectory(held.id);
  EXPECT_TRUE(host().DeleteFile(dir + "\\卸载.log"));  // while it is open
  // The last handle is closed before the directory is listed; until then a deleted file may keep
  // its name there.
  host().CloseFile(file.id);
  EXPECT_NE(host().OpenFileToAppendIn(folder, "sub").error, 0u);
  EXPECT_EQ(host().OpenFileToAppendIn(folder + "\\missing", "x.log").error, kErrorPathNotFound);
  EXPECT_EQ(List(dir), WithDots({{"sub", kAttrDirectory}}));
  EXPECT_TRUE(host().RemoveDirectory(dir + "\\sub"));
  EXPECT_TRUE(host().RemoveDirectory(dir));
}

// What tells a caller that an open file is not the one it named, or not only that one.
TEST_P(HostContract, AnOpenFileShowsItsFinalPathItsNamesAndItsOwner) {
  const std::string own = root + "\\own.log";
  const OpenedFile file = host().OpenFileToAppend(own);
  ASSERT_TRUE(file) << file.error;
  EXPECT_TRUE(SameName(file.finalPath, "\\\\?\\" + own)) << file.finalPath;
  // A count of 1 tells that no other name leads to the file. A caller that finds more knows that
  // writing here would change a file reachable elsewhere, as the hard link below shows with 2.
  EXPECT_EQ(file.linkCount, 1u);
  EXPECT_EQ(file.attributes & kAttrReparsePoint, 0u);
  EXPECT_FALSE(host().GetUserSid().empty());
  // A file made elevated on Windows belongs to Administrators, otherwise to its maker.
  EXPECT_TRUE(file.owner == host().GetUserSid() || file.owner == "S-1-5-32-544") << file.owner;
  host().CloseFile(file.id);

  const HostFixture::FileLinks links = fixture->MakeFileLinks();
  // What stands above has been checked by now; just the part on links is left out where the
  // fixture has none.
  if (links.link.empty()) GTEST_SKIP() << "no file links here";
  // Windows opens the link itself; Wine opens its target, which its final path names.
  const OpenedFile link = host().OpenFileToAppend(links.link);
  ASSERT_TRUE(link) << link.error;
  // Either sign is enough for a caller to notice: the file is marked as a link, or its final path
  // is not the one that was asked for.
  EXPECT_TRUE((link.attributes & kAttrReparsePoint) ||
              SameName(link.finalPath, host().GetFinalPath(links.target)))
      << link.attributes << " " << link.finalPath;
  host().CloseFile(link.id);
  const OpenedFile hard = host().OpenFileToAppend(links.hardLink);
  ASSERT_TRUE(hard) << hard.error;
  EXPECT_EQ(hard.linkCount, 2u);
  host().CloseFile(hard.id);
  // Opening wrote nothing.
  EXPECT_EQ(fixture->ReadFile(links.target), "target\n");
  EXPECT_EQ(fixture->ReadFile(links.hardLink), "target\n");
}

TEST_P(HostContract, ErrorTextsAndTheLocalTimeAreOneLineEach) {
  for (const HostError error :
       {kErrorFileNotFound, kErrorAccessDenied, kErrorSharingViolation, kErrorDirNotEmpty}) {
    const std::string text = host().ErrorText(error);
    EXPECT_FALSE(text.empty()) << error;
    // The texts go into lines of a log, where a break would split an entry. The messages of
    // Windows end in a line break, which a host has to take off.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error << ": " << text;
    EXPECT_NE(text.back(), ' ') << error;
  }
  const std::string now = host().LocalTimeText();
  // The pattern checks the form, not the calendar. The seconds may begin with 6, which leaves room
  // for a leap second.
  EXPECT_TRUE(std::regex_match(now, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9] "
                                               "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << now;
}

// What keeps a second uninstall of an installation out, and what must not keep one out for good.
TEST_P(HostContract, AnExclusionIsHeldByOneProcessAtATimeAndGoesWithItsLastHandle) {
  const std::string name = "Global\\axsetup-contract-" + ExtractFileName(root);
  const OpenedExclusion first = host().OpenExclusion(name);
  ASSERT_TRUE(first) << first.error;
  EXPECT_FALSE(first.existed);
  // Made elevated on Windows, it belongs to Administrators, otherwise to its maker; under Wine
  // to a group that Wine's tokens give as their default owner.
  EXPECT_FALSE(host().DefaultOwnerSid().empty());
  EXPECT_EQ(first.owner, host().DefaultOwnerSid());
  EXPECT_TRUE(host().TakeExclusion(first.id));
  // Its holder opens it again and takes it again.
  const OpenedExclusion again = host().OpenExclusion(name);
  ASSERT_TRUE(again) << again.error;
  EXPECT_TRUE(again.existed);
  EXPECT_EQ(again.owner, first.owner);
  // Taking an exclusion that the caller already holds succeeds at once, so a success alone does
  // not show that it was free before.
  EXPECT_TRUE(host().TakeExclusion(again.id));
  // Nothing is released in between: closing both handles is enough, and the next open finds no
  // object of that name.
  host().CloseExclusion(again.id);
  host().CloseExclusion(first.id);
  const OpenedExclusion fresh = host().OpenExclusion(name);
  ASSERT_TRUE(fresh) << fresh.error;
  EXPECT_FALSE(fresh.existed);  // gone with its last handle
  host().CloseExclusion(fresh.id);

  // Held by another: refused at once, and again.
  fixture->KeepExclusion(name + "-kept");
  const OpenedExclusion kept = host().OpenExclusion(name + "-kept");
  ASSERT_TRUE(kept) << kept.error;
  EXPECT_TRUE(kept.existed);
  EXPECT_EQ(kept.owner, first.owner);
  // Asked twice to show that the refusal is steady, and that the first attempt did not leave the
  // caller as a holder.
  EXPECT_EQ(host().TakeExclusion(kept.id).error, kErrorHeldElsewhere);
  EXPECT_EQ(host().TakeExclusion(kept.id).error, kErrorHeldElsewhere);
  host().CloseExclusion(kept.id);
  // A holder that ended without letting go keeps nobody out.
  fixture->AbandonExclusion(name + "-abandoned");
  const OpenedExclusion abandoned = host().OpenExclusion(name + "-abandoned");
  ASSERT_TRUE(abandoned) << abandoned.error;
  EXPECT_TRUE(abandoned.existed);
  // The object still exists, as existed shows, but its holder has ended. The exclusion is granted,
  // so a killed run does not block the next one.
  EXPECT_TRUE(host().TakeExclusion(abandoned.id));
  host().CloseExclusion(abandoned.id);
  // Another kind of object of that name.
  fixture->MakeOtherObject(name + "-event");
  const OpenedExclusion event = host().OpenExclusion(name + "-event");
  EXPECT_FALSE(event);
  EXPECT_EQ(event.error, 6u);  // ERROR_INVALID_HANDLE
}

#ifdef _WIN32
// The names follow the order of the values: index 0 is the memory host, anything after it is
// called Win32. A third factory would need a name of its own, as GoogleTest requires names within
// a suite to differ.
INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, ::testing::Values(&MakeMemory, &MakeWin32HostFixture),
                         [](const auto& info) { return info.index == 0 ? "Memory" : "Win32"; });
#else
INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, ::testing::Values(&MakeMemory),
                         [](const auto&) { return "Memory"; });
#endif

}  // namespace

// Outside the unnamed namespace, as the header declares it for other sources, which could not link
// to MakeMemory.
std::unique_ptr<HostFixture> MakeMemoryHostFixture() { return MakeMemory(); }

}  // namespace axsetup
