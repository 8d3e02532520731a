// The host on Win32, held directories: opened once, then listed and removed through the handle.
// Layering: the Win32 side of host/directories.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   a directory held without delete sharing  cannot be renamed or removed by another process
//   another process's current directory      refuses an open that asks for DELETE (error 32)
//   FileIdBothDirectoryRestartInfo           lists names exactly as stored ("readme." too)
//   disposition set on an empty dir's handle removes it when the handle is closed
// Under Wine:
//   a directory link (Unix symlink) opened   opens the target: the handle lacks the reparse
//     with FILE_FLAG_OPEN_REPARSE_POINT      bit, while the path's attributes still show it
#include "host/win32_support.h"

namespace axsetup {
namespace {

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
  if (!handle && GetLastError() == ERROR_SHARING_VIOLATION) handle = open(access);
  if (!handle) {
    opened.error = LastError();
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

void Win32Host::ListOpenDirectory(DirId dir, const std::function<void(const DirEntry&)>& visit) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return;
  DirEntry entry;
  VisitListing(held->second.get(), [&](const FILE_ID_BOTH_DIR_INFO& info, std::string name) {
    entry.name = std::move(name);
    entry.attributes = info.FileAttributes;
    entry.size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    entry.created = static_cast<FileTime>(info.CreationTime.QuadPart);
    visit(entry);
  });
}

HostResult Win32Host::RemoveOpenDirectory(DirId dir) {
  const auto held = dirs_.find(dir);
  if (held == dirs_.end()) return HostResult{ERROR_INVALID_HANDLE};
  // Its one member shares its name with a renamed Win32 macro: set it by position.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (SetFileInformationByHandle(held->second.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    return HostResult{};
  }
  const HostError error = GetLastError();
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
  if (!SetFileInformationByHandle(again.get(), FileDispositionInfo, &disposition,
                                  sizeof disposition)) {
    return HostResult{LastError()};
  }
  // Held by the new handle now; the entry goes when CloseDirectory closes it.
  held->second = std::move(again);
  return HostResult{};
}

void Win32Host::CloseDirectory(DirId dir) { dirs_.erase(dir); }

}  // namespace axsetup
