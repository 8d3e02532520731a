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

namespace {

std::string NameWith(const char* prefix, const std::string& identity) {
  // A backslash would name a directory of the namespace: every other character is spelled by
  // its code, so that two identities never share a name.
  std::string name = prefix;
  for (const char c : identity) {
    if (IsNameCharacter(c)) {
      name += c;
    } else {
      name += '_' + HexDigits(static_cast<unsigned char>(c), 2);
    }
  }
  return name;
}

}  // namespace

std::string ExclusionName(const std::string& identity) {
  return NameWith("Global\\axsetup-uninstall-", identity);
}

std::string CopyExclusionName(const std::string& identity) {
  return NameWith("Global\\axsetup-copy-", identity);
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
      ids_{std::exchange(other.ids_[0], kNoExclusion), std::exchange(other.ids_[1], kNoExclusion)},
      busy_(std::exchange(other.busy_, false)) {}

UninstallExclusion& UninstallExclusion::operator=(UninstallExclusion&& other) noexcept {
  if (this != &other) {
    Close();
    host_ = other.host_;
    for (int i = 0; i < 2; ++i) ids_[i] = std::exchange(other.ids_[i], kNoExclusion);
    busy_ = std::exchange(other.busy_, false);
  }
  return *this;
}

void UninstallExclusion::Close() noexcept {
  for (ExclusionId& id : ids_) {
    if (id != kNoExclusion) host_->CloseExclusion(std::exchange(id, kNoExclusion));
  }
}

void UninstallExclusion::Keep(Host& host, ExclusionId id) noexcept {
  host_ = &host;
  (ids_[0] == kNoExclusion ? ids_[0] : ids_[1]) = id;
}

namespace {

// What taking one name came to.
struct Taking {
  ExclusionId id = kNoExclusion;  // taken: held by this process until closed
  bool busy = false;              // another process holds it
};

// Opens and takes the exclusion name for dir, without waiting. Taken only where its owner is
// one who could keep every uninstall of the installation out; not taken, and the run goes on,
// where it cannot be opened or taken or is someone else's. heldBy names, for the log, who
// holds it when another process does.
Taking TakeName(Host& host, const RunState& state, const std::string& name, const std::string& dir,
                const std::string& heldBy) {
  const std::string without = ": going on without it";
  const OpenedExclusion opened = host.OpenExclusion(name);
  if (!opened) {
    Log(host, state,
        "exclusion " + name + " cannot be opened: " + DescribeError(host, opened.error) + without);
    return Taking();
  }
  UninstallExclusion kept(host, opened.id);  // closed on every way out but the take
  // Made beforehand by someone who could keep every uninstall of the installation out.
  if (opened.existed && !IsTrustedExclusionOwner(host, opened.owner)) {
    Log(host, state,
        "exclusion " + name + " is owned by " +
            (opened.owner.empty() ? "someone the system cannot tell" : opened.owner) +
            ", not SYSTEM, Administrators or the running user" + without);
    return Taking();
  }
  const HostResult taken = host.TakeExclusion(opened.id);
  if (taken.error == kErrorHeldElsewhere) {
    Log(host, state, "exclusion " + name + " is held by " + heldBy + dir);
    return Taking{kNoExclusion, true};
  }
  if (!taken) {
    Log(host, state,
        "exclusion " + name + " cannot be taken: " + DescribeError(host, taken.error) + without);
    return Taking();
  }
  Log(host, state, "exclusion " + name + " taken for " + dir);
  return Taking{kept.Release(), false};
}

}  // namespace

UninstallExclusion TakeUninstallExclusion(Host& host, const RunState& state, const std::string& dir,
                                          bool relocates) {
  // Read only, through every link, as any spelling of the directory reaches it.
  const std::string identity = host.GetFileIdentity(dir);
  if (identity.empty()) {
    Log(host, state, "no exclusion for " + dir + ": it cannot be opened");
    return UninstallExclusion();
  }
  const std::string installation = ExclusionName(identity);
  const std::string copy = CopyExclusionName(identity);
  UninstallExclusion exclusion;
  if (IsRelocationDir(host, ExtractDirectory(GetProgramPath(host)))) {
    // A copy: its waiting program holds the installation's name, which goes with it should it
    // be ended while the copy runs unbound. The copy's own name keeps the next run out then.
    const Taking own = TakeName(host, state, copy, dir, "another copy uninstalling ");
    if (own.busy) return UninstallExclusion::Busy();
    if (own.id) exclusion.Keep(host, own.id);
    // Free: its waiting program has ended already, and the copy holds it in its stead; held,
    // by its waiting program, or by a run that ends at once on seeing the copy's name.
    const Taking waiting =
        TakeName(host, state, installation, dir, "its waiting program or another run, for ");
    if (waiting.id) exclusion.Keep(host, waiting.id);
    return exclusion;
  }
  const Taking own = TakeName(host, state, installation, dir, "another uninstall of ");
  if (own.busy) return UninstallExclusion::Busy();
  if (own.id) exclusion.Keep(host, own.id);
  // A copy whose waiting program was ended may still work, unbound; a relocation only looks,
  // since its own copy takes the name.
  const Taking copying = TakeName(host, state, copy, dir, "the copy of an earlier uninstall of ");
  if (copying.busy) return UninstallExclusion::Busy();
  if (copying.id && relocates) {
    host.CloseExclusion(copying.id);
  } else if (copying.id) {
    exclusion.Keep(host, copying.id);
  }
  return exclusion;
}

}  // namespace axsetup
