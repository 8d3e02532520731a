// The host on Win32, exclusions between processes: named mutexes.
// Layering: the Win32 side of host/exclusions.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   CreateMutexW of a name in use        the existing mutex, ERROR_ALREADY_EXISTS; all access
//                                        asked for, ERROR_ACCESS_DENIED where its access list
//                                        gives less (then opened for waiting and reading)
//   the name of an event, a semaphore    ERROR_INVALID_HANDLE
//   a holder that ends without letting   the mutex goes with it when nobody else has it open
//     go (killed, or ended by a tool's     (the next run makes a new one), and is abandoned
//     time limit)                          when someone does (the next wait takes it,
//                                          WAIT_ABANDONED): either way the next run takes it,
//                                          whatever the holder's children still do, so a
//                                          copy that works on needs a guard of its own
//   a mutex's owner                      whoever made it: an elevated administrator's belongs
//                                        to Administrators, SYSTEM's to SYSTEM, anyone else's
//                                        to that user; anyone may make one in "Global\"
// Under Wine:
//   a mutex made without a security      none at all: no owner to read, so each is made with
//     descriptor                         the token's default owner, as Windows would give it
//   the token's default owner            S-1-5-21-0-0-0-513, not the user (S-1-5-21-0-0-0-1000)
//   Global\x and Local\x                 separate objects (there is one session)
//   CreatePrivateNamespaceW              not implemented: a program that imports it aborts
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <aclapi.h>

namespace axsetup {
namespace {

// The token's default owner, in a buffer aligned for the SID inside; empty when unknown.
std::vector<LONGLONG> DefaultOwner() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
  UniqueKernelHandle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenOwner, nullptr, 0, &size);
  std::vector<LONGLONG> buffer(size / sizeof(LONGLONG) + 1);
  if (!GetTokenInformation(token.get(), TokenOwner, buffer.data(),
                           static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)), &size)) {
    return {};
  }
  return buffer;
}

PSID OwnerIn(std::vector<LONGLONG>& buffer) {
  return buffer.empty() ? nullptr : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
}

}  // namespace

std::string Win32Host::DefaultOwnerSid() {
  std::vector<LONGLONG> owner = DefaultOwner();
  return OwnerIn(owner) ? SidText(OwnerIn(owner)) : std::string();
}

OpenedExclusion Win32Host::OpenExclusion(const std::string& name) {
  OpenedExclusion opened;
  const WideText wide = Wide(name);
  // The owner alone: the access list stays the one the system gives by default.
  std::vector<LONGLONG> owner = DefaultOwner();
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  const bool owned = OwnerIn(owner) &&
                     InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                     SetSecurityDescriptorOwner(&descriptor, OwnerIn(owner), FALSE);
  // Not taken here: whether it is held is the wait's to say, for a new one and an old alike.
  UniqueKernelHandle mutex(CreateMutexW(owned ? &attributes : nullptr, FALSE, wide.data()));
  HostError error = LastError();
  if (mutex) {
    opened.existed = error == ERROR_ALREADY_EXISTS;
  } else if (error == ERROR_ACCESS_DENIED) {
    // Another user's: SYSTEM's lets administrators wait for it and read it, not change it.
    mutex.reset(OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, wide.data()));
    error = LastError();
    opened.existed = true;
  }
  if (!mutex) {
    opened.error = error;
    return opened;
  }
  PSID maker = nullptr;
  PSECURITY_DESCRIPTOR read = nullptr;
  if (GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &maker, nullptr,
                      nullptr, nullptr, &read) == ERROR_SUCCESS) {
    UniqueLocalMemory kept(read);
    if (maker) opened.owner = SidText(maker);
  }
  opened.id = nextExclusion_++;
  exclusions_[opened.id] = HeldMutex{std::move(mutex), 0};
  return opened;
}

HostResult Win32Host::TakeExclusion(ExclusionId id) {
  const auto held = exclusions_.find(id);
  if (held == exclusions_.end()) return HostResult{ERROR_INVALID_HANDLE};
  switch (WaitForSingleObject(held->second.mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without letting it go
      ++held->second.taken;
      return HostResult{};
    case WAIT_TIMEOUT:
      return HostResult{kErrorHeldElsewhere};
    default:
      return HostResult{LastError()};
  }
}

void Win32Host::CloseExclusion(ExclusionId id) {
  const auto held = exclusions_.find(id);
  if (held == exclusions_.end()) return;
  // A mutex counts its takes by its holder.
  for (; held->second.taken > 0; --held->second.taken) ReleaseMutex(held->second.mutex.get());
  exclusions_.erase(held);
}

}  // namespace axsetup
