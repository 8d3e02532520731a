// How paths are spelled.
#include "uninstall/path_spelling.h"

#include <vector>

#include "locations/locations.h"

namespace axsetup {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

}  // namespace

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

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

bool ReachesObjectNamespace(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) != 0 && path.rfind("\\\\.\\", 0) != 0) return false;
  const std::vector<std::string> pieces = Pieces(path.substr(4));
  if (pieces.empty()) return true;
  const std::string& first = pieces[0];
  const bool drive = first.size() == 2 && IsLetter(first[0]) && first[1] == ':';
  return !drive && !SameName(first, "UNC");
}

std::string Plain(const std::string& path) {
  std::string plain = path;
  if (plain.rfind("\\\\?\\", 0) == 0) {
    plain = plain.substr(4);
    if (plain.size() >= 4 && SameName(plain.substr(0, 4), "UNC\\"))
      plain = "\\\\" + plain.substr(4);
  }
  return WithoutTrailingBackslashes(plain);
}

bool SamePlace(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && SameName(Plain(a), Plain(b));
}

// True when inner lies strictly inside outer (both final paths).
bool StrictlyInside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  const std::string in = Plain(inner);
  const std::string out = Plain(outer) + "\\";
  return in.size() > out.size() && SameName(in.substr(0, out.size()), out);
}

bool LooksLikeDriveName(const std::string& dir) {
  // Counted in characters, not UTF-8 bytes: the rule was made for ANSI text, where "中:" is
  // three bytes, and every text of at most three ANSI bytes has at most three characters.
  std::size_t characters = 0;
  for (const char c : dir) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters <= 3 && dir.find(':') != std::string::npos;
}

bool LooksLikeDrive(Host& host, const std::string& dir, const std::string& fullPath) {
  if (LooksLikeDriveName(dir)) return true;
  if (IsVolumeRootText(fullPath)) return true;
  // The root of its own volume, however it is spelled; what the system cannot place counts
  // as one.
  const std::string volume = host.GetVolumePath(fullPath);
  return volume.empty() ||
         SameName(WithoutTrailingBackslashes(volume), WithoutTrailingBackslashes(fullPath));
}

std::string EntryPath(const std::string& finalPath, const std::string& name) {
  std::string dir = finalPath;
  if (dir.rfind("\\\\?\\", 0) != 0) {
    dir = dir.rfind("\\\\", 0) == 0 ? "\\\\?\\UNC\\" + dir.substr(2) : "\\\\?\\" + dir;
  }
  return WithTrailingBackslash(dir) + name;
}

}  // namespace axsetup
