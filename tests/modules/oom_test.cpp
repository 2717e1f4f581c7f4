// oom_test: every plug-in that allocates scratch, with each of its allocations made to fail in turn.
#include <gtest/gtest.h>

#include <string>

#include "host_util.h"

using hostutil::args;

// A host's allocator gives null for what the system cannot give; the sanitizer's would end the
// process instead (the options of a sanitizer's runtime, which module_tests exports).
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() { return "allocator_may_return_null=1"; }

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
    {"bond2_product", "spk:bond2_product:outOfMemory"},
    {"bond2_pattern", "spk:bond2_pattern:outOfMemory"},
    {"outer2_pairs", "spk:outer2_pairs:outOfMemory"},
    {"outer3_triples", "spk:outer3_triples:outOfMemory"},
    {"spk_mtimes", "spk:mtimes:outOfMemory"},
    {"spk_from_sparse", "spk:from_sparse:outOfMemory"},
    {"spk_to_sparse", "spk:to_sparse:outOfMemory"},
    {"spk_sortrows", "spk:sortrows:outOfMemory"},
    {"spk_from_entries", "spk:from_entries:outOfMemory"},
    {"spk_check_layout", "spk:check:outOfMemory"},
    {"spk_regroup", "spk:regroup:outOfMemory"},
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

// An output the system cannot give: the host is not asked for it (it would raise its own error,
// and Octave's MEX layer keep what it had made), so the call raises the plug-in's error and holds
// nothing. C of n-by-1 times 1-by-n ones (n = 2^21) has 2^42 entries, 64 TiB; full, 32 TiB.
TEST(OutOfMemoryHost, AnOutputTheSystemCannotGiveIsThePluginsError)
{
    const std::size_t n = std::size_t{1} << 21;
    std::vector<std::size_t> cp(n + 1), col{0, n}, rows(n);
    for (std::size_t e = 0; e < n; e++) cp[e + 1] = e + 1, rows[e] = e;
    const std::vector<double> ones(n, 1.0);
    const standin::module& mod = hostutil::plugin("spk_mtimes");
    struct operands {
        const char* what;
        bool sparse;
    };
    for (const operands& o : {operands{"sparse", true}, operands{"full", false}}) {
        SCOPED_TRACE(o.what);
        args in;
        if (o.sparse)
            in.add(standin::sparse(n, 1, col, rows, ones)).add(standin::sparse(1, n, cp, std::vector<std::size_t>(n, 0), ones));
        else
            in.add(standin::doubles(ones, n, 1)).add(standin::doubles(ones, 1, n));
        const standin::outcome r = hostutil::call(mod, 1, in);
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.id, "spk:mtimes:outOfMemory");
        EXPECT_EQ(r.text, "Out of memory.");
    }
}
