// The owner of a directory the host holds open (Host::OpenDirectory): move-only, and closed on
// every path out of the scope that opened it. Plain C++ over the host interface.
#pragma once

#include <utility>

#include "host/host.h"

namespace axsetup {

class HeldDirectory {
 public:
  HeldDirectory() noexcept = default;
  HeldDirectory(Host& host, DirId id) noexcept : host_(&host), id_(id) {}
  HeldDirectory(HeldDirectory&& other) noexcept
      : host_(other.host_), id_(std::exchange(other.id_, kNoDir)) {}
  HeldDirectory& operator=(HeldDirectory&& other) noexcept {
    if (this != &other) {
      Close();
      host_ = other.host_;
      id_ = std::exchange(other.id_, kNoDir);
    }
    return *this;
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory() { Close(); }

  DirId id() const noexcept { return id_; }
  explicit operator bool() const noexcept { return id_ != kNoDir; }

  // Lets the directory go; a removal asked for through it takes effect now.
  void Close() noexcept {
    if (id_ != kNoDir) host_->CloseDirectory(std::exchange(id_, kNoDir));
  }

 private:
  Host* host_ = nullptr;
  DirId id_ = kNoDir;
};

}  // namespace axsetup
