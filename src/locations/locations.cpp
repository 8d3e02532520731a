// Base locations.
#include "locations/locations.h"

namespace axsetup {
namespace {

// Calls visit(position, length) for each whole character of text.
template <typename Visit>
void ForEachCharacter(Host& host, const std::string& text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    // A lead byte at the very end has no trail byte and stands alone.
    const std::size_t length =
        host.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    visit(i, length);
    i += length;
  }
}

std::string DropLast(const std::string& text, std::size_t count) {
  return text.substr(0, text.size() > count ? text.size() - count : 0);
}

}  // namespace

std::size_t LastSeparator(Host& host, const std::string& path) {
  std::size_t last = std::string::npos;
  ForEachCharacter(host, path, [&](std::size_t i, std::size_t length) {
    if (length == 1 && (path[i] == '\\' || path[i] == ':')) last = i;
  });
  return last;
}

bool EndsInBackslash(Host& host, const std::string& text) {
  bool ends = false;
  ForEachCharacter(host, text, [&](std::size_t i, std::size_t length) {
    ends = length == 1 && text[i] == '\\';
  });
  return ends;
}

std::string ExtractDirectory(Host& host, const std::string& path) {
  const std::size_t sep = LastSeparator(host, path);
  if (sep == std::string::npos) return std::string();
  std::size_t keep = sep + 1;
  // A backslash that follows a drive colon or another backslash belongs to a root.
  if (sep > 0 && path[sep] == '\\' && path[sep - 1] != '\\' && path[sep - 1] != ':') keep = sep;
  std::string dir = path.substr(0, keep);
  if (EndsInBackslash(host, dir)) dir.pop_back();
  return dir;
}

std::string ExtractFileName(Host& host, const std::string& path) {
  const std::size_t sep = LastSeparator(host, path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetWindowsDir(Host& host) { return host.GetWindowsDirectory(); }

std::string GetSystemDir(Host& host) { return host.GetSystemDirectory(); }

std::string GetTempDir(Host& host) {
  std::string path = "c:\\";
  std::string reported = host.GetTempPath();
  if (!reported.empty()) path = std::move(reported);
  path.pop_back();
  return path;
}

std::string GetProgramPath(Host& host) { return host.GetModuleFileName(); }

std::string GetProgramDir(Host& host) { return ExtractDirectory(host, GetProgramPath(host)); }

std::string GetProgramFileName(Host& host) { return ExtractFileName(host, GetProgramPath(host)); }

std::string GetProgramBaseName(Host& host) { return DropLast(GetProgramFileName(host), 4); }

std::string GetDefaultSettingsPath(Host& host) { return DropLast(GetProgramPath(host), 3) + "ini"; }

std::string WithTrailingBackslash(Host& host, const std::string& text) {
  if (text.empty() || EndsInBackslash(host, text)) return text;
  return text + "\\";
}

}  // namespace axsetup
