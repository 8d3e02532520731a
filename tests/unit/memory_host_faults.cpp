// What the in-memory host finds wrong with the program under test fails the test that runs.
#include <gtest/gtest.h>

#include "support/memory_host.h"

namespace axsetup {
namespace {

const bool kFaultsFailTests = [] {
  MemoryHost::reportFault = [](const std::string& what) { ADD_FAILURE() << what; };
  return true;
}();

}  // namespace
}  // namespace axsetup
