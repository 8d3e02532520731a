// The relocation's directory: its shape, where it lies, what it holds.
#include "uninstall/relocation_dir.h"

#include "host/hex_text.h"
#include "locations/locations.h"
#include "uninstall/redirection.h"

namespace axsetup {
namespace {

// Reached only when each name tried already exists; the caller then gets kErrorAlreadyExists.
constexpr int kFreshNameAttempts = 100;
constexpr int kFreshNameDigits = 8;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool IsRelocationDirName(const std::string& name, const std::string& base) {
  // Counts the dash: base "setup" gives 6, so only a name of 14 characters passes, such as
  // "setup-0012ab9F". The length test comes first because it keeps the substr and index below
  // within the name.
  const std::size_t prefix = base.size() + 1;
  if (name.size() != prefix + static_cast<std::size_t>(kFreshNameDigits)) return false;
  if (!SameName(name.substr(0, base.size()), base) || name[base.size()] != '-') return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (!IsHexDigit(name[i])) return false;
  }
  return true;
}

std::vector<std::string> TempDirs(Host& host) {
  std::vector<std::string> dirs = {GetTempDir(host)};
  const std::string system = SystemTempDir(host);
  // An unknown Windows directory adds nothing, and a user whose temporary directory is the system
  // one gets a single entry.
  if (!system.empty() && !SameName(system, dirs[0])) dirs.push_back(system);
  return dirs;
}

std::string WaitingFileName(Host& host) { return "waiting-" + GetProgramFileName(host); }

std::string UnguessableName(Host& host) {
  std::string bytes;
  if (!host.RandomBytes(16, bytes)) return std::string();
  std::string name;
  // Without the cast, a byte from 0x80 up is negative where char is signed and would widen to a
  // huge number.
  for (const char byte : bytes) name += HexDigits(static_cast<unsigned char>(byte), 2);
  return name;
}

bool HasBytes(Host& host, const std::string& path, const std::string& own) {
  std::string bytes;
  // A file that cannot be read counts as different.
  return host.ReadFileBytes(path, kMaxProgramBytes, bytes) && bytes == own;
}

std::string CreateFreshTempDir(Host& host, const std::string& base, DirectoryAccess access,
                               HostError& error) {
  // The separator is added here, so base comes without a trailing one: "D:" for a volume's root.
  const std::string stem = base + "\\" + GetProgramBaseName(host) + "-";
  const std::uint32_t seed = host.UniqueNumber();
  // What an empty base reports, since no creation is tried for it.
  error = kErrorPathNotFound;
  if (base.empty()) return std::string();
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    // Unsigned arithmetic wraps, so seed 0xFFFFFFFF gives 0x00001EEE on the second attempt, and no
    // two attempts share a number.
    const std::string dir = stem + HexDigits(seed + attempt * 7919u, kFreshNameDigits);
    const HostResult made = host.CreateDirectory(dir, access);
    if (made) return dir;
    error = made.error;
    if (error != kErrorAlreadyExists) break;  // another name would fail the same way
  }
  return std::string();
}

// Compares text only: neither the directory's existence nor its access list is looked at, unlike
// in ProtectedRelocationDir.
bool IsRelocationDir(Host& host, const std::string& dir) {
  if (!IsRelocationDirName(ExtractFileName(dir), GetProgramBaseName(host))) return false;
  const std::string parent = ExtractDirectory(dir);
  for (const std::string& temp : TempDirs(host)) {
    if (SameName(parent, temp)) return true;
  }
  return false;
}

std::string SystemTempDir(Host& host) {
  const std::string windows = GetWindowsDir(host);
  return windows.empty() ? std::string() : WithTrailingBackslash(windows) + "Temp";
}

std::string ProtectedRelocationDir(Host& host) {
  const std::string dir = ExtractDirectory(GetProgramPath(host));
  if (!IsRelocationDirName(ExtractFileName(dir), GetProgramBaseName(host))) return std::string();
  if (!SameName(ExtractDirectory(dir), SystemTempDir(host))) return std::string();
  // Name and place alone do not show who can write there, so elevation and the access check
  // decide.
  if (!host.IsElevated() || OthersMayRedirect(host, dir, LastFolder::lfAside)) return std::string();
  return dir;
}

std::string CreateProtectedRunDir(Host& host, const std::string& parent) {
  // Dropped: callers learn of a failure only from the empty path.
  HostError error = 0;
  return CreateFreshTempDir(host, parent, DirectoryAccess::daProtected, error);
}
}  // namespace axsetup
