// Tree purge reference, wide calls: what axsetup.exe does to an installation whose settings file
// names one sub-folder (SubDir1), bare. After the question it reads the value, holds the
// directory, finds the named folder in its listing and opens it relative to the directory
// without following a link, checked by its file number; then it lists the whole tree first,
// every folder opened and held the same way (parents before children), deletes every file as
// ref_purge_w.cpp deletes one, removes the folders through their handles, the deepest first,
// and last the directory's own files and the directory.
#include <cwchar>
#include <vector>

#include "ref_nt.h"
#include "same_imports.h"

namespace {

NtCreateFileCall create;
NtQueryFileCall query;

struct Listed {
  std::vector<wchar_t> name;
  DWORD attributes;
  LONGLONG fileId;
};

struct Folder {
  HANDLE handle;
  std::vector<Listed> files;
};

HANDLE OpenRelative(HANDLE dir, const Listed& entry, ACCESS_MASK access, ULONG share,
                    ULONG options) {
  const USHORT bytes = static_cast<USHORT>(entry.name.size() * sizeof(wchar_t));
  NtName name{bytes, bytes, const_cast<wchar_t*>(entry.name.data())};
  NtObjectAttributes attributes{sizeof attributes, dir, &name, 0x40, nullptr, nullptr};
  HANDLE handle = nullptr;
  NtStatusBlock io{};
  if (create(&handle, access, &attributes, &io, nullptr, 0, share, 1, options, nullptr, 0) < 0) {
    return nullptr;
  }
  LARGE_INTEGER number{};
  if (query(handle, &io, &number, sizeof number, 6) < 0 || number.QuadPart != entry.fileId) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

void DeleteListed(HANDLE dir, const Listed& entry) {
  const HANDLE file =
      OpenRelative(dir, entry, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0x40 | 0x20 | 0x200000);
  if (!file) return;
  MarkForDeletion(file, (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0);
  CloseHandle(file);
}

HANDLE OpenFolder(HANDLE dir, const Listed& entry) {
  return OpenRelative(dir, entry, DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, 0x1 | 0x20 | 0x200000);
}

template <typename Visit>
void List(HANDLE dir, Visit visit) {
  VisitListing(dir, [&](const FILE_ID_BOTH_DIR_INFO& info) {
    const std::size_t units = info.FileNameLength / sizeof(wchar_t);
    const bool dots = (units == 1 && info.FileName[0] == L'.') ||
                      (units == 2 && info.FileName[0] == L'.' && info.FileName[1] == L'.');
    if (!dots) {
      visit(Listed{std::vector<wchar_t>(info.FileName, info.FileName + units), info.FileAttributes,
                   info.FileId.QuadPart});
    }
  });
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  const wchar_t* dir = nullptr;
  if (const int refused = AskAsTheProgramAsks(dir)) return refused == 1 ? 0 : 2;
  wchar_t settings[MAX_PATH * 2 + 16];
  std::wcscpy(settings, dir);
  std::wcscat(settings, L"\\axsetup.ini");
  wchar_t named[MAX_PATH];
  GetPrivateProfileStringW(L"UnInstall", L"SubDir1", L"", named, MAX_PATH, settings);

  const DWORD own = GetFileAttributesW(dir);
  if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT)) return 3;
  HANDLE held = CreateFileW(dir, DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  create = FromNtdll<NtCreateFileCall>("NtCreateFile");
  query = FromNtdll<NtQueryFileCall>("NtQueryInformationFile");

  std::vector<Listed> top;
  std::vector<Folder> folders;
  List(held, [&](Listed entry) {
    const bool folder =
        (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
        FILE_ATTRIBUTE_DIRECTORY;
    if (!folder) {
      top.push_back(std::move(entry));
    } else if (entry.name.size() == std::wcslen(named) &&
               CompareStringOrdinal(entry.name.data(), static_cast<int>(entry.name.size()), named,
                                    -1, TRUE) == CSTR_EQUAL) {
      if (const HANDLE handle = OpenFolder(held, entry)) folders.push_back({handle, {}});
    }
  });
  // The whole tree listed first, parents before children.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const HANDLE handle = folders[i].handle;
    std::vector<Listed> files;
    List(handle, [&](Listed entry) {
      if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          FILE_ATTRIBUTE_DIRECTORY) {
        if (const HANDLE child = OpenFolder(handle, entry)) folders.push_back({child, {}});
      } else {
        files.push_back(std::move(entry));
      }
    });
    folders[i].files = std::move(files);
  }
  for (const Folder& folder : folders) {
    for (const Listed& entry : folder.files) DeleteListed(folder.handle, entry);
  }
  for (std::size_t i = folders.size(); i-- > 0;) {
    MarkForDeletion(folders[i].handle, false);
    CloseHandle(folders[i].handle);
  }
  for (const Listed& entry : top) DeleteListed(held, entry);
  MarkForDeletion(held, false);
  CloseHandle(held);
  return 0;
}
