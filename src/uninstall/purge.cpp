// Directory purge.
#include "uninstall/purge.h"

#include <vector>

#include "driver/messages.h"
#include "locations/locations.h"

namespace axsetup {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The non-empty backslash-separated pieces of text. In UTF-8 no byte of a multi-byte
// character is a backslash, so this splits by characters.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A root by its text alone, for the spellings the system cannot resolve. A "." or ".." piece
// makes any device or UNC path a root: such paths are not normalised, and the piece may climb
// back to one.
bool IsVolumeRootText(const std::string& fullPath) {
  const std::string path = WithoutTrailingBackslashes(fullPath);
  if (path.empty()) return true;
  if (path.size() == 2 && IsLetter(path[0]) && path[1] == ':') return true;
  if (path.rfind("\\\\", 0) != 0) return false;
  std::vector<std::string> pieces = Pieces(path.substr(2));
  for (const std::string& piece : pieces) {
    if (piece == "." || piece == "..") return true;
  }
  std::size_t first = 0;
  std::size_t rootPieces = 2;  // \\server\share
  if (!pieces.empty() && (pieces[0] == "?" || pieces[0] == ".")) {
    // \\?\ and \\.\ reach the object namespace; these prefixes only lead back into it.
    first = 1;
    while (first < pieces.size() &&
           (SameName(pieces[first], "Global") || SameName(pieces[first], "GLOBALROOT") ||
            pieces[first] == "??")) {
      ++first;
    }
    rootPieces = 1;  // C:, Volume{...}
    if (first < pieces.size() && SameName(pieces[first], "UNC")) {
      ++first;
      rootPieces = 2;  // UNC\server\share
    } else if (first < pieces.size() && SameName(pieces[first], "Device")) {
      ++first;  // Device\HarddiskVolume1, Device\Mup\server\share
      if (first < pieces.size() &&
          (SameName(pieces[first], "Mup") || SameName(pieces[first], "LanmanRedirector"))) {
        ++first;
        rootPieces = 2;
      }
    }
  }
  return pieces.size() - first <= rootPieces;
}

}  // namespace

void ShowDriveNotice(Host& host, const RunState& state, const std::string& dir) {
  ShowNotice(host, state, "不能删除 [" + dir + "] 目录内容，它可能是驱动器。");
}

bool LooksLikeDriveName(const std::string& dir) {
  return dir.size() <= 3 && dir.find(':') != std::string::npos;
}

bool LooksLikeDrive(Host& host, const std::string& dir, const std::string& fullPath) {
  if (LooksLikeDriveName(dir)) return true;
  if (IsVolumeRootText(fullPath)) return true;
  // The root of its own volume, however it is spelled.
  const std::string volume = host.GetVolumePath(fullPath);
  return !volume.empty() &&
         SameName(WithoutTrailingBackslashes(volume), WithoutTrailingBackslashes(fullPath));
}

PurgeResult PurgeDirectory(Host& host, const RunState& state, const std::string& dir,
                           const std::string& shownDir) {
  PurgeResult result;
  // Resolved once, so that listing, deletion and removal all mean the same directory even
  // after the current directory changes below.
  // A fully qualified dir is kept as given, so a trailing backslash still shows in the paths.
  const std::string resolved = host.GetFullPath(dir);
  const std::string full = IsFullyQualified(dir) ? dir : resolved;
  if (LooksLikeDrive(host, dir, resolved)) {
    Log(host, state, "refused " + (shownDir.empty() ? dir : shownDir) + ": a drive or volume root");
    ShowDriveNotice(host, state, shownDir.empty() ? dir : shownDir);
    result.refused = true;
    return result;
  }
  // A junction or symbolic link leads elsewhere: whoever could replace the directory by one
  // would choose what an elevated uninstall deletes. Only the link itself goes.
  const std::uint32_t attributes = host.GetAttributes(full);
  const bool isLink = attributes != kNoAttributes && (attributes & kAttrReparsePoint);
  if (!isLink) {
    host.ListDirectory(full + "\\*.*", [&](const DirEntry& entry) {
      if (entry.attributes & kAttrDirectory) return;  // also "." and ".."
      const std::string path = full + "\\" + entry.name;
      if (entry.attributes & kAttrReadOnly) host.SetFileAttributes(path, kAttrArchive);
      if (const HostResult deletion = host.DeleteFile(path)) {
        ++result.deleted;
        Log(host, state, "deleted " + path);
      } else {
        ++result.kept;
        Log(host, state, "kept " + path + ": " + DescribeError(host, deletion.error));
        ShowNotice(host, state, "无法删除 [" + path + "] 文件，可能正在使用。");
      }
    });
  }
  // A process's current directory cannot be removed: leave it first.
  host.SetCurrentDirectory(GetProgramDir(host));
  const HostResult removal = host.RemoveDirectory(full);
  result.removed =
      removal || removal.error == kErrorFileNotFound || removal.error == kErrorPathNotFound;
  if (removal) {
    Log(host, state, "removed directory " + full);
  } else if (result.removed) {
    Log(host, state, "no directory " + full);
  } else {
    Log(host, state, "directory stays " + full + ": " + DescribeError(host, removal.error));
  }
  return result;
}

}  // namespace axsetup
