// One move-only owner for every kind of handle the Win32 host opens (find handles, processes,
// registry keys). Plain C++: the traits name the handle type, its empty value and its close.
#pragma once

#include <utility>

namespace axsetup {

// Traits provide: using Type; static bool IsValid(Type); static Type Empty();
// static void Close(Type).
template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() noexcept : handle_(Traits::Empty()) {}
  explicit UniqueHandle(Type handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Type get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Traits::IsValid(handle_); }

  // Gives up ownership without closing.
  [[nodiscard]] Type release() noexcept { return std::exchange(handle_, Traits::Empty()); }

  void reset(Type handle = Traits::Empty()) noexcept {
    const Type old = std::exchange(handle_, handle);
    if (Traits::IsValid(old)) Traits::Close(old);
  }

 private:
  Type handle_;
};

}  // namespace axsetup
