// Whether someone else could redirect what the restart deletes by a path.
#include "uninstall/redirection.h"

#include <vector>

#include "locations/locations.h"
#include "uninstall/path_spelling.h"

namespace axsetup {
namespace {

constexpr std::uint32_t kEveryRight = 0xFFFFFFFF;
constexpr std::uint32_t kAdding = kRightAddFile | kRightAddSubdirectory;

// SYSTEM, Administrators, TrustedInstaller (its service SID, the same on every system) and the
// user this process runs as.
std::vector<std::string> TrustedAccounts(Host& host) {
  return {"S-1-5-18", "S-1-5-32-544",
          "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", host.GetUserSid()};
}

bool IsTrusted(const std::vector<std::string>& trusted, const std::string& sid) {
  if (sid.empty()) return false;
  for (const std::string& account : trusted) {
    if (SameName(account, sid)) return true;
  }
  return false;
}

// What anyone but the trusted accounts may do to the folder itself. A deny entry can only
// take rights away, so passing it over can only count more; an entry that only passes on to
// what the folder will hold grants nothing on it. Whoever owns the folder may give
// themselves any right.
std::uint32_t OthersRights(const FolderAccess& access, const std::vector<std::string>& trusted) {
  if (!access.known || !access.hasList || !IsTrusted(trusted, access.owner)) return kEveryRight;
  std::uint32_t rights = 0;
  for (const AccessEntry& entry : access.entries) {
    if (entry.flags & kAceInheritOnly) continue;
    if (entry.kind == AccessEntry::Kind::akDenied) continue;
    if (entry.kind == AccessEntry::Kind::akOther) return kEveryRight;
    if (!IsTrusted(trusted, entry.sid)) rights |= entry.mask;
  }
  if (rights & kRightGenericAll) return kEveryRight;
  if (rights & kRightGenericWrite) rights |= kAdding;
  return rights;
}

// Program Files of both registry views and the Windows directory, where the system keeps them
// (only administrators can change either).
std::vector<std::string> StandingFolders(Host& host) {
  std::vector<std::string> folders = {GetWindowsDir(host)};
  for (const std::uint32_t view : {kRegistry32BitView, kRegistry64BitView}) {
    for (const char* name : {"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir"}) {
      const RegistryValue value = host.ReadRegistryValue(
          0x80000002u, view, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", name);
      if (value.kind == RegistryValueKind::rvText && !value.text.empty()) {
        folders.push_back(value.text);
      }
    }
  }
  return folders;
}

bool Stands(const std::vector<std::string>& standing, const std::string& folder) {
  for (const std::string& one : standing) {
    if (!one.empty() && SamePlace(one, folder)) return true;
  }
  return false;
}

}  // namespace

bool OthersMayRedirect(Host& host, const std::string& folder, LastFolder last) {
  const std::string volume = Plain(host.GetVolumePath(folder));
  const std::string path = Plain(folder);
  if (volume.empty() || path.size() < volume.size() ||
      !SameName(path.substr(0, volume.size()), volume) ||
      (path.size() > volume.size() && path[volume.size()] != '\\')) {
    return true;  // nobody can tell which folders lie on its way
  }
  const std::vector<std::string> trusted = TrustedAccounts(host);
  const std::vector<std::string> standing = StandingFolders(host);
  // The root, then each folder below it down to folder itself.
  std::vector<std::string> folders = {volume + "\\"};
  for (std::size_t at = volume.size(); at < path.size();) {
    const std::size_t next = path.find('\\', at + 1);
    at = next == std::string::npos ? path.size() : next;
    if (at > volume.size() + 1) folders.push_back(path.substr(0, at));
  }
  std::uint32_t above = 0;  // what others may do in the folder above
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::uint32_t rights = OthersRights(host.GetFolderAccess(folders[i]), trusted);
    if (rights & (kRightWriteDac | kRightWriteOwner)) return true;
    const bool isLast = i + 1 == folders.size();
    if (i > 0 && !Stands(standing, folders[i])) {
      if (rights & kRightDelete) return true;
      if (above & kRightDeleteChild) return true;
      if ((above & kAdding) && !(isLast && last == LastFolder::lfAside)) return true;
    }
    // What the restart deletes inside the last folder is named there.
    if (isLast && (rights & (kAdding | kRightDeleteChild))) {
      return true;
    }
    above = rights;
  }
  return false;
}

bool OthersMayChangeFile(Host& host, const std::string& path) {
  // On a file the rights to add entries are those to write its data.
  const std::uint32_t rights = OthersRights(host.GetFolderAccess(path), TrustedAccounts(host));
  if (rights & (kAdding | kRightDelete | kRightWriteDac | kRightWriteOwner)) return true;
  return OthersMayRedirect(host, ExtractDirectory(path));
}

}  // namespace axsetup
