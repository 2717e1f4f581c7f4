// scratch_test: the scratch rule: counts from extents, overflow, zero fill.
#include <gtest/gtest.h>

#include "core/scratch.h"

using i64 = core::index;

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
