// The owner of a file the host holds open to append to (Host::OpenFileToAppend): closed on every
// path out of the scope that opened it. Plain C++ over the host interface.
#pragma once

#include "host/host.h"

namespace axsetup {

class HeldFile {
 public:
  HeldFile(Host& host, FileId id) noexcept : host_(host), id_(id) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (id_ != kNoFile) host_.CloseFile(id_);
  }

  FileId id() const noexcept { return id_; }

 private:
  Host& host_;
  FileId id_;
};

}  // namespace axsetup
