// The in-memory host, exclusions between processes: named mutexes in one namespace that every
// process of the machine shares. Modelled:
//   - opening a name nobody has open makes the object, owned by defaultOwnerSid; opening one
//     that exists gives it, with its maker as its owner, or the error a test gave it (5 for an
//     access list that keeps this process out, 6 for another kind of object of that name);
//   - a take succeeds for the process that holds it already (it counts its takes) and for any
//     process while nobody holds it, else fails with kErrorHeldElsewhere, without waiting, or
//     with the error a test gave the object (a wait that failed);
//   - closing lets go of what was taken through that handle, and the object goes with its
//     last open handle;
//   - calls come from the process the host's process says, so that a test can run a second
//     program while the first holds its exclusion; an object a test seeds stands for one that
//     another process made and keeps open.
#include "support/memory_host.h"

namespace axsetup {

OpenedExclusion MemoryHost::OpenExclusion(const std::string& name) {
  Record("OpenExclusion " + name);
  OpenedExclusion opened;
  const auto existing = namedObjects.find(name);
  if (existing != namedObjects.end() && existing->second.openError) {
    opened.error = existing->second.openError;
    return opened;
  }
  opened.existed = existing != namedObjects.end();
  NamedObject& object = namedObjects[name];
  if (!opened.existed) object.owner = defaultOwnerSid;
  ++object.opens;
  opened.owner = object.owner;
  opened.id = nextExclusion_++;
  exclusions_[opened.id] = OpenExclusionHandle{name, process, 0};
  return opened;
}

HostResult MemoryHost::TakeExclusion(ExclusionId id) {
  const auto handle = exclusions_.find(id);
  if (handle == exclusions_.end()) return HostResult{6};  // ERROR_INVALID_HANDLE
  Record("TakeExclusion " + handle->second.name);
  NamedObject& object = namedObjects[handle->second.name];
  if (object.takeError) return HostResult{object.takeError};
  if (object.holder != 0 && object.holder != handle->second.process) {
    return HostResult{kErrorHeldElsewhere};
  }
  object.holder = handle->second.process;
  ++object.takes;
  ++handle->second.taken;
  return HostResult{};
}

void MemoryHost::CloseExclusion(ExclusionId id) {
  const auto handle = exclusions_.find(id);
  if (handle == exclusions_.end()) return;
  Record("CloseExclusion " + handle->second.name);
  const auto object = namedObjects.find(handle->second.name);
  if (object != namedObjects.end()) {
    object->second.takes -= handle->second.taken;
    if (object->second.takes == 0) object->second.holder = 0;
    if (--object->second.opens <= 0) namedObjects.erase(object);
  }
  exclusions_.erase(handle);
}

}  // namespace axsetup
