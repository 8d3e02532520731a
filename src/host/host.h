// The operations the program's logic needs from Windows, and nothing more.
// Layering: every file outside src/host/win32_host.cpp and the entry point is plain C++ that
// reaches the system only through this interface; tests substitute the in-memory host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace axsetup {

// Texts are UTF-8, kept valid for names that are not valid UTF-16 (see host/wtf8.h); the
// host converts them at its boundary, so every name works whatever the system's code page.

// Message box styles and answers, with their Win32 values.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNoWarning = 0x34;      // MB_YESNO | MB_ICONWARNING
constexpr unsigned kMbErrorTaskModal = 0x2010;  // MB_ICONERROR | MB_TASKMODAL
constexpr int kIdYes = 6;

// Show states.
constexpr int kSwShowNormal = 1;
constexpr int kSwShowNa = 8;

// File attribute bits.
constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrHidden = 0x02;
constexpr std::uint32_t kAttrSystem = 0x04;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrArchive = 0x20;
constexpr std::uint32_t kAttrReparsePoint = 0x400;   // a junction, symbolic link or mount point
constexpr std::uint32_t kNoAttributes = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES: nothing there

// A Windows error number (GetLastError), read right after the call that failed; 0 for success.
using HostError = std::uint32_t;
constexpr HostError kErrorFileNotFound = 2;
constexpr HostError kErrorPathNotFound = 3;
constexpr HostError kErrorAccessDenied = 5;
constexpr HostError kErrorSharingViolation = 32;
constexpr HostError kErrorDirNotEmpty = 145;
constexpr HostError kErrorAlreadyExists = 183;
constexpr HostError kErrorNotSameDevice = 17;

// What a changing call achieved: success, or why not.
struct HostResult {
  HostError error = 0;
  explicit operator bool() const { return error == 0; }
};

// Waits without a bound.
constexpr unsigned kWaitForever = 0xFFFFFFFF;

// What starting a program achieved.
struct StartResult {
  HostError error = 0;         // why it could not be started; 0 when it was
  bool ended = false;          // it ended within the wait
  std::uint32_t exitCode = 0;  // its exit code, when it ended
  explicit operator bool() const { return error == 0; }
};

// A time as Windows counts it in a FILETIME: 100-nanosecond units since 1601 (UTC).
using FileTime = std::uint64_t;
constexpr FileTime kFileTimeSecond = 10000000;

struct DirEntry {
  std::string name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;  // bytes, for a file
  FileTime created = 0;    // when the entry was made, as the file system reports it
};

// A directory the host holds open for the caller; kNoDir for none.
using DirId = std::uint32_t;
constexpr DirId kNoDir = 0;

// What opening a directory found.
struct OpenedDirectory {
  DirId id = kNoDir;  // set when it was opened
  HostError error = 0;
  // The entry's own attributes: a link's, not its target's (see OpenDirectory).
  std::uint32_t attributes = 0;
  // Where the system says the open entry lies, every link resolved, as it reports it
  // (\\?\C:\Real, \\?\UNC\server\share\x); empty when it cannot tell, or when what it
  // reports names another entry (Wine drops a trailing dot or blank from a name in it).
  std::string finalPath;
  // Which entry it is (its volume and file number): equal to GetFileIdentity of every path
  // that leads to it.
  std::string identity;
  // Its file number alone (as GetFileNumber gives it); empty when the system cannot tell.
  std::string fileNumber;
  explicit operator bool() const { return id != kNoDir; }
};

// The longest settings value read, in UTF-16 units; a longer one counts as missing.
constexpr std::size_t kMaxSettingLength = 32767;

// What a registry read found.
enum class RegistryValueKind { rvMissing, rvNotText, rvText };

struct RegistryValue {
  RegistryValueKind kind = RegistryValueKind::rvMissing;
  std::string text;  // set for rvText
};

// Registry views, as their Win32 access flags. The default is the process's own view (the
// 32-bit one for this program). On 64-bit Windows HKLM\Software differs between the 32-bit
// and the 64-bit view, while HKCU\Software is one key in both; 32-bit Windows has one view.
constexpr std::uint32_t kRegistryDefaultView = 0;
constexpr std::uint32_t kRegistry64BitView = 0x0100;  // KEY_WOW64_64KEY
constexpr std::uint32_t kRegistry32BitView = 0x0200;  // KEY_WOW64_32KEY

class Host {
 public:
  virtual ~Host() = default;

  // Shows a box with no owner and blocks until it is dismissed; returns the button id.
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;

  // Starts a command line with a show state. With waitMs > 0, waits that long at most for the
  // program to end (kWaitForever: until it ends), and reports whether it did and its exit code.
  virtual StartResult StartProgram(const std::string& commandLine, int showState,
                                   unsigned waitMs) = 0;

  // True only for an existing entry that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  // The attributes of the entry itself (a link's own, not its target's); kNoAttributes when
  // there is none.
  virtual std::uint32_t GetAttributes(const std::string& path) = 0;
  // Replaces all attributes; the result is not reported.
  virtual void SetFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual HostResult CopyFile(const std::string& source, const std::string& target,
                              bool failIfExists) = 0;
  virtual HostResult DeleteFile(const std::string& path) = 0;
  // Fails when the directory already exists.
  virtual HostResult CreateDirectory(const std::string& path) = 0;
  virtual HostResult RemoveDirectory(const std::string& path) = 0;
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  // Asks the system to delete a file, or remove an empty directory, at the next restart; the
  // request is queued behind earlier ones and carried out in order. Fails when the process
  // lacks the right to make it. Whether the entry exists is not checked now.
  virtual HostResult DeleteAtRestart(const std::string& path) = 0;
  // The absolute form of a path, resolved against the current directory; empty on failure.
  virtual std::string GetFullPath(const std::string& path) = 0;
  // The root of the volume that holds path (with a trailing backslash), as the system reports
  // it; empty when the system cannot tell.
  virtual std::string GetVolumePath(const std::string& path) = 0;
  // Visits every entry that the pattern matches, "." and ".." included, in the host's order.
  // The visitor may delete the entries it is shown; the search is closed on every path out.
  virtual void ListDirectory(const std::string& pattern,
                             const std::function<void(const DirEntry&)>& visit) = 0;

  virtual std::string GetWindowsDirectory() = 0;
  virtual std::string GetSystemDirectory() = 0;
  // The temporary path with its trailing backslash, or empty when the query fails.
  virtual std::string GetTempPath() = 0;
  // The program's own full path (argument 0).
  virtual std::string GetModuleFileName() = 0;
  virtual std::string GetCommandLine() = 0;
  // A number that differs between runs, to name fresh directories.
  virtual std::uint32_t UniqueNumber() = 0;
  // The system's text for an error number, without a trailing line break; empty when it has
  // none.
  virtual std::string ErrorText(HostError error) = 0;
  // The local date and time as "YYYY-MM-DD HH:MM:SS".
  virtual std::string LocalTimeText() = 0;
  // Appends bytes to a file, creating it when it is missing; other writers may append too.
  virtual HostResult AppendToFile(const std::string& path, const std::string& bytes) = 0;

  // A profile string read whole, with an empty default; empty also for a value longer than
  // kMaxSettingLength, which is never handed out cut.
  virtual std::string GetProfileString(const std::string& path, const std::string& section,
                                       const std::string& key) = 0;
  // Reads a value with read access only; the key is opened for this call alone.
  // root is the numeric value of a predefined root handle; keyPath may start with a backslash.
  virtual RegistryValue ReadRegistryValue(std::uint32_t root, const std::string& keyPath,
                                          const std::string& valueName) = 0;

  // Whether the process runs with an elevated token: an administrator's full rights.
  virtual bool IsElevated() = 0;
  // Creates a directory with an explicit, protected access list (nothing inherited): SYSTEM and
  // Administrators have full control, nobody else anything, and what is made inside inherits
  // the same. Fails when the directory already exists.
  virtual HostResult CreateProtectedDirectory(const std::string& path) = 0;
  // Gives a file another name on its own volume (fails across volumes: kErrorNotSameDevice;
  // fails when the target exists). A running program's file can be moved.
  virtual HostResult MoveFile(const std::string& source, const std::string& target) = 0;
  // Reads a whole file into bytes; fails when it holds more than maxBytes.
  virtual HostResult ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                                   std::string& bytes) = 0;
  // The current time, as DirEntry.created counts it.
  virtual FileTime SystemTimeNow() = 0;
  // The same read in a registry view.
  virtual RegistryValue ReadRegistryValueInView(std::uint32_t root, std::uint32_t view,
                                                const std::string& keyPath,
                                                const std::string& valueName) = 0;
  // The names of the keys directly under a key in a view, in the registry's order; none when
  // the key is missing or cannot be listed.
  virtual std::vector<std::string> ListRegistryKeys(std::uint32_t root, std::uint32_t view,
                                                    const std::string& keyPath) = 0;
  // Deletes a key in a view with every key below it and their values. Fails with error 2 when
  // the key is missing and with error 5 without the right; what it deleted before a failure
  // stays deleted.
  virtual HostResult DeleteRegistryTree(std::uint32_t root, std::uint32_t view,
                                        const std::string& keyPath) = 0;
  // The long form of an existing path: every short (8.3) name in it replaced by the name it
  // stands for. Empty when the path does not name an entry.
  virtual std::string GetLongPath(const std::string& path) = 0;
  // Opens the directory at path without following a link in its last component, and holds it
  // until CloseDirectory: while it is held it can be neither renamed nor removed by anyone
  // else (no delete sharing), so its final path keeps naming it. Where another handle, such as
  // a process's current directory, does not share deletion, it is held without the right to
  // delete it; RemoveOpenDirectory then asks for that right again. Windows opens a
  // link itself; Wine opens its target, and the Win32 host then marks the entry as a link by
  // what the path reports, so a link is always shown as one.
  virtual OpenedDirectory OpenDirectory(const std::string& path) = 0;
  // Visits every entry of a held directory through its handle, "." and ".." left out, with
  // each name exactly as stored (trailing dots and blanks included), from a listing taken in
  // pieces: the visitor may delete the entries it is shown.
  virtual void ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) = 0;
  // Removes a held directory through its handle, which works only when it is empty; it goes
  // when it is closed. Never used on a link, which Wine would have opened as its target.
  virtual HostResult RemoveOpenDirectory(DirId dir) = 0;
  virtual void CloseDirectory(DirId dir) = 0;
  // The final path (as in OpenedDirectory) of what path names, every link followed; empty when
  // it cannot be opened.
  virtual std::string GetFinalPath(const std::string& path) = 0;
  // Which entry path leads to, every link followed (its volume and file number, as text):
  // two paths give the same identity exactly when they reach the same entry. Empty when it
  // cannot be opened.
  virtual std::string GetFileIdentity(const std::string& path) = 0;
  // The folders the system reports as holding more than one installation: the Windows and
  // system directories, the profiles, the current user's shell folders, Program Files and
  // Common Files of both registry views, ProgramData, the temporary directory. As reported,
  // unresolved; some may not exist.
  virtual std::vector<std::string> GetSystemFolders() = 0;
  // The file number of the entry path leads to, every link followed, without its volume: much
  // cheaper than GetFileIdentity under Wine, which asks a service for every volume serial.
  // Paths that reach the same entry give the same number (and OpenedDirectory.fileNumber
  // gives it too), so a differing number rules the entry out; entries on two volumes may
  // share one, so only GetFileIdentity can tell that they are the same. Empty when it cannot
  // be opened or the system cannot tell.
  virtual std::string GetFileNumber(const std::string& path) = 0;
};

}  // namespace axsetup
