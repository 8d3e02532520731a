// Base locations.
#include "locations/locations.h"

namespace axsetup {
namespace {

// Works on paths as plain bytes and asks the host for the base directories, keeping no state
// between calls. LastSeparator decides where a path splits, and ExtractDirectory and
// ExtractFileName both cut there. The program's directory, names and settings path all derive from
// its module path, by that cut or by DropLast, which gives an empty text when count reaches the
// length.
std::string DropLast(const std::string& text, std::size_t count) {
  return text.substr(0, text.size() > count ? text.size() - count : 0);
}

}  // namespace

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("\\:"); }

bool EndsInBackslash(const std::string& text) { return !text.empty() && text.back() == '\\'; }

std::string ExtractDirectory(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  if (sep == std::string::npos) return std::string();
  // C:\App\tool.exe has its separator at 6 and keeps 6 bytes, C:\App; C:\tool.exe has it at 2,
  // after the colon, and keeps 3, C:\, whose backslash is then popped.
  std::size_t keep = sep + 1;
  // A backslash that follows a drive colon or another backslash belongs to a root.
  if (sep > 0 && path[sep] == '\\' && path[sep - 1] != '\\' && path[sep - 1] != ':') keep = sep;
  std::string dir = path.substr(0, keep);
  if (EndsInBackslash(dir)) dir.pop_back();
  return dir;
}

// C:App and \App fail, since both still depend on a current directory or drive.
bool IsFullyQualified(const std::string& path) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool SameName(const std::string& a, const std::string& b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string ExtractFileName(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetWindowsDir(Host& host) { return host.GetWindowsDirectory(); }

std::string GetSystemDir(Host& host) { return host.GetSystemDirectory(); }

std::string GetTempDir(Host& host) {
  std::string path = "c:\\";
  std::string reported = host.GetTempPath();
  if (!reported.empty()) path = std::move(reported);
  // Drops the last byte whatever it is, so a non-empty reported path must end in a backslash.
  path.pop_back();
  return path;
}

std::string GetProgramPath(Host& host) { return host.GetModuleFileName(); }

std::string GetProgramDir(Host& host) { return ExtractDirectory(GetProgramPath(host)); }

std::string GetProgramFileName(Host& host) { return ExtractFileName(GetProgramPath(host)); }

std::string GetProgramBaseName(Host& host) { return DropLast(GetProgramFileName(host), 4); }

std::string GetDefaultSettingsPath(Host& host) { return DropLast(GetProgramPath(host), 3) + "ini"; }

std::string WithTrailingBackslash(const std::string& text) {
  // An empty text must not become a lone backslash, which would name the current drive's root.
  if (text.empty() || EndsInBackslash(text)) return text;
  return text + "\\";
}

std::string PlainPath(const std::string& finalPath) {
  const std::string unc = "\\\\?\\UNC\\";
  // Tested before the shorter prefix, which matches these paths too and would leave
  // UNC\server\share.
  if (finalPath.size() > unc.size() && SameName(finalPath.substr(0, unc.size()), unc)) {
    return "\\\\" + finalPath.substr(unc.size());
  }
  if (finalPath.rfind("\\\\?\\", 0) == 0) return finalPath.substr(4);
  return finalPath;
}

}  // namespace axsetup
