// The host on Win32, files and directories by path.
// Layering: the Win32 side of host/files.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed on Windows and Wine, and relied on by the callers:
//   DeleteFile on a read-only file      fails (error 5) until the attribute is cleared
//   DeleteFile on a running exe/DLL     fails (error 5)
//   DeleteFile on a file open elsewhere fails (error 32) unless opened with delete sharing
//   RemoveDirectory on a non-empty dir  fails (error 145)
//   RemoveDirectory on a process's cwd  fails (error 32)
//   MoveFileEx (no flags), running exe  succeeds on its volume; error 17 across volumes
//   MoveFileEx, delay until reboot      needs administrator rights (HKLM's Session Manager)
// Under Wine (observed, not relied on):
//   a protected access list             accepted, not kept: the directory reads back with the
//                                       default list (SYSTEM, the user, Everyone read)
//   a listing's creation time           the entry's last-write time
//   a folder's access list              made up from the Unix mode: SYSTEM and the running user
//                                       with full rights, Everyone reading; nobody else (o+w
//                                       gives Everyone 0x1301ff: deleting entries, not the list)
#include "host/win32_support.h"
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

namespace axsetup {
namespace {

// Whether the volume that holds path keeps access lists at all (FAT does not, and reports
// none for every folder, or one made up).
bool KeepsAccessLists(const std::string& path) {
  wchar_t volume[MAX_PATH + 1];
  DWORD flags = 0;
  return GetVolumePathNameW(Wide(path).data(), volume, MAX_PATH + 1) &&
         GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_PERSISTENT_ACLS);
}

}  // namespace

bool Win32Host::FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint32_t Win32Host::GetAttributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).data());
}

void Win32Host::SetFileAttributes(const std::string& path, std::uint32_t attributes) {
  SetFileAttributesW(Wide(path).data(), attributes);
}

HostResult Win32Host::CopyFile(const std::string& source, const std::string& target,
                               bool failIfExists) {
  return Checked(CopyFileW(Wide(source).data(), Wide(target).data(), failIfExists));
}

// No MOVEFILE_COPY_ALLOWED: a copy across volumes would leave the source where it was.
HostResult Win32Host::MoveFile(const std::string& source, const std::string& target) {
  return Checked(MoveFileExW(Wide(source).data(), Wide(target).data(), 0));
}

HostResult Win32Host::DeleteFile(const std::string& path) {
  return Checked(DeleteFileW(Wide(path).data()));
}

// Writes HKLM's PendingFileRenameOperations, which takes administrator rights.
HostResult Win32Host::DeleteAtRestart(const std::string& path) {
  return Checked(MoveFileExW(Wide(path).data(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

// PendingFileRenameOperations holds pairs of strings, the entry and its new name; an empty new
// name deletes the entry. Read with read access only, which every user has.
std::vector<std::string> Win32Host::PendingDeletionsAtRestart() {
  std::vector<std::string> paths;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &opened) != ERROR_SUCCESS) {
    return paths;
  }
  const UniqueRegKey key(opened);
  const wchar_t* const name = L"PendingFileRenameOperations";
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ) {
    return paths;
  }
  // Zeroed with room to spare: the stored list need not end in its two zeros.
  WideText data(size / sizeof(wchar_t) + 2, L'\0');
  DWORD room = static_cast<DWORD>((data.size() - 2) * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &room) != ERROR_SUCCESS) {
    return paths;
  }
  std::vector<std::string> strings;
  for (std::size_t at = 0; at < room / sizeof(wchar_t);) {
    const std::size_t length = std::wcslen(data.data() + at);
    strings.push_back(Narrow(data.data() + at, length));
    at += length + 1;
  }
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i].empty() || !strings[i + 1].empty()) continue;
    const std::string& path = strings[i];
    paths.push_back(path.rfind("\\??\\", 0) == 0 ? path.substr(4) : path);
  }
  return paths;
}

HostResult Win32Host::ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                                    std::string& bytes) {
  bytes.clear();
  // Delete sharing, so that reading never stops anyone's deletion of the file.
  UniqueKernelHandle file(CreateFileW(Wide(path).data(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return HostResult{LastError()};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return HostResult{LastError()};
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    return HostResult{ERROR_FILE_TOO_LARGE};
  }
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &read,
                    nullptr)) {
      return HostResult{LastError()};
    }
    if (read == 0) break;  // the file shrank meanwhile
    done += read;
  }
  bytes.resize(done);
  return HostResult{};
}

// Protected: SYSTEM and Administrators (and for daOwnUser the running user), full control, for
// the directory and all it will hold; P: no rights come from the parent.
HostResult Win32Host::CreateDirectory(const std::string& path, DirectoryAccess access) {
  if (access == DirectoryAccess::daInherited) {
    return Checked(CreateDirectoryW(Wide(path).data(), nullptr));
  }
  std::string list = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (access == DirectoryAccess::daOwnUser) {
    const std::string user = GetUserSid();
    if (user.empty()) return HostResult{ERROR_NO_SUCH_USER};
    list += "(A;OICI;FA;;;" + user + ")";
  }
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(list).data(), SDDL_REVISION_1,
                                                            &made, nullptr)) {
    return HostResult{LastError()};
  }
  UniqueLocalMemory descriptor(made);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
  return Checked(CreateDirectoryW(Wide(path).data(), &attributes));
}

HostResult Win32Host::RemoveDirectory(const std::string& path) {
  return Checked(RemoveDirectoryW(Wide(path).data()));
}

bool Win32Host::SetCurrentDirectory(const std::string& path) {
  return SetCurrentDirectoryW(Wide(path).data()) != 0;
}

void Win32Host::ListDirectory(const std::string& pattern,
                              const std::function<void(const DirEntry&)>& visit) {
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(Wide(pattern).data(), &data));
  if (!find) return;
  DirEntry entry;
  do {
    entry.name = Narrow(data.cFileName);
    entry.attributes = data.dwFileAttributes;
    entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    entry.created = FromFileTime(data.ftCreationTime);
    visit(entry);
  } while (FindNextFileW(find.get(), &data));
}

FolderAccess Win32Host::GetFolderAccess(const std::string& path) {
  FolderAccess access;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR read = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &list, nullptr, &read) != ERROR_SUCCESS) {
    return access;
  }
  const UniqueLocalMemory descriptor(read);
  access.known = true;
  access.owner = SidText(owner);
  access.hasList = list != nullptr && KeepsAccessLists(path);
  if (!access.hasList) return access;
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* item = nullptr;
    AccessEntry entry;
    entry.kind = AccessEntry::Kind::akOther;
    if (GetAce(list, index, &item)) {
      const ACE_HEADER* header = static_cast<const ACE_HEADER*>(item);
      entry.flags = header->AceFlags;
      switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE: {
          const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(item);
          entry.kind = AccessEntry::Kind::akAllowed;
          entry.mask = allowed->Mask;
          entry.sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
          break;
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
          entry.kind = AccessEntry::Kind::akDenied;
          break;
        default:
          break;
      }
    }
    access.entries.push_back(entry);
  }
  return access;
}

}  // namespace axsetup
