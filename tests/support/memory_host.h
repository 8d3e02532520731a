// An in-memory host for unit tests: a file system, a registry, a scripted user, a clock and a
// record of started command lines. Plain C++. It models the Win32 rules the logic depends on:
//   - a listing returns "." and ".." and every entry, hidden, system and directories included,
//     from a copy taken when it starts, so the visitor may delete what it is shown;
//   - deleting a read-only, missing or in-use file fails; hidden and system files go as they are;
//   - a file is in use while it is held open, while it is the running program's own file, and
//     while a started program runs from it or names it in quotes on its command line (the
//     registration program loads the control it is given);
//   - a program starts only from an existing file; it runs for its configured time on the
//     host's clock, and waiting for it moves the clock, up to the bound;
//   - a copy takes the source's attributes, and fails onto a file in use or read-only;
//   - removing a directory fails while it holds entries or is the current directory;
//   - creating a directory fails when the name exists or its parent does not;
//   - a failed call reports the Windows error it would: 2 for a missing entry, 5 for a read-only
//     or running file, 32 for one held open, 145 for a directory that holds entries;
//   - a deletion at restart is only queued, whether or not the entry exists, unless refused;
//   - profile strings come from the file's text (UTF-8, or UTF-16 after a byte-order mark),
//     names case-insensitive, values trimmed;
//   - registry values are a type and raw bytes, strings in UTF-16, read as the Win32 host
//     reads them;
//   - a full path is normalised as Windows does (\\?\ paths are left alone); a directory link
//     lists its target's entries, and removing it leaves the target alone.
// Paths compare case-insensitively; runs of backslashes count as one.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace axsetup {

// Registry value types, with their Win32 values.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

struct MemoryHost : Host {
  struct Node {
    std::string path;  // as created
    bool directory = false;
    std::uint32_t attributes = 0;
    std::string content;
    bool inUse = false;      // held open or running: cannot be deleted or overwritten
    std::string linkTarget;  // a directory link's target (canonical); empty for anything else
  };
  struct Box {
    std::string text;
    std::string caption;
    unsigned style = 0;
  };
  struct Started {
    std::string commandLine;
    int showState = 0;
    unsigned waitMs = 0;
  };
  struct RegistryData {
    std::uint32_t type = 0;
    std::string bytes;  // as stored: a string in UTF-16LE, with or without its terminating zero
  };

  // Configuration.
  std::string commandLine = "axsetup.exe";
  std::string modulePath = "C:\\App\\axsetup.exe";
  std::string windowsDir = "C:\\WINDOWS";
  std::string systemDir = "C:\\WINDOWS\\SYSTEM";
  std::string tempPath = "C:\\TEMP\\";  // empty: the query fails
  std::string currentDir = "C:\\";
  std::uint32_t uniqueNumber = 0x1000;
  std::string localTime = "2026-12-21 10:00:00";
  // The exit code of a program that ends, by its path; any other program ends with 0.
  std::map<std::string, std::uint32_t> exitCodes;
  bool startSucceeds = true;
  std::vector<std::string> mountPoints;  // folders that are the root of a volume of their own
  std::function<void(const std::string&)> afterCreateDirectory;  // called with each new dir
  bool restartDeletionsRefused = false;  // as for a process without administrator rights
  std::deque<int> answers;               // answers to boxes, in order; then IDOK or IDNO
  // A silent run: every box is a fault, reported through reportFault (and still recorded).
  bool failOnBox = false;
  // How the host reports a fault of the program under test: the unit tests make it a test
  // failure; by default it aborts.
  static void (*reportFault)(const std::string& what);
  std::map<std::string, RegistryData> registry;  // key: RegistryKey(root, key, value)
  // How long a program runs once started, in ms, by its path; any other program ends at once.
  std::map<std::string, unsigned> runTimes;

  // What happened.
  std::vector<Box> boxes;
  std::vector<Started> started;
  // Every changing call, as "Op path"; "End <command line>" when a started program ends.
  std::vector<std::string> log;
  std::vector<std::string> deletionsAtRestart;  // queued, in order
  int profileReads = 0;
  unsigned long long clockMs = 0;

  // Set-up helpers. Parents are created as needed.
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, const std::string& content = "",
               std::uint32_t attributes = kAttrArchive);
  // A directory link (junction or symbolic link) to target.
  void AddLink(const std::string& path, const std::string& target);
  bool Exists(const std::string& path) const;
  const Node* Find(const std::string& path) const;
  Node* Find(const std::string& path);
  static std::string RegistryKey(std::uint32_t root, const std::string& keyPath,
                                 const std::string& valueName);
  // Stores a value as the registry would hold it.
  void SetRegistryData(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                       std::uint32_t type, std::string bytes);
  // The same for what a read should find: a text becomes REG_SZ with its zero, anything that is
  // not text a REG_DWORD, and a missing value removes the value.
  void SetRegistry(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                   const RegistryValue& value);
  // Lets time pass: the programs whose time is up end.
  void Elapse(unsigned ms);

  // Host.
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  StartResult StartProgram(const std::string& commandLine, int showState, unsigned waitMs) override;
  bool FileExists(const std::string& path) override;
  std::uint32_t GetAttributes(const std::string& path) override;
  void SetFileAttributes(const std::string& path, std::uint32_t attributes) override;
  HostResult CopyFile(const std::string& source, const std::string& target,
                      bool failIfExists) override;
  HostResult DeleteFile(const std::string& path) override;
  HostResult CreateDirectory(const std::string& path) override;
  HostResult RemoveDirectory(const std::string& path) override;
  bool SetCurrentDirectory(const std::string& path) override;
  HostResult DeleteAtRestart(const std::string& path) override;
  std::string GetFullPath(const std::string& path) override;
  std::string GetVolumePath(const std::string& path) override;
  void ListDirectory(const std::string& pattern,
                     const std::function<void(const DirEntry&)>& visit) override;
  std::string GetWindowsDirectory() override { return windowsDir; }
  std::string GetSystemDirectory() override { return systemDir; }
  std::string GetTempPath() override { return tempPath; }
  std::string GetModuleFileName() override { return modulePath; }
  std::string GetCommandLine() override { return commandLine; }
  std::uint32_t UniqueNumber() override { return uniqueNumber; }
  std::string ErrorText(HostError error) override;
  std::string LocalTimeText() override { return localTime; }
  HostResult AppendToFile(const std::string& path, const std::string& bytes) override;
  std::string GetProfileString(const std::string& path, const std::string& section,
                               const std::string& key) override;
  RegistryValue ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                  const std::string& valueName) override;

 private:
  struct Running {
    std::string commandLine;
    std::vector<std::string> holds;  // canonical keys
    unsigned long long endsAt = 0;
  };
  std::map<std::string, Node> nodes_;  // key: Canonical(path)
  std::vector<Running> running_;
  bool HeldKey(const std::string& key) const;
  std::string FullPath(const std::string& path) const;
  std::string Canonical(const std::string& path) const;
  std::string ParentKey(const std::string& key) const;
  void AddDirKey(const std::string& key, const std::string& shown);
  bool DirExists(const std::string& key) const;
  bool HasChildren(const std::string& key) const;
};

}  // namespace axsetup
