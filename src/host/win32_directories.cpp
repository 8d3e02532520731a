// The host on Win32, held directories: opened once, then listed and removed through the handle.
// Layering: the Win32 side of host/directories.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   a directory held without delete sharing  cannot be renamed or removed by another process
//   another process's current directory      refuses an open that asks for DELETE (error 32)
//   FileIdBothDirectoryRestartInfo           lists names exactly as stored ("readme." too)
//   disposition set on an empty dir's handle removes it when the handle is closed
//   an open of a directory pending deletion  fails with access denied, STATUS_DELETE_PENDING
//                                            underneath (RtlGetLastNtStatus)
//   POSIX deletion (Windows 10 1709 and on)  frees the name at once, whoever else holds it;
//                                            ignoring the read-only bit only from 1809 (87)
//   an open of a file pending deletion       fails with STATUS_DELETE_PENDING
// Under Wine:
//   a directory link (Unix symlink) opened   opens the target: the handle lacks the reparse
//     with FILE_FLAG_OPEN_REPARSE_POINT      bit, while the path's attributes still show it
//   a file link opened with                  opens its target too: only the file number
//     FILE_OPEN_REPARSE_POINT                tells it from the entry listed
//   POSIX deletion                           fails with error 87 (Wine 8)
//   a handle without FILE_WRITE_ATTRIBUTES   still sets attributes (Windows refuses)
//   a reparse point's tag (FileAttributeTag) a directory link opens as its target: none
//   a deletion through a handle opened on    removes the link's target (the server acts on
//     a directory link                       the resolved path); the handle's number is the
//                                            target's, not the one listed
//   a directory pending deletion             opens like any other, under its name
//   a handle listed again (restarted)        shows its first listing again, not what is there
#include <algorithm>
#include <atomic>

#include "host/win32_support.h"

namespace axsetup {
namespace {

using NtQueryFileCall = LONG(WINAPI*)(HANDLE, NtStatusBlock*, void*, ULONG, int);
using LastStatusCall = LONG(WINAPI*)();

constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);
constexpr LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BA);
constexpr LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);

// The NT status of the call that just failed, where ntdll tells it; 0 otherwise.
LONG LastNtStatus() {
  static const LastStatusCall last = FromNtdll<LastStatusCall>("RtlGetLastNtStatus");
  return last ? last() : 0;
}

constexpr LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);

// A file of a held directory opened by its exact name relative to the directory's handle,
// without following a link (FILE_OPEN_REPARSE_POINT), with the rights DeleteFileW asks for
// (kEntryRights) and no synchronous I/O, sharing everything as DeleteFileW does; kept only
// when it is the entry listed (fileId). Under Wine the open reaches a file link's target: the
// file number tells them apart. An error otherwise, kErrorEntryChanged for another entry,
// kErrorDeletePending for a name pending deletion.
UniqueKernelHandle OpenEntry(HANDLE directory, const DirEntry& entry, HostError& error) {
  static const NtQueryFileCall query = FromNtdll<NtQueryFileCall>("NtQueryInformationFile");
  if (!query) {
    error = ERROR_PROC_NOT_FOUND;
    return UniqueKernelHandle();
  }
  UniqueKernelHandle handle;
  const LONG status = OpenRelative(directory, entry.name, kEntryRights,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kNtOpen,
                                   kNtNonDirectory | kNtOpenReparsePoint, handle);
  if (status < 0) {
    // A directory (or a link to one, under Wine) where a file was listed.
    if (status == kStatusFileIsADirectory || status == kStatusNotADirectory) {
      error = kErrorEntryChanged;
    } else if (status == kStatusDeletePending) {
      error = kErrorDeletePending;  // Win32 would call it access denied
    } else if (status == kStatusObjectNameNotFound) {
      error = kErrorFileNotFound;
    } else {
      error = StatusError(status);
    }
    return UniqueKernelHandle();
  }
  NtStatusBlock io{};
  constexpr int kFileInternalInformation = 6;
  LARGE_INTEGER number{};
  if (query(handle.get(), &io, &number, sizeof number, kFileInternalInformation) < 0 ||
      static_cast<std::uint64_t>(number.QuadPart) != entry.fileId) {
    error = kErrorEntryChanged;
    return UniqueKernelHandle();
  }
  return handle;
}

constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The steps of a deletion on an open entry's handle (see MarkEntryForDeletion).
struct Win32EntryCalls {
  HANDLE handle;
  UniqueKernelHandle writable;  // the second handle, once asked for

  HostError SetDisposition(std::uint32_t flags) {
    if (flags == kDispositionDelete) {
      // Its one member shares its name with a renamed Win32 macro: set it by position.
      FILE_DISPOSITION_INFO disposition = {TRUE};
      return Checked(SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                sizeof disposition))
          .error;
    }
    DWORD ex = flags;
    return Checked(SetFileInformationByHandle(handle, kFileDispositionInfoEx, &ex, sizeof ex))
        .error;
  }
  std::uint32_t Names() {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
               ? standard.NumberOfLinks
               : 0;
  }
  HostError ReopenForAttributes() {
    writable = UniqueKernelHandle(ReOpenFile(handle, FILE_WRITE_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             FILE_FLAG_OPEN_REPARSE_POINT));
    return writable ? 0 : LastError();
  }
  HostError SetAttributes(std::uint32_t attributes) {
    FILE_BASIC_INFO basic{};  // times left as they are (0)
    basic.FileAttributes = attributes;
    return Checked(SetFileInformationByHandle(writable ? writable.get() : handle, FileBasicInfo,
                                              &basic, sizeof basic))
        .error;
  }
};

HostResult MarkHandle(HANDLE handle, DeletionForm& form, std::uint32_t attributes,
                      std::uint32_t& names) {
  Win32EntryCalls calls{handle, UniqueKernelHandle()};
  return MarkEntryForDeletion(calls, form, attributes, names);
}

// The directory at path opened again as OpenDirectory holds one without the right to delete
// it, when it is still the entry that info describes; an empty handle otherwise.
UniqueKernelHandle OpenDirectoryHandle(const std::string& path,
                                       const BY_HANDLE_FILE_INFORMATION& info) {
  UniqueKernelHandle handle(
      CreateFileW(Wide(path).data(), FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION now;
  if (!handle || !GetFileInformationByHandle(handle.get(), &now) ||
      IdentityOf(now) != IdentityOf(info)) {
    return UniqueKernelHandle();
  }
  return handle;
}

}  // namespace

// Under Wine a link opens as its target (the handle's attributes lack the reparse bit) while
// the path still reports the bit: the bit from the path is added, which can only make the
// caller refuse more.
OpenedDirectory Win32Host::OpenDirectory(const std::string& path) {
  OpenedDirectory opened;
  const WideText wide = Wide(path);
  const DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
  const auto open = [&](DWORD rights) {
    return UniqueKernelHandle(
        CreateFileW(wide.data(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  };
  UniqueKernelHandle handle = open(access | DELETE);
  // Another process's current directory refuses an open that asks for deletion. Held
  // without it, the directory still cannot be renamed; only its own removal is then left to
  // RemoveOpenDirectory, which fails while that process stays there.
  const bool forRemoval = static_cast<bool>(handle);
  if (!handle && GetLastError() == ERROR_SHARING_VIOLATION) handle = open(access);
  if (!handle) {
    opened.error = LastError();
    // Windows' one sign of a directory pending deletion.
    if (opened.error == ERROR_ACCESS_DENIED && LastNtStatus() == kStatusDeletePending) {
      opened.error = kErrorDeletePending;
    }
    return opened;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    opened.error = LastError();
    return opened;
  }
  opened.attributes = info.dwFileAttributes;
  const DWORD byPath = GetFileAttributesW(wide.data());
  if (byPath != INVALID_FILE_ATTRIBUTES) opened.attributes |= byPath & FILE_ATTRIBUTE_REPARSE_POINT;
  opened.identity = IdentityOf(info);
  opened.fileNumber = FileNumberOf(handle.get());
  opened.finalPath = FinalPathOf(handle.get(), &wide, &info);
  opened.id = nextDir_++;
  dirs_[opened.id] = std::move(handle);
  held_[opened.id] = HeldState{forRemoval, false, info.dwVolumeSerialNumber};
  return opened;
}

void VisitListing(HANDLE directory,
                  const std::function<void(const FILE_ID_BOTH_DIR_INFO&, std::string)>& visit) {
  // Aligned for the entries' fields; one call fills it with as many entries as fit.
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(directory, kind, buffer.data(), size);
       kind = FileIdBothDirectoryInfo) {
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::size_t units = info->FileNameLength / sizeof(wchar_t);
      const wchar_t* name = info->FileName;
      const bool dots =
          (units == 1 && name[0] == L'.') || (units == 2 && name[0] == L'.' && name[1] == L'.');
      if (!dots) visit(*info, Narrow(name, units));
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

namespace {

// A reparse point's tag, read from the entry itself (opened relative to its directory without
// following it), and for a mount-point tag where it points; 0 and empty where it cannot be
// read. Under Wine a directory link opens as its target, which has no tag: 0.
void ReadReparsePoint(HANDLE directory, DirEntry& entry) {
  entry.reparseTag = 0;
  entry.reparseTarget.clear();
  UniqueKernelHandle handle;
  if (OpenRelative(directory, entry.name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kNtOpen,
                   kNtSynchronous | kNtOpenReparsePoint, handle) < 0) {
    return;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return;
  }
  entry.reparseTag = tag.ReparseTag;
  constexpr DWORD kTagMountPoint = 0xA0000003;    // IO_REPARSE_TAG_MOUNT_POINT
  constexpr DWORD kGetReparsePoint = 0x000900A8;  // FSCTL_GET_REPARSE_POINT
  if (tag.ReparseTag != kTagMountPoint) return;
  // REPARSE_DATA_BUFFER: tag, lengths, then the substitute name's offset and length (bytes,
  // from the path buffer at 16) before the print name's.
  WideText data(16 * 1024 / sizeof(wchar_t));
  DWORD got = 0;
  if (!DeviceIoControl(handle.get(), kGetReparsePoint, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size() * sizeof(wchar_t)), &got, nullptr) ||
      got < 16) {
    return;
  }
  const std::size_t offset = 8 + data[4] / sizeof(wchar_t);
  const std::size_t units = data[5] / sizeof(wchar_t);
  if (offset + units > got / sizeof(wchar_t)) return;
  entry.reparseTarget = Narrow(data.data() + offset, units);
}

}  // namespace

void Win32Host::ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return;
  // Listed again, through a handle of its own: Wine shows a handle's first listing again.
  UniqueKernelHandle again;
  if (std::exchange(held_[dir].listed, true)) {
    constexpr ULONG kNtDirectory = 0x1;  // FILE_DIRECTORY_FILE
    OpenRelative(held->second.get(), "", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kNtOpen,
                 kNtDirectory | kNtSynchronous, again);
    if (!again) return;
  }
  const HANDLE listing = again ? again.get() : held->second.get();
  DirEntry entry;
  VisitListing(listing, [&](const FILE_ID_BOTH_DIR_INFO& info, std::string name) {
    entry.name = std::move(name);
    entry.attributes = info.FileAttributes;
    entry.size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    entry.created = static_cast<FileTime>(info.CreationTime.QuadPart);
    entry.fileId = static_cast<std::uint64_t>(info.FileId.QuadPart);
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      ReadReparsePoint(listing, entry);
    } else {
      entry.reparseTag = 0;
    }
    visit(entry);
  });
}

// Learnt for the volume last deleted from: a run seldom meets a second one.
DeletionForm& Win32Host::FormOf(DirId dir) {
  const auto held = held_.find(dir);
  if (held == held_.end()) return form_;  // nothing of it is deleted
  const std::uint32_t volume = held->second.volume;
  if (volume != formVolume_) {
    formVolume_ = volume;
    form_ = DeletionForm::dfNotAsked;
  }
  return form_;
}

namespace {

EntryDeletion DeleteListed(HANDLE directory, const DirEntry& entry, DeletionForm& form) {
  HostError error = 0;
  const UniqueKernelHandle file = OpenEntry(directory, entry, error);
  if (!file) return EntryDeletion{{error}};
  EntryDeletion deletion;
  deletion.error = MarkHandle(file.get(), form, entry.attributes, deletion.names).error;
  return deletion;
}

// From this many files on, a second thread shares the deletions: under Wine each one waits on
// the server four times, and a second thread keeps it busy while the first waits.
constexpr std::size_t kSharedBatch = 64;

// A batch shared by two threads: each claims the next entry not yet taken and deletes it with
// a form of its own, learnt alike by both; the results are read in order by the caller.
struct SharedBatch {
  struct Result {
    EntryDeletion deletion;
    std::atomic<bool> ready{false};
  };
  std::vector<HANDLE> directories;  // each entry's; null where none is held
  const std::vector<HeldEntry>& entries;
  std::vector<Result> results;  // made once: never moved
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  DeletionForm workerForm = DeletionForm::dfNotAsked;

  // False when none is left to take.
  bool DeleteNext(DeletionForm& form) {
    if (stop.load()) return false;
    const std::size_t i = next.fetch_add(1);
    if (i >= entries.size()) return false;
    results[i].deletion = directories[i] ? DeleteListed(directories[i], entries[i].entry, form)
                                         : EntryDeletion{{ERROR_INVALID_HANDLE}};
    results[i].ready.store(true, std::memory_order_release);
    return true;
  }
};

DWORD WINAPI DeleteShared(void* shared) {
  auto& batch = *static_cast<SharedBatch*>(shared);
  while (batch.DeleteNext(batch.workerForm)) {
  }
  return 0;
}

// The second thread, joined on every way out: nothing of the batch outlives the call.
struct BatchWorker {
  SharedBatch& batch;
  UniqueKernelHandle thread;
  ~BatchWorker() {
    if (!thread) return;
    batch.stop.store(true);
    WaitForSingleObject(thread.get(), INFINITE);
  }
};

}  // namespace

EntryDeletion Win32Host::DeleteEntry(DirId dir, const DirEntry& entry) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return EntryDeletion{{ERROR_INVALID_HANDLE}};
  return DeleteListed(held->second.get(), entry, FormOf(dir));
}

void Win32Host::DeleteEntries(const std::vector<HeldEntry>& entries, const EntryDone& done) {
  if (entries.empty()) return;
  std::vector<HANDLE> directories;
  directories.reserve(entries.size());
  for (const HeldEntry& entry : entries) {
    const auto held = dirs_.find(entry.dir);
    directories.push_back(held == dirs_.end() ? nullptr : held->second.get());
  }
  SharedBatch batch{std::move(directories), entries,
                    std::vector<SharedBatch::Result>(entries.size())};
  // The first alone: the volume's form is learnt before two threads ask for it.
  DeletionForm mine = FormOf(entries[0].dir);
  batch.DeleteNext(mine);
  batch.workerForm = mine;
  {
    // Below that size this thread alone deletes each entry just before its result is taken.
    BatchWorker second{batch, UniqueKernelHandle(entries.size() < kSharedBatch
                                                     ? nullptr
                                                     : CreateThread(nullptr, 0, DeleteShared,
                                                                    &batch, 0, nullptr))};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Waiting on the server for an event would cost what the second thread saves.
      while (!batch.results[i].ready.load(std::memory_order_acquire)) {
        if (!batch.DeleteNext(mine)) SwitchToThread();
      }
      done(i, batch.results[i].deletion);
    }
  }
  // Each form only moves on, as refusals teach it: the furthest holds for the volume.
  DeletionForm& form = FormOf(entries[0].dir);
  form = std::max(form, std::max(mine, batch.workerForm));
}

HostResult Win32Host::MoveEntry(DirId dir, const DirEntry& entry, const std::string& target) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return HostResult{ERROR_INVALID_HANDLE};
  HostError error = 0;
  const UniqueKernelHandle file = OpenEntry(held->second.get(), entry, error);
  if (!file) return HostResult{error};
  // FILE_RENAME_INFO ends in its name: room for it after the fixed part.
  const WideText wide = Wide(target);
  const std::size_t units = wide.empty() ? 0 : wide.size() - 1;
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (units + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(units * sizeof(wchar_t));
  std::copy(wide.begin(), wide.end(), rename->FileName);
  return Checked(SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                            static_cast<DWORD>(buffer.size())));
}

// An entry of a held directory opened relative to it by its exact listed name without
// following a link, kept only when it is the entry listed (its file number) and shows a reparse
// point exactly when link says so: else kErrorEntryChanged. Windows opens a link itself; Wine
// its target, whose number is not the one listed (a deletion through that handle would remove
// the target). Its attributes in attributes.
static UniqueKernelHandle OpenListed(HANDLE directory, const DirEntry& entry, ACCESS_MASK access,
                                     ULONG share, ULONG options, bool link, HostError& error,
                                     std::uint32_t& attributes) {
  static const NtQueryFileCall query = FromNtdll<NtQueryFileCall>("NtQueryInformationFile");
  if (!query) {
    error = ERROR_PROC_NOT_FOUND;
    return UniqueKernelHandle();
  }
  UniqueKernelHandle handle;
  const LONG status = OpenRelative(directory, entry.name, access, share, kNtOpen,
                                   options | kNtOpenReparsePoint, handle);
  if (status < 0) {
    error = status == kStatusNotADirectory ? kErrorEntryChanged : StatusError(status);
    return UniqueKernelHandle();
  }
  NtStatusBlock io{};
  constexpr int kFileInternalInformation = 6;
  constexpr int kFileAttributeTagInformation = 35;
  LARGE_INTEGER number{};
  ULONG tag[2] = {};  // its attributes, then its reparse tag
  if (query(handle.get(), &io, &number, sizeof number, kFileInternalInformation) < 0 ||
      static_cast<std::uint64_t>(number.QuadPart) != entry.fileId ||
      query(handle.get(), &io, tag, sizeof tag, kFileAttributeTagInformation) < 0 ||
      ((tag[0] & FILE_ATTRIBUTE_REPARSE_POINT) != 0) != link) {
    error = kErrorEntryChanged;
    return UniqueKernelHandle();
  }
  attributes = tag[0];
  return handle;
}

// Each child of a tree is held as the tree's root is: without delete sharing, so that nobody
// can rename it away while the walk is below it.
OpenedDirectory Win32Host::OpenEntryDirectory(DirId dir, const DirEntry& entry) {
  OpenedDirectory opened;
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) {
    opened.error = ERROR_INVALID_HANDLE;
    return opened;
  }
  constexpr ULONG kNtDirectory = 0x1;  // FILE_DIRECTORY_FILE
  const DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
  const auto open = [&](DWORD rights) {
    return OpenListed(held->second.get(), entry, rights, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      kNtDirectory | kNtSynchronous, false, opened.error, opened.attributes);
  };
  UniqueKernelHandle handle = open(access | DELETE);
  // Another process's current directory refuses an open that asks for deletion.
  const bool forRemoval = static_cast<bool>(handle);
  if (!handle && opened.error == ERROR_SHARING_VIOLATION) handle = open(access);
  if (!handle) return opened;
  opened.error = 0;
  const std::uint32_t volume = held_[dir].volume;  // a mount point is never entered
  opened.id = nextDir_++;
  dirs_[opened.id] = std::move(handle);
  held_[opened.id] = HeldState{forRemoval, false, volume};
  return opened;
}

HostResult Win32Host::RemoveLinkEntry(DirId dir, const DirEntry& entry) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return HostResult{ERROR_INVALID_HANDLE};
  HostError error = 0;
  std::uint32_t attributes = 0;
  const UniqueKernelHandle link = OpenListed(
      held->second.get(), entry, DELETE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, true, error, attributes);
  if (!link) return HostResult{error};
  std::uint32_t names = 0;
  return MarkHandle(link.get(), FormOf(dir), 0, names);
}

bool Win32Host::HeldForRemoval(DirId dir) {
  const auto held = held_.find(dir);
  return held != held_.end() && held->second.forRemoval;
}

HostResult Win32Host::RemoveOpenDirectory(DirId dir) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return HostResult{ERROR_INVALID_HANDLE};
  std::uint32_t names = 0;
  const HostResult marked = MarkHandle(held->second.get(), FormOf(dir), 0, names);
  if (marked) return marked;
  const HostError error = marked.error;
  if (error != ERROR_ACCESS_DENIED) return HostResult{error};
  // Held without the right to delete (see OpenDirectory): ask for it again through the final
  // path. The held handle does not share deletion, so it goes first; the identity makes sure
  // that what is opened again is the very directory, whatever was put at that path meanwhile.
  const std::string finalPath = FinalPathOf(held->second.get());
  BY_HANDLE_FILE_INFORMATION first;
  if (finalPath.empty() || !GetFileInformationByHandle(held->second.get(), &first)) {
    return HostResult{error};
  }
  held->second.reset();
  UniqueKernelHandle again(CreateFileW(
      Wide(finalPath).data(), DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const HostError reopenError = again ? 0 : LastError();
  BY_HANDLE_FILE_INFORMATION second;
  if (!again || !GetFileInformationByHandle(again.get(), &second) ||
      IdentityOf(first) != IdentityOf(second)) {
    // Held again as before where it is still there, so that the caller keeps what it checked.
    held->second = OpenDirectoryHandle(finalPath, first);
    return HostResult{again ? error : reopenError};
  }
  if (const HostResult markedAgain = MarkHandle(again.get(), FormOf(dir), 0, names); !markedAgain) {
    return markedAgain;
  }
  // Held by the new handle now; the entry goes when CloseDirectory closes it.
  held->second = std::move(again);
  return HostResult{};
}

void Win32Host::CloseDirectory(DirId dir) {
  dirs_.erase(dir);
  held_.erase(dir);
}

}  // namespace axsetup
