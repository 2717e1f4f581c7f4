// oom_test: every plug-in that allocates scratch, with each of its allocations made to fail in turn.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host_util.h"

using i64 = std::int64_t;
using standin::array;
using hostutil::args;

namespace {

// Runs the scratch-allocating plug-ins under a host whose allocations can be made to fail by
// number. A clean call gives the count n; then allocations 1 to n fail in turn, and each such call
// has to raise its error, return nothing and leak no arrays. A last call, armed past n, has to
// succeed again. The number to fail is state shared through standin, so it is set before each of
// these calls and cleared by a guard.
array i(std::vector<i64> v) { return standin::int64s(v); }
array mat(std::vector<i64> v, std::size_t rows, std::size_t cols) { return standin::int64s(v, rows, cols); }

// The worked examples of the plug-in tests, as full argument lists.
args bond1_rowptr_in()
{
    args a;  // two rows of A selecting row 1 of B, which holds columns 3 and 1
    return std::move(a.add(i({2})).add(i({3})).add(i({1, 2, 3})).add(i({1, 1})).add(i({1, 3})).add(i({3, 1})));
}
// The 4 matches the terms of the product: two rows of A, each taking the 2 entries of B's row 1.
args bond1_colidx_in() { return std::move(bond1_rowptr_in().add(standin::scalar(4))); }
args grid_rowptr_in()
{
    args a;  // A's one row selects B rows 1 and 2, each with a column in both blocks
    a.add(i({1})).add(i({3})).add(i({1, 3})).add(i({1, 2}));
    // The matrix is given column by column, so its rows are 1 2 3 and 3 4 5: B's row 1 has entry 1
    // in the first block and entry 2 in the second.
    return std::move(a.add(mat({1, 3, 2, 4, 3, 5}, 2, 3)).add(i({1, 2, 1, 3})));
}
// The selected rows hold columns 1, 2 and 1, 3, so 3 matches their union, with column 1 counted
// once.
args grid_colidx_in() { return std::move(grid_rowptr_in().add(standin::scalar(3))); }
args vals_in(bool with_colidx)
{
    args a;  // three entries of A over two states, five terms; inputs 2, 8, 9 are not read
    a.add(i({2})).add(standin::doubles({}, 0, 0)).add(i({1, 3, 4})).add(i({1, 2, 1}));
    a.add(standin::doubles({1, 10, 2, 20, 3, 30}, 2, 3)).add(i({1, 3, 4}));
    // Without colidx, this input and the tenth carry only sizes: 3 elements here, and 5 rows in
    // place of the number 5.
    a.add(with_colidx ? i({3, 1, 3}) : standin::make(mxCHAR_CLASS, 1, 3));
    a.add(standin::make(mxCELL_CLASS, 2, 2)).add(standin::make(mxSTRUCT_CLASS, 1, 1));
    a.add(with_colidx ? standin::scalar(5) : standin::make(mxDOUBLE_CLASS, 5, 0));
    return std::move(a.add(i({4})).add(standin::scalar(0)));
}
args bond2_in()
{
    args a;
    a.add(i({1})).add(i({2})).add(i({2})).add(i({3})).add(i({1, 3})).add(mat({1, 2, 2, 1}, 2, 2));
    a.add(i({1, 2, 4})).add(i({2, 2, 1})).add(i({1, 2, 4})).add(i({3, 1, 3}));
    return std::move(a.add(i({3})).add(i({3})).add(i({1, 4})));
}
args outer2_in()
{
    args a;
    a.add(i({1})).add(i({2})).add(i({3})).add(i({1, 3})).add(mat({1, 2, 2, 2}, 2, 2));
    a.add(i({1, 3, 5})).add(i({1, 3, 2, 3}));
    return std::move(a.add(i({3})).add(i({4})).add(i({1, 5})));
}
args outer3_in()
{
    args a;
    a.add(i({1})).add(i({2})).add(i({2})).add(i({1, 3})).add(mat({1, 2, 1, 1, 2, 1}, 2, 3));
    a.add(i({1, 3, 4})).add(i({1, 2, 2}));
    return std::move(a.add(i({3})).add(i({4})).add(i({3})).add(i({1, 5})).add(i({1, 4})));
}

struct oom_case {
    const char* name;
    std::function<args()> in;
    int nlhs;
    // Kept per case because the bond1_vals plug-ins raise another id than the rest; the message
    // text is the same for all.
    const char* oom_id;
};

const oom_case cases[] = {
    {"bond1_rowptr", bond1_rowptr_in, 1, "MATLAB:OutOfMemory"},
    {"bond1_colidx", bond1_colidx_in, 1, "MATLAB:OutOfMemory"},
    {"bond1_rowptr_grid", grid_rowptr_in, 1, "MATLAB:OutOfMemory"},
    {"bond1_colidx_grid", grid_colidx_in, 1, "MATLAB:OutOfMemory"},
    {"bond1_vals", [] { return vals_in(false); }, 1, "MATLAB:compress:OutofMemory"},
    {"bond1_vals_colidx", [] { return vals_in(true); }, 2, "MATLAB:compress:OutofMemory"},
    {"bond2_colidx", bond2_in, 2, "MATLAB:OutOfMemory"},
    {"outer2_pattern", outer2_in, 2, "MATLAB:OutOfMemory"},
    {"outer3_pattern", outer3_in, 3, "MATLAB:OutOfMemory"},
};

// Disarms the injection however a test ends, so no other test sees a failure.
struct disarm {
    ~disarm() { standin::fail_allocation_at(0); }
};

}  // namespace

TEST(OutOfMemoryHost, EveryAllocationFailingRaisesThePluginsErrorAndLeavesNothing)
{
    const disarm guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::module& mod = hostutil::plugin(c.name);
        const args in = c.in();

        standin::fail_allocation_at(0);
        const standin::outcome counted = hostutil::call(mod, c.nlhs, in);
        ASSERT_FALSE(counted.raised) << counted.id << " " << counted.text;
        const std::size_t n = standin::allocations();
        // With n at 0 the loop below would not run and no failure would be tested.
        ASSERT_GE(n, 1u) << "the plug-in allocates scratch on this input";

        for (std::size_t k = 1; k <= n; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(n) + " fails");
            standin::fail_allocation_at(k);
            // Taken after the inputs are built, so they count on both sides of the comparison.
            const std::size_t before = standin::live_arrays();
            const standin::outcome r = mod.call(c.nlhs, in.list());
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.id, c.oom_id);
            EXPECT_EQ(r.text, "Out of memory.");
            EXPECT_TRUE(r.out.empty()) << "a failed call returns nothing";
            EXPECT_EQ(standin::live_arrays(), before) << "arrays leaked by the failed call";
            // front() is evaluated only when the expectation fails, that is when faults is not
            // empty.
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_GE(standin::allocations(), k) << "the failing allocation was reached";
        }

        standin::fail_allocation_at(n + 1);  // one past the last: the call is untouched
        const standin::outcome r = hostutil::call(mod, c.nlhs, in);
        EXPECT_FALSE(r.raised) << r.id << " " << r.text;
        EXPECT_EQ(r.out.size(), static_cast<std::size_t>(c.nlhs));
        // The failures in between must not change how much the plug-in allocates.
        EXPECT_EQ(standin::allocations(), n);
    }
}
