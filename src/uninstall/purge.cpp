// Directory purge.
#include "uninstall/purge.h"

#include "locations/locations.h"

namespace axsetup {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A fully qualified path: a drive letter with colon and backslash, or a UNC or device path.
bool IsFullyQualified(const std::string& path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// Counts the non-empty backslash-separated pieces of text. A "." or ".." piece counts as
// none: device paths are not normalised, and such a piece may climb back to the root.
int CountPieces(const std::string& text) {
  int pieces = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (piece == "." || piece == "..") return 0;
    if (!piece.empty()) ++pieces;
    start = end + 1;
  }
  return pieces;
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool IsVolumeRoot(std::string path) {
  path = WithoutTrailingBackslashes(path);
  if (path.size() == 2 && IsLetter(path[0]) && path[1] == ':') return true;
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) {
    std::string rest = path.substr(4);
    if (rest.size() >= 4 &&
        (rest.compare(0, 4, "UNC\\") == 0 || rest.compare(0, 4, "unc\\") == 0)) {
      return CountPieces(rest.substr(4)) <= 2;  // \\?\UNC\server\share
    }
    return CountPieces(rest) <= 1;  // \\?\C:, \\?\Volume{...}
  }
  if (path.rfind("\\\\", 0) == 0) return CountPieces(path) <= 2;  // \\server\share
  return path.empty();
}

}  // namespace

void ShowNotice(Host& host, const std::string& text) { host.MessageBox(text, "提示信息", kMbOk); }

bool LooksLikeDrive(const std::string& dir, const std::string& fullPath) {
  if (dir.size() <= 3 && dir.find(':') != std::string::npos) return true;
  return IsVolumeRoot(fullPath);
}

int PurgeDirectory(Host& host, const std::string& dir) {
  // Resolved once, so that listing, deletion and removal all mean the same directory even
  // after the current directory changes below.
  // A fully qualified dir is kept as given, so a trailing backslash still shows in the paths.
  const std::string resolved = host.GetFullPath(dir);
  const std::string full = IsFullyQualified(dir) ? dir : resolved;
  if (LooksLikeDrive(dir, resolved)) {
    ShowNotice(host, "不能删除 [" + dir + "] 目录内容，它可能是驱动器。");
    return 0;
  }
  int deleted = 0;
  host.ListDirectory(full + "\\*.*", [&](const DirEntry& entry) {
    if (entry.attributes & kAttrDirectory) return;  // also "." and ".."
    const std::string path = full + "\\" + entry.name;
    if (entry.attributes & kAttrReadOnly) host.SetFileAttributes(path, kAttrArchive);
    if (host.DeleteFile(path)) {
      ++deleted;
    } else {
      ShowNotice(host, "无法删除 [" + path + "] 文件，可能正在使用。");
    }
  });
  // A process's current directory cannot be removed: leave it first.
  host.SetCurrentDirectory(GetProgramDir(host));
  host.RemoveDirectory(full);
  return deleted;
}

}  // namespace axsetup
