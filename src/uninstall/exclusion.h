// One uninstall of an installation at a time: the exclusions that the process the caller started
// and its relocated copy hold for the installation, their names, and whose exclusion counts.
// Plain C++.
//
// A deployment tool's retry or a user's second start must not run a second uninstall beside
// the first: it ends at once with 1618, as Windows Installer answers a second installation. The
// exclusion is a named object of the machine's namespace, shared by every session (a
// deployment tool runs in session 0, users in their own), named after the directory's volume
// and file number, so that every spelling of it meets the same one. Anyone may make an object
// of any name there, so an object made by someone other than SYSTEM, Administrators or the
// running user counts for nothing: the uninstall goes on without the exclusion.
#pragma once

#include <string>
#include <utility>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// The exclusion's name for the directory of that identity (Host::GetFileIdentity): in the
// machine's namespace, exactly one name for each identity.
std::string ExclusionName(const std::string& identity);
// The name a relocated copy holds for that identity, under the same rules; never one that
// ExclusionName gives.
std::string CopyExclusionName(const std::string& identity);

// Whether an exclusion made by owner (a SID's text) keeps other uninstalls out: SYSTEM's,
// Administrators' (an elevated administrator's) and the running user's (also as the owner the
// system gives that user's objects) do; nobody else's, nor one whose owner cannot be told.
bool IsTrustedExclusionOwner(Host& host, const std::string& owner);

// The exclusions of one installation while this process holds them (up to two names), or
// none; let go when it goes out of scope. Move-only.
class UninstallExclusion {
 public:
  UninstallExclusion() noexcept = default;
  UninstallExclusion(Host& host, ExclusionId id) noexcept : host_(&host), ids_{id, kNoExclusion} {}
  UninstallExclusion(UninstallExclusion&& other) noexcept;
  UninstallExclusion& operator=(UninstallExclusion&& other) noexcept;
  UninstallExclusion(const UninstallExclusion&) = delete;
  UninstallExclusion& operator=(const UninstallExclusion&) = delete;
  ~UninstallExclusion() { Close(); }

  // Another uninstall of the installation holds it: nothing may be asked or done.
  bool busy() const noexcept { return busy_; }
  static UninstallExclusion Busy() noexcept {
    UninstallExclusion busy;
    busy.busy_ = true;
    return busy;
  }
  // Holds id too, until this goes.
  void Keep(Host& host, ExclusionId id) noexcept;
  // Gives up the first without letting it go.
  [[nodiscard]] ExclusionId Release() noexcept { return std::exchange(ids_[0], kNoExclusion); }

 private:
  void Close() noexcept;
  Host* host_ = nullptr;
  ExclusionId ids_[2] = {kNoExclusion, kNoExclusion};
  bool busy_ = false;
};

// Takes the exclusion of the installation directory dir, to be held until the run's outcome is
// written; called before anything is asked. busy() when another uninstall of the same
// installation holds it, without waiting. Two names guard an installation: the installation's
// own, held by the process the caller started, and the relocated copy's, held by the copy
// while it works, so that a copy whose waiting program was ended (and whose binding to it
// failed) still keeps the next run out. A run is busy while another process holds either. The
// copy takes its own name first, then the installation's when its waiting program has ended
// already; any other run takes the installation's, then looks at the copy's, which it holds
// too unless it relocates (its copy takes it). Takes none, and lets the run go on, for a
// directory that cannot be opened (one that is gone ends as a missing directory does), and where
// a name is another's: an object made by someone untrusted, or one that cannot be opened or
// taken. Each case is logged.
UninstallExclusion TakeUninstallExclusion(Host& host, const RunState& state, const std::string& dir,
                                          bool relocates);

}  // namespace axsetup
