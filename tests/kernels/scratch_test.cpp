// scratch_test: the scratch rule: counts from extents, overflow, zero fill, injected failures.
#include <gtest/gtest.h>

#include "core/scratch.h"

using i64 = core::index;

namespace {

// This program's failure-injection hook, counting as the stand-in host's does: arm(k) sets it,
// restarts the count and fails the k-th allocation from then on; k = 0 fails none.
int alloc_count = 0, alloc_fail_at = 0;
bool counted_failure() { return ++alloc_count == alloc_fail_at; }
void arm(int k)
{
    alloc_count = 0;
    alloc_fail_at = k;
    core::set_scratch_fails(counted_failure);
}

}  // namespace

TEST(Scratch, CountIsTheProductOfExtentsBelowOneCountingAsZero)
{
    struct {
        std::initializer_list<i64> extents;
        i64 count;
    } cases[] = {{{5}, 5}, {{0}, 0}, {{-3}, 0}, {{4, 3}, 12}, {{4, -1}, 0}, {{2, 3, 4}, 24}};
    for (const auto& c : cases) {
        i64 count = -1;
        std::size_t bytes = 0;
        ASSERT_TRUE(core::scratch_size(c.extents, &count, &bytes));
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(bytes, static_cast<std::size_t>(c.count) * 8);
    }
}

TEST(Scratch, ByteSizeOverflowIsAnAllocationFailure)
{
    i64 count;
    std::size_t bytes;
    EXPECT_FALSE(core::scratch_size({i64{1} << 61}, &count, &bytes));     // 2^64 bytes
    EXPECT_FALSE(core::scratch_size({i64{1} << 60}, &count, &bytes));     // 2^63 bytes
    EXPECT_FALSE(core::scratch_size({i64{1} << 32, i64{1} << 32}, &count, &bytes));
    core::scratch s;
    EXPECT_FALSE(s.alloc({i64{1} << 62}));
    EXPECT_EQ(s.data(), nullptr);
}

TEST(Scratch, FreshArrayIsZeroFilled)
{
    core::scratch s;
    ASSERT_TRUE(s.alloc({1000, 3}));
    ASSERT_EQ(s.size(), 3000);
    for (i64 i = 0; i < s.size(); i++) ASSERT_EQ(s.data()[i], 0);
    ASSERT_TRUE(s.alloc({0}));
    EXPECT_EQ(s.size(), 0);
}

TEST(Scratch, InjectedFailureHitsTheKthAllocationAlone)
{
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE("k = " + std::to_string(k));
        arm(k);
        core::scratch s[4];
        for (int i = 1; i <= 4; i++) {
            core::scratch& a = s[i - 1];
            EXPECT_EQ(a.alloc({3, i}), i != k) << "allocation " << i;
            EXPECT_EQ(alloc_count, i) << "one question per allocation";
            if (i == k) {
                EXPECT_EQ(a.data(), nullptr);
                EXPECT_EQ(a.size(), 0);
            } else {
                ASSERT_NE(a.data(), nullptr);
                ASSERT_EQ(a.size(), 3 * i);
                for (i64 j = 0; j < a.size(); j++) EXPECT_EQ(a.data()[j], 0);
            }
        }
    }
    arm(0);
}

TEST(Scratch, OnlyAllocationsThatReachTheAllocatorCount)
{
    arm(1);
    core::scratch s;
    EXPECT_TRUE(s.alloc({0}));            // empty: nothing to allocate
    EXPECT_TRUE(s.alloc({4, -2}));
    EXPECT_FALSE(s.alloc({i64{1} << 62}));  // refused on its size before any allocation
    EXPECT_EQ(alloc_count, 0);
    EXPECT_FALSE(s.alloc({2}));           // the first real one
    EXPECT_EQ(alloc_count, 1);
    EXPECT_TRUE(s.alloc({2}));
    arm(0);
}

TEST(Scratch, FailedReallocationLeavesNothingHeld)
{
    arm(0);
    core::scratch s;
    ASSERT_TRUE(s.alloc({5}));
    arm(1);
    EXPECT_FALSE(s.alloc({5}));  // the first array is released, not leaked (LeakSanitizer)
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_EQ(s.size(), 0);
    arm(0);
}

TEST(Scratch, NullHookInjectsNothing)
{
    arm(1);
    core::set_scratch_fails(nullptr);
    core::scratch s;
    EXPECT_TRUE(s.alloc({2}));  // would be the failing one with the hook set
    EXPECT_EQ(alloc_count, 0) << "the removed hook is not asked";
    arm(0);
}
