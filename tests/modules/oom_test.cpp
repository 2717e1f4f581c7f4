// oom_test: every plug-in that allocates scratch, with each of its allocations made to fail in turn.
#include <gtest/gtest.h>

#include <string>

#include "host_util.h"

using hostutil::args;

namespace {

// The plug-ins that allocate scratch, on their worked examples, with their out-of-memory identifiers.
struct oom_case {
    const char* name;
    const char* oom_id;
};

const oom_case cases[] = {
    {"bond1_rowptr", "MATLAB:OutOfMemory"},
    {"bond1_colidx", "MATLAB:OutOfMemory"},
    {"bond1_rowptr_grid", "MATLAB:OutOfMemory"},
    {"bond1_colidx_grid", "MATLAB:OutOfMemory"},
    {"bond1_vals", "MATLAB:compress:OutofMemory"},
    {"bond1_vals_colidx", "MATLAB:compress:OutofMemory"},
    {"bond2_colidx", "MATLAB:OutOfMemory"},
    {"outer2_pattern", "MATLAB:OutOfMemory"},
    {"outer3_pattern", "MATLAB:OutOfMemory"},
    {"bond1_product", "spk:bond1_product:outOfMemory"},
    {"bond1_pattern", "spk:bond1_pattern:outOfMemory"},
    {"spk_mtimes", "spk:mtimes:outOfMemory"},
    {"spk_from_sparse", "spk:from_sparse:outOfMemory"},
    {"spk_to_sparse", "spk:to_sparse:outOfMemory"},
    {"spk_sortrows", "spk:sortrows:outOfMemory"},
    {"spk_from_entries", "spk:from_entries:outOfMemory"},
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
        const args in = hostutil::example_args(c.name);
        const int nlhs = static_cast<int>(ex::of(c.name).out.size());

        standin::fail_allocation_at(0);
        const standin::outcome counted = hostutil::call(mod, nlhs, in);
        ASSERT_FALSE(counted.raised) << counted.id << " " << counted.text;
        const std::size_t n = standin::allocations();
        ASSERT_GE(n, 1u) << "the plug-in allocates scratch on this input";

        for (std::size_t k = 1; k <= n; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(n) + " fails");
            standin::fail_allocation_at(k);
            const std::size_t before = standin::live_arrays();
            const standin::outcome r = mod.call(nlhs, in.list());
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.id, c.oom_id);
            EXPECT_EQ(r.text, "Out of memory.");
            EXPECT_TRUE(r.out.empty()) << "a failed call returns nothing";
            EXPECT_EQ(standin::live_arrays(), before) << "arrays leaked by the failed call";
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_GE(standin::allocations(), k) << "the failing allocation was reached";
        }

        standin::fail_allocation_at(n + 1);  // one past the last: the call is untouched
        const standin::outcome r = hostutil::call(mod, nlhs, in);
        EXPECT_FALSE(r.raised) << r.id << " " << r.text;
        EXPECT_EQ(r.out.size(), static_cast<std::size_t>(nlhs));
        EXPECT_EQ(standin::allocations(), n);
    }
}
