// One uninstall of an installation at a time.
#include "uninstall/exclusion.h"

#include <utility>

#include "driver/messages.h"
#include "host/hex_text.h"
#include "locations/locations.h"
#include "uninstall/relocation_dir.h"

namespace axsetup {
namespace {

// SYSTEM (a deployment tool) and Administrators (an elevated administrator's objects are the
// group's); the running user is the third.
const char* const kTrustedOwners[] = {"S-1-5-18", "S-1-5-32-544"};

bool IsNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

}  // namespace

std::string ExclusionName(const std::string& identity) {
  // A backslash would name a directory of the namespace: every other character is spelled by
  // its code, so that two identities never share a name.
  std::string name = "Global\\axsetup-uninstall-";
  for (const char c : identity) {
    if (IsNameCharacter(c)) {
      name += c;
    } else {
      name += '_' + HexDigits(static_cast<unsigned char>(c), 2);
    }
  }
  return name;
}

bool IsTrustedExclusionOwner(Host& host, const std::string& owner) {
  if (owner.empty()) return false;
  for (const char* trusted : kTrustedOwners) {
    if (owner == trusted) return true;
  }
  // The owner the system gives the running user's own objects: the user or Administrators on
  // Windows, a group of its own under Wine.
  return owner == host.GetUserSid() || owner == host.DefaultOwnerSid();
}

UninstallExclusion::UninstallExclusion(UninstallExclusion&& other) noexcept
    : host_(other.host_),
      id_(std::exchange(other.id_, kNoExclusion)),
      busy_(std::exchange(other.busy_, false)) {}

UninstallExclusion& UninstallExclusion::operator=(UninstallExclusion&& other) noexcept {
  if (this != &other) {
    Close();
    host_ = other.host_;
    id_ = std::exchange(other.id_, kNoExclusion);
    busy_ = std::exchange(other.busy_, false);
  }
  return *this;
}

void UninstallExclusion::Close() noexcept {
  if (id_ != kNoExclusion) host_->CloseExclusion(std::exchange(id_, kNoExclusion));
}

UninstallExclusion TakeUninstallExclusion(Host& host, const RunState& state,
                                          const std::string& dir) {
  if (IsRelocationDir(host, ExtractDirectory(GetProgramPath(host)))) return UninstallExclusion();
  // Read only, through every link, as any spelling of the directory reaches it.
  const std::string identity = host.GetFileIdentity(dir);
  if (identity.empty()) {
    Log(host, state, "no exclusion for " + dir + ": it cannot be opened");
    return UninstallExclusion();
  }
  const std::string name = ExclusionName(identity);
  const std::string without = ": going on without it";
  const OpenedExclusion opened = host.OpenExclusion(name);
  if (!opened) {
    Log(host, state,
        "exclusion " + name + " cannot be opened: " + DescribeError(host, opened.error) + without);
    return UninstallExclusion();
  }
  UninstallExclusion exclusion(host, opened.id);
  // Made beforehand by someone who could keep every uninstall of the installation out.
  if (opened.existed && !IsTrustedExclusionOwner(host, opened.owner)) {
    Log(host, state,
        "exclusion " + name + " is owned by " +
            (opened.owner.empty() ? "someone the system cannot tell" : opened.owner) +
            ", not SYSTEM, Administrators or the running user" + without);
    return UninstallExclusion();
  }
  const HostResult taken = host.TakeExclusion(opened.id);
  if (taken.error == kErrorHeldElsewhere) {
    Log(host, state, "exclusion " + name + " is held by another uninstall of " + dir);
    return UninstallExclusion::Busy();
  }
  if (!taken) {
    Log(host, state,
        "exclusion " + name + " cannot be taken: " + DescribeError(host, taken.error) + without);
    return UninstallExclusion();
  }
  Log(host, state, "exclusion " + name + " taken for " + dir);
  return exclusion;
}

}  // namespace axsetup
