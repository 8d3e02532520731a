// The handle owner closes exactly once, on every path.
#include "host/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace axsetup {
namespace {

// Runs UniqueHandle over plain ints whose Close only records the number, so each test can check
// this shared list once its inner block has destroyed the handles.
std::vector<int> closed;

struct FakeTraits {
  using Type = int;
  static bool IsValid(Type h) { return h > 0; }
  static Type Empty() { return -1; }
  static void Close(Type h) { closed.push_back(h); }
};
using Handle = UniqueHandle<FakeTraits>;

TEST(UniqueHandle, ClosesOnceAndHandsOverOnMove) {
  closed.clear();
  {
    Handle a(3);
    Handle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    Handle c(4);
    c = std::move(b);  // closes 4, takes 3
    EXPECT_EQ(c.get(), 3);
    Handle empty;
    EXPECT_FALSE(empty);
  }
  // The 3 comes from c's destructor at the block's end; the moved-from a and b add nothing.
  EXPECT_EQ(closed, (std::vector<int>{4, 3}));
}

TEST(UniqueHandle, ReleaseGivesUpOwnership) {
  closed.clear();
  {
    Handle a(5);
    EXPECT_EQ(a.release(), 5);
    EXPECT_FALSE(a);
  }
  // A 5 here would mean a's destructor still closed what release() had handed out.
  EXPECT_TRUE(closed.empty());
}

}  // namespace
}  // namespace axsetup
