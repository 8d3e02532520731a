// The rules of Win32 that the logic relies on, checked against each host: the in-memory one
// natively, the real one under Wine. A fixture gives each host a scratch directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace axsetup {

struct HostFixture {
  virtual ~HostFixture() = default;
  virtual Host& host() = 0;
  // An empty directory of the test's own, fully qualified, without a trailing backslash.
  virtual std::string Root() = 0;
  virtual void MakeFile(const std::string& path, const std::string& content,
                        std::uint32_t attributes) = 0;
  virtual void MakeDir(const std::string& path) = 0;
  // Keeps the file open without sharing, as another program would, until the fixture ends.
  virtual void HoldOpen(const std::string& path) = 0;
};

using HostFixtureFactory = std::unique_ptr<HostFixture> (*)();

std::unique_ptr<HostFixture> MakeMemoryHostFixture();
#ifdef _WIN32
std::unique_ptr<HostFixture> MakeWin32HostFixture();
#endif

}  // namespace axsetup
