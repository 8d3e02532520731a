// What the host's Win32 files share: the handle owners, the one place where texts are
// converted, the readers of texts whose length is not known beforehand, and the class whose
// operations those files define, one concern each.
// Layering: the Win32 side of the host; included only by src/host/win32_*.cpp.
#pragma once

#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on

#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/entry_deletion.h"
#include "host/host.h"
#include "host/unique_handle.h"
#include "host/wtf8.h"

namespace axsetup {

struct FindTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
struct KernelTraits {
  using Type = HANDLE;
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { CloseHandle(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static bool IsValid(Type h) { return h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
struct LocalMemoryTraits {
  using Type = void*;
  static bool IsValid(Type h) { return h != nullptr; }
  static Type Empty() { return nullptr; }
  static void Close(Type h) { LocalFree(h); }
};
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;
using UniqueKernelHandle = UniqueHandle<KernelTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

// ntdll is in every process: its calls are looked up there rather than imported, so that the
// import table keeps its four DLLs. Null where it lacks the name.
template <typename Call>
Call FromNtdll(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

struct NtStatusBlock {
  void* status;
  ULONG_PTR information;
};

// NtCreateFile's dispositions and options, which the user-mode headers lack.
constexpr ULONG kNtOpen = 1;                     // FILE_OPEN
constexpr ULONG kNtCreate = 2;                   // FILE_CREATE: only where no entry of the name is
constexpr ULONG kNtSynchronous = 0x20;           // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNtNonDirectory = 0x40;          // FILE_NON_DIRECTORY_FILE
constexpr ULONG kNtOpenReparsePoint = 0x200000;  // FILE_OPEN_REPARSE_POINT: a link itself

// Opens the entry name relative to a directory's handle (NtCreateFile with a root directory,
// the name compared without case as Win32 opens compare it): the only open that names an entry
// by the directory it lies in rather than by a path, so that nothing on a path can be swapped
// under it. Returns the NT status (negative: failed, and handle stays empty);
// STATUS_PROCEDURE_NOT_FOUND where ntdll lacks the call.
LONG OpenRelative(HANDLE directory, const std::string& name, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, UniqueKernelHandle& handle);

// The Windows error for an NT status.
HostError StatusError(LONG status);

// Zero-terminated UTF-16. A vector rather than std::wstring: the wide string's library code
// alone would add about 35 KB to the exe.
using WideText = std::vector<wchar_t>;

// Every text crosses here: the program holds WTF-8, Windows takes and gives UTF-16.
WideText Wide(const std::string& text);
std::string Narrow(const wchar_t* units, std::size_t count);
std::string Narrow(const wchar_t* units);

// The error of the call that just failed, read before anything can overwrite it.
inline HostError LastError() { return static_cast<HostError>(GetLastError()); }

// The result of a call that returned nonzero on success, with the error read right after it.
HostResult Checked(BOOL succeeded);

inline FileTime FromFileTime(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Reads a text from a query that returns the length it wrote, or the room it needs when the
// room given is too small; asks again until it fits.
template <typename Query>
std::string ReadInFull(DWORD initialRoom, Query query) {
  WideText buffer(initialRoom);
  for (;;) {
    const DWORD n = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return Narrow(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

// Reads a text from a query that returns the length it needs including the terminating zero,
// as ExpandEnvironmentStringsW does.
template <typename Query>
std::string ReadCounted(DWORD initialRoom, Query query) {
  WideText buffer(initialRoom);
  for (;;) {
    const DWORD n = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n <= buffer.size()) return Narrow(buffer.data());
    buffer.resize(n);
  }
}

// Opens what path names for its attributes alone, every link followed, sharing everything: a
// look that never stands in anyone's way. Defined with the other path queries.
UniqueKernelHandle OpenForQuery(const std::string& path);
// The final path of an open handle, as the system reports it with its drive letter, once it is
// seen to name that very entry; empty when it cannot be told. openedBy, when given, is the
// path the handle was opened by, and info what the handle itself told of its entry: each
// spares a request where it can.
std::string FinalPathOf(HANDLE handle, const WideText* openedBy = nullptr,
                        const BY_HANDLE_FILE_INFORMATION* info = nullptr);
// Visits every entry of a directory handle's listing, "." and ".." left out, with its name
// exactly as stored, from a listing taken in pieces. Defined with the held directories.
void VisitListing(HANDLE directory,
                  const std::function<void(const FILE_ID_BOTH_DIR_INFO&, std::string)>& visit);
// The file number of an open entry alone; empty when the system cannot tell.
std::string FileNumberOf(HANDLE handle);
// Which entry an open handle reaches, as text: its volume and file number.
std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);
// A SID as text (S-1-5-18); empty when it cannot be converted. Defined with the programs.
std::string SidText(PSID sid);

// The progress window's thread and what it shares with the work; ended by its deleter.
// Defined with the window.
struct ProgressSession;
struct ProgressSessionEnd {
  void operator()(ProgressSession* session) const;
};
// Shows a box owned by the session's window, on the window's thread, and waits for the answer.
int ShowBoxOverWindow(ProgressSession& session, const WideText& text, const WideText& caption,
                      unsigned style);

class Win32Host final : public Host {
 public:
  // Screen and programs (win32_programs.cpp).
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  StartResult StartProgram(const std::string& commandLine, int showState, unsigned waitMs,
                           const std::string& currentDirectory, bool endsWithThis) override;
  std::string GetModuleFileName() override;
  std::string GetCommandLine() override;
  bool IsElevated() override;
  std::string GetUserSid() override;
  WindowStation GetWindowStation() override;
  std::string GetWindowsVersion() override;

  // Files and directories by path (win32_files.cpp).
  bool FileExists(const std::string& path) override;
  std::uint32_t GetAttributes(const std::string& path) override;
  void SetFileAttributes(const std::string& path, std::uint32_t attributes) override;
  HostResult CopyFile(const std::string& source, const std::string& target,
                      bool failIfExists) override;
  HostResult MoveFile(const std::string& source, const std::string& target) override;
  HostResult DeleteFile(const std::string& path) override;
  HostResult DeleteAtRestart(const std::string& path) override;
  std::vector<std::string> PendingDeletionsAtRestart() override;
  HostResult ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                           std::string& bytes) override;
  HostResult CreateDirectory(const std::string& path, DirectoryAccess access) override;
  HostResult RemoveDirectory(const std::string& path) override;
  bool SetCurrentDirectory(const std::string& path) override;
  void ListDirectory(const std::string& pattern,
                     const std::function<void(const DirEntry&)>& visit) override;
  FolderAccess GetFolderAccess(const std::string& path) override;

  // Held directories (win32_directories.cpp).
  OpenedDirectory OpenDirectory(const std::string& path) override;
  void ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) override;
  EntryDeletion DeleteEntry(DirId dir, const DirEntry& entry) override;
  void DeleteEntries(const std::vector<HeldEntry>& entries, const EntryDone& done) override;
  HostResult MoveEntry(DirId dir, const DirEntry& entry, const std::string& target) override;
  OpenedDirectory OpenEntryDirectory(DirId dir, const DirEntry& entry) override;
  HostResult RemoveLinkEntry(DirId dir, const DirEntry& entry) override;
  bool HeldForRemoval(DirId dir) override;
  HostResult RemoveOpenDirectory(DirId dir) override;
  void CloseDirectory(DirId dir) override;

  // What a path names (win32_paths.cpp).
  std::string GetFullPath(const std::string& path) override;
  std::string GetLongPath(const std::string& path) override;
  std::string GetVolumePath(const std::string& path) override;
  std::string GetFinalPath(const std::string& path) override;
  std::string GetFileIdentity(const std::string& path) override;
  std::string GetFileNumber(const std::string& path) override;
  std::vector<std::string> GetFileNumbers(const std::vector<std::string>& paths) override;

  // Settings files and the registry (win32_registry.cpp).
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

  // System folders (win32_system_folders.cpp).
  std::string GetWindowsDirectory() override;
  std::string GetSystemDirectory() override;
  std::string GetTempPath() override;
  std::vector<std::string> GetSystemFolders() override;

  // Clock, texts and the log (win32_clock_log.cpp).
  FileTime SystemTimeNow() override;
  std::string LocalTimeText() override;
  std::uint32_t UniqueNumber() override;
  bool RandomBytes(std::size_t count, std::string& bytes) override;
  std::string ErrorText(HostError error) override;
  OpenedFile OpenFileToAppend(const std::string& path) override;
  OpenedFile OpenFileToAppendIn(const std::string& folder, const std::string& name) override;
  HostResult AppendToOpenFile(FileId file, const std::string& bytes) override;
  void CloseFile(FileId file) override;

  // Exclusions between processes (win32_exclusions.cpp).
  OpenedExclusion OpenExclusion(const std::string& name) override;
  HostResult TakeExclusion(ExclusionId id) override;
  void CloseExclusion(ExclusionId id) override;
  std::string DefaultOwnerSid() override;

  // The progress window (win32_window.cpp).
  void OpenProgressWindow(const ProgressTexts& texts, ProgressCounters& counters,
                          unsigned delayMs) override;
  void CloseProgressWindow() override;

 private:
  struct HeldMutex {
    UniqueKernelHandle mutex;
    unsigned taken = 0;  // how often this process took it
  };
  std::map<ExclusionId, HeldMutex> exclusions_;
  ExclusionId nextExclusion_ = 1;
  std::unique_ptr<ProgressSession, ProgressSessionEnd> window_;
  std::map<DirId, UniqueKernelHandle> dirs_;
  struct HeldState {
    bool forRemoval;       // opened with the right to delete it
    bool listed;           // once: a listing again takes a handle of its own
    std::uint32_t volume;  // its volume's serial number
  };
  std::map<DirId, HeldState> held_;
  DirId nextDir_ = 1;
  // The form of deletion the volume of that serial number took.
  std::uint32_t formVolume_ = 0;
  DeletionForm form_ = DeletionForm::dfNotAsked;
  DeletionForm& FormOf(DirId dir);
  std::map<FileId, UniqueKernelHandle> files_;
  FileId nextFile_ = 1;
  bool turnsWaitedOut_ = false;  // a turn was kept past its bound: none is waited for again
  std::vector<UniqueKernelHandle> jobs_;  // programs that end with this process
};

}  // namespace axsetup
