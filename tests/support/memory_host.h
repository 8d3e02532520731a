// An in-memory host for unit tests: a file system, a registry, a scripted user, a clock and a
// record of started command lines. Plain C++. Its operations are defined in a file per concern,
// cut as host/host.h cuts the interface (memory_programs.cpp, memory_files.cpp, ...), each
// opening with the Win32 rules it models; what they share is here. Throughout:
//   - a failed call reports the Windows error it would: 2 for a missing entry, 3 for a missing
//     parent, 5 for a read-only or running file, 32 for one held open, 145 for a directory that
//     holds entries;
//   - a file is in use while it is held open, while it is the running program's own file, and
//     while a started program runs from it or names it in quotes on its command line (the
//     registration program loads the control it is given);
//   - every entry is made at the host's clock, which starts at a fixed time;
//   - what Windows may fail to do or tell, it fails to do or tell where a test says so, per
//     path (noVolume, noFileNumber, noFinalPath, unresolved, usedElsewhere, createErrors,
//     unlisted, unawaitable, openErrors) or per call (fileNumbersLeft), and answers as it
//     would otherwise;
//   - named objects live in one namespace (namedObjects) that a test may seed with another
//     process's, and calls come from the process that process says.
// Paths compare case-insensitively; runs of backslashes count as one.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/entry_deletion.h"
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
    bool running = false;    // a program runs from it: cannot be deleted, can be moved
    FileTime created = 0;
    bool protectedAccess = false;  // made with a list of its own (daProtected, daOwnUser)
    bool ownUserAccess = false;    // that list lets the running user in too (daOwnUser)
    std::string fileLinkTarget;    // a file link's target (as given); empty for anything else
    std::uint32_t names = 1;       // how many names (hard links) the file has
    std::string owner;             // the owner's SID (the host's user's when made); empty: unknown
    bool turnKeptByOther = false;  // another process keeps the appenders' turn of this file
    std::uint64_t fileId = 0;      // its file number, fresh for every entry made
    bool deletePending = false;    // a directory removed while a watcher holds it
    // A reparse point's tag and, for a mount-point tag, its substitute name, as a held
    // directory's listing reports them (0 and empty: unreadable, as under Wine).
    std::uint32_t reparseTag = 0;
    std::string reparseTarget;
    // Its own access list gives the running user nothing: only what the parent's rights grant
    // (DELETE, FILE_READ_ATTRIBUTES) can be had on it.
    bool ownListRefuses = false;
  };
  struct Box {
    std::string text;
    std::string caption;
    unsigned style = 0;
    bool owned = false;  // by the progress window
  };
  // A progress window, from its opening to its end, and what it showed on each tick.
  struct Window {
    ProgressTexts texts;
    unsigned delayMs = 0;
    unsigned long long openedAt = 0;
    bool shown = false;
    unsigned long long shownAt = 0;
    bool closed = false;
    unsigned long long closedAt = 0;
    std::vector<int> positions;      // the bar's, at each reading
    std::vector<std::string> names;  // each name it was given, as it showed them
    int doneAtClose = 0;             // the counters' steps when it closed
    int totalAtClose = 0;
  };
  struct Started {
    std::string commandLine;
    int showState = 0;
    unsigned waitMs = 0;
    std::string currentDirectory;  // where it started: the caller's own when none was given
    bool endsWithThis = false;     // asked to end with this process
  };
  struct RegistryData {
    std::uint32_t type = 0;
    std::string bytes;    // as stored: a string in UTF-16LE, with or without its terminating zero
    std::string keyPath;  // the key's path as written, without a leading backslash
  };

  // Configuration.
  std::string commandLine = "axsetup.exe";
  std::string modulePath = "C:\\App\\axsetup.exe";
  std::string windowsDir = "C:\\WINDOWS";
  std::string systemDir = "C:\\WINDOWS\\SYSTEM";
  std::string tempPath = "C:\\TEMP\\";  // empty: the query fails
  std::string currentDir = "C:\\";
  std::uint32_t uniqueNumber = 0x1000;
  // The generator behind RandomBytes: the same bytes for the same seed, run after run.
  std::uint64_t randomState = 0x5eed;
  bool randomFails = false;  // as for a system whose generator cannot be reached
  std::string localTime = "2026-12-21 10:00:00";
  // The exit code of a program that ends, by its path; any other program ends with 0.
  std::map<std::string, std::uint32_t> exitCodes;
  bool startSucceeds = true;
  std::vector<std::string> mountPoints;  // folders that are the root of a volume of their own
  std::function<void(const std::string&)> afterCreateDirectory;  // called with each new dir
  std::function<void(const std::string&)> afterBox;              // called with each box's text
  // Called with each path whose final path was asked, once the answer is given: what it does
  // happens right after the system answered (a test swaps a folder there).
  std::function<void(const std::string&)> afterFinalPath;
  // Called with each started command line before its exit code is read: what it does happens
  // while the program runs (a test runs a relocated copy there).
  std::function<void(const std::string&)> afterStart;
  // Called with each logged call (as the log words it) before it has any effect: a test that
  // throws from it ends the program there, as a kill would.
  std::function<void(const std::string&)> beforeCall;
  // Folders GetSystemFolders reports besides the Windows, system and temporary directories
  // and the current user's shell folders in the registry.
  std::vector<std::string> systemFolders;
  // Errors OpenDirectory reports for these directories, as for one the process may not open.
  std::map<std::string, HostError> openErrors;
  bool restartDeletionsRefused = false;  // as for a process without administrator rights
  bool machineRegistryReadOnly = false;  // HKLM keys cannot be deleted, as for a standard user
  // Short (8.3) spellings of paths, each with the path it stands for.
  std::map<std::string, std::string> shortNames;
  std::deque<int> answers;                       // answers to boxes, in order; then IDOK or IDNO
  std::map<std::string, RegistryData> registry;  // key: RegistryKey(root, view, key, value)
  // A silent run: every box is a fault, reported through reportFault (and still recorded).
  bool failOnBox = false;
  // How the host reports a fault of the program under test: the unit tests make it a test
  // failure; by default it aborts.
  static void (*reportFault)(const std::string& what);
  // How long a program runs once started, in ms, by its path; any other program ends at once.
  std::map<std::string, unsigned> runTimes;
  bool elevated = false;  // a standard user's token
  // Where boxes would show: WinSta0 of an interactive session.
  WindowStation station{"WinSta0", 1, true};
  // Programs started to end with this process are refused the binding with this error (as in
  // a job of Windows 7's that allows no other); 0: bound.
  HostError bindingError = 0;
  // The process's environment, for ExpandEnvironment: names in lower case.
  std::map<std::string, std::string> environment;
  std::string userSid = "S-1-5-21-100-200-300-1001";
  std::string windowsVersion = "10.0 build 19045";
  // The owner of the objects the host makes (Wine's is a group of its own, not the user).
  std::string defaultOwnerSid = "S-1-5-21-100-200-300-1001";
  // Whether an open reaches a file link's target, as under Wine (Windows opens the link).
  bool fileLinksOpenTargets = false;
  // Directories a folder watcher holds with delete sharing: their removal takes, but where the
  // system offers no POSIX deletion they stay pending deletion under their name until
  // WatcherLetsGo; an open of one then fails with kErrorDeletePending, as on Windows, or
  // succeeds as for any directory where pendingDirsOpen is set, as under Wine.
  // Files so held take a deletion the old way, and stay pending deletion the same way.
  std::set<std::string> watched;
  bool posixDeletion = true;         // Windows 10 1709 and on; not before it, nor under Wine 8
  bool posixIgnoresReadOnly = true;  // 1809 and on; 1709-1803 refuse the flag (87)
  bool pendingDirsOpen = false;      // entries pending deletion open, as under Wine
  // Directories whose names are case-sensitive (as Windows allows per directory, and Wine
  // everywhere), by their keys in lower case ("c:\\app"): entries in them that differ only in
  // case are different entries.
  std::set<std::string> caseSensitive;
  // Folders whose access lists give Everyone full control, passed on to what they hold (no
  // protected directory on the way).
  std::vector<std::string> openToOthers;
  // Folders' owners and access lists as SDDL ("O:SYD:PAI(A;OICI;FA;;;SY)..."), by path: a
  // folder without one inherits its parent's as Windows passes it on to a new folder; a
  // folder with neither has SYSTEM and the running user with full control, as under Wine.
  std::map<std::string, std::string> accessLists;
  // Volumes that keep no access lists (FAT), by root ("D:\\").
  std::set<std::string> noAccessLists;
  FileTime startTime = 134000000000000000ull;  // the clock's start, in 2025
  // A named object of the system's object namespace (see the exclusions).
  struct NamedObject {
    std::string owner;        // its maker's SID; empty: the system cannot tell
    HostError openError = 0;  // what opening it reports instead (5: kept out, 6: another kind)
    int opens = 0;            // handles open to it, in every process
    int holder = 0;           // the process that holds it; 0: nobody
    unsigned takes = 0;       // how often its holder took it
    HostError takeError = 0;  // what taking it reports instead, held or not (a failed wait)
  };
  // The namespace, by name, which every process of the machine shares. A test seeds an object
  // that another process made and keeps open with opens 1 (and holder 2 when it holds it).
  std::map<std::string, NamedObject> namedObjects;
  // The process the calls come from: a test that runs a second program while the first runs
  // gives it another number.
  int process = 1;

  // Where Windows fails or cannot tell, by path. Each set names entries by any spelling that
  // reaches them, links in earlier components followed, except unresolved, which holds texts.
  // Volumes the system cannot place (a redirector, a volume that went away): GetVolumePath is
  // empty for these paths and everything below them.
  std::set<std::string> noVolume;
  // Entries whose file system gives no file number: OpenDirectory's and GetFileNumber's are
  // empty; their identity is still told.
  std::set<std::string> noFileNumber;
  // Entries whose final path the system cannot tell: OpenDirectory's and GetFinalPath's are
  // empty.
  std::set<std::string> noFinalPath;
  // Per call: how many more GetFileNumber calls are answered before every further one is empty
  // (-1: all of them), as where the query fails for a handle opened by path.
  int fileNumbersLeft = -1;
  // Texts GetFullPath cannot resolve (one longer than Windows takes, say): it gives empty.
  std::set<std::string> unresolved;
  // Directories another process stands in (its current directory): they open, held without
  // the right to delete, but cannot be removed, by path or handle, or renamed (error 32).
  std::set<std::string> usedElsewhere;
  // Folders in which no directory can be made, with the error each reports (5 for one the
  // user may not write to).
  std::map<std::string, HostError> createErrors;
  // Entries a listing through a held directory does not show, as where it fails part-way.
  std::set<std::string> unlisted;
  // As under Wine: OpenDirectory of a directory link holds its target (the target's final path,
  // identity and entries) while the attributes keep the link's bit, as the host's contract says.
  bool linksOpenAsTargets = false;
  // Programs whose end no wait can see (the wait or the exit code query fails): they run as
  // configured, but StartProgram reports them not ended however long it waited.
  std::set<std::string> unawaitable;

  // What happened.
  std::vector<Box> boxes;
  std::vector<Started> started;
  // Every changing call, as "Op path"; "End <command line>" when a started program ends.
  std::vector<std::string> log;
  std::vector<std::string> deletionsAtRestart;  // queued, in order
  std::vector<Window> windows;
  int profileReads = 0;
  int refusedDispositions = 0;  // deletions asked in a form the system lacks (87)
  unsigned long long clockMs = 0;

  // Set-up helpers. Parents are created as needed.
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, const std::string& content = "",
               std::uint32_t attributes = kAttrArchive);
  // A file link (symbolic link) to target, tagged as Windows tags one.
  void AddFileLink(const std::string& path, const std::string& target);
  // A directory link (a junction, tagged as Windows tags one) to target.
  void AddLink(const std::string& path, const std::string& target);
  // Renames an entry, as another program would (MoveFileEx without flags): fails while the
  // entry or anything below it is held open or a current directory, or the target exists.
  HostResult Rename(const std::string& from, const std::string& to);
  // The folder watchers close their handles: what was pending deletion goes.
  void WatcherLetsGo();
  // An entry with a reparse point of tag (a file, or a directory when directory), and for a
  // mount-point tag the substitute name target.
  void AddReparsePoint(const std::string& path, std::uint32_t tag, bool directory = false,
                       const std::string& target = "");
  // How many directories are held open now.
  std::size_t HeldDirectories() const { return heldDirs_.size(); }
  bool Exists(const std::string& path) const;
  const Node* Find(const std::string& path) const;
  Node* Find(const std::string& path);
  static std::string RegistryKey(std::uint32_t root, const std::string& keyPath,
                                 const std::string& valueName);
  static std::string RegistryKey(std::uint32_t root, std::uint32_t view, const std::string& keyPath,
                                 const std::string& valueName);
  // Stores a value as the registry would hold it, in the default view or in the one given.
  void SetRegistryData(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                       std::uint32_t type, std::string bytes);
  void SetRegistryData(std::uint32_t root, std::uint32_t view, const std::string& keyPath,
                       const std::string& valueName, std::uint32_t type, std::string bytes);
  // A text value as REG_SZ with its zero, in a view.
  void SetRegistryText(std::uint32_t root, std::uint32_t view, const std::string& keyPath,
                       const std::string& valueName, const std::string& text);
  // Whether a key holds a value or has a key below that does, in a view.
  bool RegistryKeyExists(std::uint32_t root, std::uint32_t view, const std::string& keyPath) const;
  // The same for what a read should find: a text becomes REG_SZ with its zero (REG_EXPAND_SZ
  // when expandable), anything that is not text a REG_DWORD, and a missing value removes the
  // value.
  void SetRegistry(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                   const RegistryValue& value);
  // Lets time pass: the programs whose time is up end.
  void Elapse(unsigned ms);

  // Screen and programs (memory_programs.cpp).
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  StartResult StartProgram(const std::string& commandLine, int showState, unsigned waitMs,
                           const std::string& currentDirectory, bool endsWithThis) override;
  std::string GetModuleFileName() override { return modulePath; }
  std::string GetCommandLine() override { return commandLine; }
  bool IsElevated() override { return elevated; }
  std::string GetUserSid() override { return userSid; }
  WindowStation GetWindowStation() override { return station; }
  std::string GetWindowsVersion() override { return windowsVersion; }

  // Files and directories by path (memory_files.cpp).
  bool FileExists(const std::string& path) override;
  std::uint32_t GetAttributes(const std::string& path) override;
  void SetFileAttributes(const std::string& path, std::uint32_t attributes) override;
  HostResult CopyFile(const std::string& source, const std::string& target,
                      bool failIfExists) override;
  HostResult MoveFile(const std::string& source, const std::string& target) override;
  HostResult DeleteFile(const std::string& path) override;
  HostResult DeleteAtRestart(const std::string& path) override;
  std::vector<std::string> PendingDeletionsAtRestart() override { return deletionsAtRestart; }
  HostResult ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                           std::string& bytes) override;
  // Logged as "CreateDirectory <path>", "CreateProtectedDirectory <path>" for daProtected,
  // "CreateOwnUserDirectory <path>" for daOwnUser.
  HostResult CreateDirectory(const std::string& path, DirectoryAccess access) override;
  HostResult RemoveDirectory(const std::string& path) override;
  bool SetCurrentDirectory(const std::string& path) override;
  void ListDirectory(const std::string& pattern,
                     const std::function<void(const DirEntry&)>& visit) override;
  FolderAccess GetFolderAccess(const std::string& path) override;

  // Held directories (memory_directories.cpp).
  OpenedDirectory OpenDirectory(const std::string& path) override;
  void ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) override;
  // Logged as "Delete <final path>\\<name>" and "Move <final path>\\<name> <target>", as the
  // same deletions and moves by path: before the check, so that beforeCall can swap the entry.
  EntryDeletion DeleteEntry(DirId dir, const DirEntry& entry) override;
  void DeleteEntries(const std::vector<HeldEntry>& entries, const EntryDone& done) override;
  HostResult MoveEntry(DirId dir, const DirEntry& entry, const std::string& target) override;
  // Logged as "OpenEntryDirectory <final path>\\<name>", before the check.
  OpenedDirectory OpenEntryDirectory(DirId dir, const DirEntry& entry) override;
  // Logged as "RemoveLink <final path>\\<name>", before the check.
  HostResult RemoveLinkEntry(DirId dir, const DirEntry& entry) override;
  bool HeldForRemoval(DirId dir) override;
  HostResult RemoveOpenDirectory(DirId dir) override;
  void CloseDirectory(DirId dir) override;

  // What a path names (memory_paths.cpp).
  std::string GetFullPath(const std::string& path) override;
  std::string GetLongPath(const std::string& path) override;
  std::string GetVolumePath(const std::string& path) override;
  std::string GetFinalPath(const std::string& path) override;
  std::string GetFileIdentity(const std::string& path) override;
  std::string GetFileNumber(const std::string& path) override;
  std::vector<std::string> GetFileNumbers(const std::vector<std::string>& paths) override;

  // Settings files and the registry (memory_registry.cpp).
  std::string GetProfileString(const std::string& path, const std::string& section,
                               const std::string& key) override;
  RegistryValue ReadRegistryValue(std::uint32_t root, std::uint32_t view,
                                  const std::string& keyPath,
                                  const std::string& valueName) override;
  std::vector<std::string> ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                            const std::string& keyPath) override;
  HostResult DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                const std::string& keyPath) override;
  std::string ExpandEnvironment(const std::string& text) override;

  // System folders (memory_system_folders.cpp).
  std::string GetWindowsDirectory() override { return windowsDir; }
  std::string GetSystemDirectory() override { return systemDir; }
  std::string GetTempPath() override { return tempPath; }
  std::vector<std::string> GetSystemFolders() override;

  // Clock, texts and the log (memory_clock_log.cpp).
  FileTime SystemTimeNow() override { return startTime + clockMs * 10000; }
  std::string LocalTimeText() override { return localTime; }
  std::uint32_t UniqueNumber() override { return uniqueNumber; }
  bool RandomBytes(std::size_t count, std::string& bytes) override;
  std::string ErrorText(HostError error) override;
  OpenedFile OpenFileToAppend(const std::string& path) override;
  OpenedFile OpenFileToAppendIn(const std::string& folder, const std::string& name) override;
  HostResult AppendToOpenFile(FileId file, const std::string& bytes) override;
  void CloseFile(FileId file) override { openFiles_.erase(file); }
  // How many files are held open now.
  std::size_t HeldFiles() const { return openFiles_.size(); }

  // Exclusions between processes (memory_exclusions.cpp).
  OpenedExclusion OpenExclusion(const std::string& name) override;
  HostResult TakeExclusion(ExclusionId id) override;
  void CloseExclusion(ExclusionId id) override;
  std::string DefaultOwnerSid() override { return defaultOwnerSid; }
  // How many exclusions are open now.
  std::size_t OpenExclusions() const { return exclusions_.size(); }
  // The progress window (memory_window.cpp).
  void OpenProgressWindow(const ProgressTexts& texts, ProgressCounters& counters,
                          unsigned delayMs) override;
  void CloseProgressWindow() override;

 private:
  struct HeldDir {
    std::string key;
    bool removing = false;
    bool forRemoval = true;  // opened with the right to delete it
  };
  std::uint64_t nextFileId_ = 1;
  DeletionForm deletionForm_ = DeletionForm::dfNotAsked;
  // The key of the entry name in the directory at dirKey.
  std::string ChildKey(const std::string& dirKey, const std::string& name) const;
  // The file an action through the held directory at dirKey reaches by entry's name, when it
  // is the one listed; else null, with the error.
  Node* ListedFile(const std::string& dirKey, const DirEntry& entry, HostError& error);
  HostResult MoveKey(const std::string& source, const std::string& target);
  std::map<DirId, HeldDir> heldDirs_;
  ProgressCounters* windowCounters_ = nullptr;  // while a window is open
  unsigned long long nextTick_ = 0;
  // The window's thread, in step with the clock: it shows once its delay is over (or at once
  // for a box: force), and reads the counters once a tick is due.
  void WindowTick(bool force = false);
  void Record(const std::string& call);  // logs a call, then beforeCall
  DirId nextDir_ = 1;
  std::map<FileId, std::string> openFiles_;  // canonical keys
  FileId nextFile_ = 1;
  bool turnsWaitedOut_ = false;
  struct OpenExclusionHandle {
    std::string name;
    int process = 0;     // the process that opened it
    unsigned taken = 0;  // takes through this handle
  };
  std::map<ExclusionId, OpenExclusionHandle> exclusions_;
  ExclusionId nextExclusion_ = 1;
  bool HeldBelow(const std::string& key) const;
  std::string FinalPathOf(const std::string& key) const;
  std::vector<DirEntry> Children(const std::string& key) const;
  struct Running {
    std::string commandLine;
    std::vector<std::string> holds;  // canonical keys
    unsigned long long endsAt = 0;
  };
  std::map<std::string, Node> nodes_;  // key: Canonical(path)
  std::vector<Running> running_;
  bool HeldKey(const std::string& key) const;
  // Whether one of paths reaches the entry at key.
  bool Names(const std::set<std::string>& paths, const std::string& key) const;
  // The key of what path reaches, every link followed; empty when it reaches nothing.
  std::string TargetKey(const std::string& path);
  std::string FullPath(const std::string& path) const;
  std::string Canonical(const std::string& path) const;
  std::string ParentKey(const std::string& key) const;
  void AddDirKey(const std::string& key, const std::string& shown);
  bool DirExists(const std::string& key) const;
  // Why an entry at key is missing: kErrorFileNotFound, or kErrorPathNotFound without its parent.
  HostError Missing(const std::string& key) const;
  bool HasChildren(const std::string& key) const;
  HostResult MakeDirectory(const std::string& path, bool protectedAccess,
                           bool ownUserAccess = false);
  // The access list of the folder at key (every entry, inherit-only ones included).
  FolderAccess AccessOf(const std::string& key, int depth);
  // The registry map's keys of the values in a key and the keys below it.
  std::vector<std::string> RegistryTree(std::uint32_t root, std::uint32_t view,
                                        const std::string& keyPath) const;
};

}  // namespace axsetup
