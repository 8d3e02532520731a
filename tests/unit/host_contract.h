// The rules of Win32 that the logic relies on, checked against each host: the in-memory one
// natively, the real one under Wine. A fixture gives each host a scratch directory and makes
// what the host itself cannot: files with given content, open handles, programs, registry
// values, links.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace axsetup {

struct HostFixture {
  struct Link {
    std::string path;    // a directory link
    std::string target;  // the directory it leads to
  };

  virtual ~HostFixture() = default;
  virtual Host& host() = 0;
  // An empty directory of the test's own, fully qualified, without a trailing backslash.
  virtual std::string Root() = 0;
  virtual void MakeFile(const std::string& path, const std::string& content,
                        std::uint32_t attributes) = 0;
  virtual void MakeDir(const std::string& path) = 0;
  // Keeps the file open without sharing, as another program would, until the fixture ends.
  virtual void HoldOpen(const std::string& path) = 0;
  // Puts a program at path and returns the command line that starts it: it runs for ms and
  // holds open every file quoted after it on the line, as the registration program holds the
  // control it loads.
  virtual std::string MakeSleeper(const std::string& path, unsigned ms) = 0;
  // Lets time pass for the programs that run.
  virtual void Pause(unsigned ms) = 0;
  // A key of the test's own under HKEY_CURRENT_USER, without a leading backslash, and a value
  // in it stored as the given type and bytes.
  virtual std::string RegistryKeyPath() = 0;
  virtual void MakeRegistryValue(const std::string& name, std::uint32_t type,
                                 const std::string& bytes) = 0;
  // A link to a directory that holds nothing; empty paths when there is none.
  virtual Link DirLink() = 0;
  // A file link (symbolic link) to a file, and a second name (hard link) of another file,
  // each holding "target\n"; none of them may be written. Empty paths when there are none.
  struct FileLinks {
    std::string link;
    std::string target;
    std::string hardLink;
  };
  virtual FileLinks MakeFileLinks() = 0;
  // Keeps the turn that appenders to the file take, as another process that can read it could.
  virtual void KeepAppendTurn(const std::string& path) = 0;
  // Renames an entry as another program would (MoveFileEx without flags).
  virtual HostResult Rename(const std::string& from, const std::string& to) = 0;
  // Whether the system's final paths keep a trailing dot or blank of a name (Windows does).
  virtual bool KeepsBlanksInFinalPaths() = 0;
  // Whether the host's file system takes names that are not valid UTF-16.
  virtual bool TakesUnpairedSurrogates() = 0;
  // Whether the test runs with an elevated token.
  virtual bool RunsElevated() = 0;
  // The paths queued for deletion at the restart since the fixture began, in order. The
  // fixture takes its requests back at its end.
  virtual std::vector<std::string> QueuedAtRestart() = 0;
  // A text value in a key below the test's own key path (RegistryKeyPath, under root), in a
  // view, made with the keys on its way. The fixture deletes them at its end.
  virtual void MakeRegistryText(std::uint32_t root, std::uint32_t view, const std::string& subKey,
                                const std::string& name, const std::string& text) = 0;
  // A short (8.3) spelling of an existing path, as the file system gives one.
  virtual std::string ShortSpelling(const std::string& path) = 0;
  // The bytes of a file, or empty when it cannot be read.
  virtual std::string ReadFile(const std::string& path) = 0;
  // Sets a variable of the process's environment until the fixture ends.
  virtual void SetVariable(const std::string& name, const std::string& value) = 0;
  // Makes a directory whose access list gives everyone full control, and its entries too; false
  // when the file system keeps no access list (Wine reads back a default one).
  virtual bool MakeDirOpenToOthers(const std::string& path) = 0;
  // Has another holder make the exclusion of that name and take it, as another process would,
  // and keep it until the fixture ends; or end at once without letting it go, as a holder
  // that is killed does (the object stays open).
  virtual void KeepExclusion(const std::string& name) = 0;
  virtual void AbandonExclusion(const std::string& name) = 0;
  // Makes an object of another kind (an event) of that name, kept until the fixture ends.
  virtual void MakeOtherObject(const std::string& name) = 0;
};

using HostFixtureFactory = std::unique_ptr<HostFixture> (*)();

std::unique_ptr<HostFixture> MakeMemoryHostFixture();
#ifdef _WIN32
std::unique_ptr<HostFixture> MakeWin32HostFixture();
#endif

}  // namespace axsetup
