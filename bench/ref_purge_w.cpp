// Purge reference, wide calls: what axsetup.exe does to each file, bare. Like axsetup.exe it reads
// the directory's own attributes first (to refuse a link), holds the directory open, lists it
// through the handle, and deletes each file through a handle opened relative to the directory
// without following a link (NtCreateFile, ntdll looked up as axsetup.exe looks it up), checked
// by its file number against the listing's, marked for deletion the POSIX way (ignoring the
// read-only bit) or, where the system refuses that, the old way after clearing the bit through
// the handle. The ANSI reference (ref_purge.cpp) keeps deletion by path, for comparison.
#include <cwchar>
#include <vector>

#include "ref_nt.h"
#include "same_imports.h"

namespace {

void DeleteListed(NtCreateFileCall create, NtQueryFileCall query, HANDLE dir,
                  const FILE_ID_BOTH_DIR_INFO& info) {
  NtName name{static_cast<USHORT>(info.FileNameLength), static_cast<USHORT>(info.FileNameLength),
              const_cast<wchar_t*>(info.FileName)};
  NtObjectAttributes attributes{sizeof attributes, dir, &name, 0x40, nullptr, nullptr};
  HANDLE file = nullptr;
  NtStatusBlock io{};
  if (create(&file, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
             &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             1, 0x40 | 0x20 | 0x200000, nullptr, 0) < 0) {
    return;
  }
  LARGE_INTEGER number{};
  if (query(file, &io, &number, sizeof number, 6) >= 0 && number.QuadPart == info.FileId.QuadPart) {
    MarkForDeletion(file, (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0);
  }
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  const wchar_t* dir = nullptr;
  if (const int refused = AskAsTheProgramAsks(dir)) return refused == 1 ? 0 : 2;

  const DWORD own = GetFileAttributesW(dir);
  if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT)) return 3;
  HANDLE held = CreateFileW(dir, DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  const auto create = FromNtdll<NtCreateFileCall>("NtCreateFile");
  const auto query = FromNtdll<NtQueryFileCall>("NtQueryInformationFile");
  VisitListing(held, [&](const FILE_ID_BOTH_DIR_INFO& info) {
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteListed(create, query, held, info);
  });
  DWORD flags = 0x1 | 0x2 | 0x10;
  if (posixRefused || !SetFileInformationByHandle(held, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21),
                                                  &flags, sizeof flags)) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(held);
  return 0;
}
