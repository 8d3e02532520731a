// The host on Win32, exclusions between processes: named mutexes.
// Layering: the Win32 side of host/exclusions.h; only src/host/win32_*.cpp include <windows.h>.
//
// Observed, and relied on by the callers:
//   CreateMutexW of a name in use        the existing mutex, ERROR_ALREADY_EXISTS; all access
//                                        asked for, ERROR_ACCESS_DENIED where its access list
//                                        gives less (then opened for waiting and reading)
//   the name of an event, a semaphore    ERROR_INVALID_HANDLE
//   a holder that ends without letting   the next wait takes the mutex (WAIT_ABANDONED)
//     go (killed)
//   a mutex's owner                      whoever made it: an elevated administrator's belongs
//                                        to Administrators, SYSTEM's to SYSTEM, anyone else's
//                                        to that user; anyone may make one in "Global\"
// Under Wine (observed, not relied on):
//   Global\x and Local\x                 separate objects (there is one session)
//   CreatePrivateNamespaceW              not implemented: a program that imports it aborts
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <aclapi.h>

namespace axsetup {

OpenedExclusion Win32Host::OpenExclusion(const std::string& name) {
  OpenedExclusion opened;
  const WideText wide = Wide(name);
  // Not taken here: whether it is held is the wait's to say, for a new one and an old alike.
  UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, wide.data()));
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
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    UniqueLocalMemory owned(descriptor);
    opened.owner = SidText(owner);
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
