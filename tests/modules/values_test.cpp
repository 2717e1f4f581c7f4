// values_test: bond1_vals and bond1_vals_colidx called as modules through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/support/values_reference.h"
#include "host_util.h"

using ref::csr;
using i64 = ref::index;
using standin::array;

namespace {

using hostutil::args;
using hostutil::call;

// Checks two modules against worked numbers, against a reference and against each other, going
// through the host's calling interface. A test describes a product in a call_in, vals_args turns
// it into the twelve inputs, and set then replaces single inputs by their position, counted from
// 1. both runs the two modules on the same call_in and returns the outcome of the second, so tests
// that use it cover both at once. Tests look at raised before they read out, because a failed call
// has no outputs.
const standin::module& vals_module() { return hostutil::plugin("bond1_vals"); }
const standin::module& colidx_module() { return hostutil::plugin("bond1_vals_colidx"); }

// One product in plain C++ values, from which vals_args builds either module's inputs. vals holds
// the states of a's first entry, then those of the second, and so on. nterms is a double so that a
// fractional room such as 5.9 can be passed.
struct call_in {
    csr a, b;
    std::vector<double> vals;  // states-by-nnzA
    i64 states;
    double nterms;
    i64 block;
    double sum;
};

// The twelve inputs; inputs 2, 8 and 9 (and 7 of bond1_vals) get values that must not matter.
args vals_args(bool with_colidx, const call_in& c)
{
    // The order of the add calls fixes the numbers used with set: 3 to 5 are A, 6 and 7 are B, 10
    // is the room, 11 the block and 12 the sum flag. Moving an add would shift what the set calls
    // replace.
    args r;
    r.add(standin::int64s({c.a.rows()}));
    r.add(standin::doubles({}, 0, 0));  // m: not read
    r.add(standin::int64s(c.a.rowptr));
    r.add(standin::int64s(c.a.colidx));
    r.add(standin::doubles(c.vals, static_cast<std::size_t>(c.states), c.a.colidx.size()));
    r.add(standin::int64s(c.b.rowptr));
    r.add(with_colidx ? standin::int64s(c.b.colidx) : standin::make(mxCHAR_CLASS, 1, 3));
    r.add(standin::make(mxCELL_CLASS, 2, 2));
    r.add(standin::make(mxSTRUCT_CLASS, 1, 1));
    // bond1_vals_colidx gets the term count as a number; for bond1_vals it is the row count of an
    // array without columns, so 5 terms are a 5-by-0 array. On that side the cast has already cut
    // 5.9 to 5.
    r.add(with_colidx ? standin::scalar(c.nterms) : standin::make(mxDOUBLE_CLASS, static_cast<std::size_t>(c.nterms), 0));
    r.add(standin::int64s({c.block}));
    r.add(standin::scalar(c.sum));
    return r;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y)
{
    // Bits rather than ==, so that -0 differs from +0 and a NaN equals the same NaN. Empty vectors
    // are settled first because their data() may be null.
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

// Both modules on the same call; they must agree on term_vals. Returns bond1_vals_colidx's.
standin::outcome both(const call_in& c)
{
    const standin::outcome v = call(vals_module(), 1, vals_args(false, c));
    standin::outcome vc = call(colidx_module(), 2, vals_args(true, c));
    EXPECT_EQ(v.raised, vc.raised);
    // After an error out is empty, so out[0] may be read only when both calls succeeded.
    if (!v.raised && !vc.raised) {
        EXPECT_EQ(mxGetM(v.out[0].get()), mxGetM(vc.out[0].get()));
        EXPECT_EQ(mxGetN(v.out[0].get()), mxGetN(vc.out[0].get()));
        EXPECT_TRUE(same_bits(standin::double_values(v.out[0].get()), standin::double_values(vc.out[0].get())));
    }
    return vc;
}

// A's row 1: entries 1, 2 selecting B's rows 1, 2; row 2: entry 3 selecting row 1. B's row 1
// holds columns 3, 1; row 2 column 3. Two states.
const csr ex_a{{1, 3, 4}, {1, 2, 1}}, ex_b{{1, 3, 4}, {3, 1, 3}};
call_in example(double sum = 0) { return {ex_a, ex_b, {1, 10, 2, 20, 3, 30}, 2, 5, 4, sum}; }

}  // namespace

TEST(ValuesHost, WorkedExampleThroughBothModules)
{
    standin::outcome r = both(example());
    ASSERT_FALSE(r.raised) << r.id << " " << r.text;
    ASSERT_EQ(r.out.size(), 2u);
    EXPECT_EQ(mxGetM(r.out[0].get()), 2u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 5u);
    // Entry 1 selects B's row 1 with its two columns, so the pair (1, 10) is copied twice; entry 2
    // selects row 2 and is copied once; entry 3 selects row 1 again and is copied twice. That
    // makes 2 + 1 + 2 = 5 columns.
    EXPECT_EQ(standin::double_values(r.out[0].get()), (std::vector<double>{1, 10, 1, 10, 2, 20, 3, 30, 3, 30}));
    EXPECT_EQ(mxGetM(r.out[1].get()), 5u);
    EXPECT_EQ(mxGetN(r.out[1].get()), 1u);
    EXPECT_EQ(mxGetClassID(r.out[1].get()), mxINT64_CLASS);
    EXPECT_EQ(standin::int64_values(r.out[1].get()), (std::vector<i64>{3, 1, 3, 3, 1}));

    r = both(example(1));
    ASSERT_FALSE(r.raised) << r.id << " " << r.text;
    // Summing leaves one row, each column's states added up: 1 + 10 = 11, 2 + 20 = 22, 3 + 30 =
    // 33.
    EXPECT_EQ(mxGetM(r.out[0].get()), 1u);
    EXPECT_EQ(standin::double_values(r.out[0].get()), (std::vector<double>{11, 11, 22, 33, 33}));
}

TEST(ValuesHost, RandomProductsMatchTheReference)
{
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 30; trial++) {
        // n may be 0, an A without rows, while B keeps at least one row for A's entries to select.
        const i64 n = static_cast<i64>(rng() % 20), rows_b = 1 + static_cast<i64>(rng() % 12);
        const i64 states = 1 + static_cast<i64>(rng() % 11);
        call_in c{ref::random_csr(rng, n, rows_b, 2), ref::random_csr(rng, rows_b, 25, 3), {}, states, 0, 1, 0};
        // Odd trials ask for one term more than the product has, so that the unused last column is
        // compared as well.
        const i64 nterms = static_cast<i64>(ref::terms(c.a, c.b).size()) + trial % 2;
        c.nterms = static_cast<double>(nterms);
        const i64 nnz_a = static_cast<i64>(c.a.colidx.size());
        for (bool sum : {false, true}) {
            // Copies are bit for bit A's columns for any block; whole numbers sum exactly.
            c.vals = ref::random_values(rng, states, nnz_a, !sum);
            c.sum = sum;
            // Computed once, ahead of the loop over blocks, so every block size must reproduce the
            // same bits. With fewer than 4 states the block of 4 is larger than the states.
            const ref::expanded e = ref::expand(c.a, c.b, c.vals, states, nterms, 1, sum);
            for (i64 block : {i64{1}, i64{4}, states}) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << ", sum " << sum << ", block " << block);
                c.block = block;
                const standin::outcome r = both(c);
                ASSERT_FALSE(r.raised) << r.text;
                ASSERT_TRUE(same_bits(standin::double_values(r.out[0].get()), e.vals));
                ASSERT_EQ(standin::int64_values(r.out[1].get()), e.colidx);
            }
        }
    }
}

TEST(ValuesHost, BothOutputsAreMadeWhateverIsRequested)
{
    for (int nlhs : {0, 1, 2}) {
        SCOPED_TRACE(nlhs);
        const standin::outcome r = call(colidx_module(), nlhs, vals_args(true, example()));
        ASSERT_FALSE(r.raised) << r.text;
        // One slot exists even when no output is requested, so the three passes expect 1, 1 and 2
        // outputs.
        ASSERT_EQ(r.out.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
        EXPECT_EQ(standin::double_values(r.out[0].get()), (std::vector<double>{1, 10, 1, 10, 2, 20, 3, 30, 3, 30}));
    }
    const standin::outcome r = call(vals_module(), 0, vals_args(false, example()));
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(mxGetN(r.out[0].get()), 5u);
}

// The states rule is the kernel's: it comes after the readers' checks and before the kernel's
// own. (That an output too large to make fails first is tested in the host itself: here the
// failed allocation would end a sanitized run.)
TEST(ValuesHost, StatesRuleAfterTheOutputsWereMade)
{
    // Each case names the error that must win. Block 0, or room for 1 term where 5 are needed,
    // comes together with the missing states, and the states error is still the one reported. A
    // block of class double is refused by the readers, so there the input error comes first.
    struct {
        const char* name;
        bool with_colidx;
        std::function<void(args&)> change;
        const char *id, *text;
    } cases[] = {
        {"no states", false, [](args&) {}, "MATLAB:states", "A.vals and B.vals must have the same number of rows."},
        {"no states", true, [](args&) {}, "MATLAB:states", "A.vals and B.vals must have the same number of rows."},
        {"no states, summed", false, [](args& in) { in.set(12, standin::scalar(1)); }, "MATLAB:states",
         "A.vals and B.vals must have the same number of rows."},
        {"no states, summed", true, [](args& in) { in.set(12, standin::scalar(1)); }, "MATLAB:states",
         "A.vals and B.vals must have the same number of rows."},
        {"no states and block 0", true, [](args& in) { in.set(11, standin::int64s({0})); }, "MATLAB:states",
         "A.vals and B.vals must have the same number of rows."},
        {"no states and too little room", true, [](args& in) { in.set(10, standin::scalar(1)); },
         "MATLAB:states", "A.vals and B.vals must have the same number of rows."},
        {"no states and block a double", true, [](args& in) { in.set(11, standin::scalar(4)); },
         "MATLAB:bond1_vals_colidx:invalidInput",
         "input 11 (block): must be an int64 or uint64 array, not a double array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        args in = vals_args(c.with_colidx, example());
        // Zero rows by three columns: the columns still match A's three entries and only the
        // states are missing.
        in.set(5, standin::make(mxDOUBLE_CLASS, 0, 3));
        c.change(in);
        // 2 - !true is 2 outputs for bond1_vals_colidx, 2 - !false is 1 for bond1_vals.
        const standin::outcome r = call(c.with_colidx ? colidx_module() : vals_module(), 2 - !c.with_colidx, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.text, c.text);
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ValuesHost, BlockTableThatCannotBeAllocatedIsOutOfMemory)
{
    // 2^61 states and no entries: blocks of one state need 2^61+1 slots, whose byte size overflows.
    for (bool with_colidx : {false, true})
        for (double sum : {0.0, 1.0}) {
            call_in c{csr{{1}, {}}, ex_b, {}, 0, 0, 1, sum};
            args in = vals_args(with_colidx, c);
            // 2^61 times 0 is 0 elements, so make allocates nothing and passes the host's own size
            // check. The failure has to come from the module.
            in.set(5, standin::make(mxDOUBLE_CLASS, std::size_t{1} << 61, 0));
            const standin::outcome r = call(with_colidx ? colidx_module() : vals_module(), 1, in);
            ASSERT_TRUE(r.raised);
            EXPECT_EQ(r.id, "MATLAB:compress:OutofMemory");
            EXPECT_EQ(r.text, "Out of memory.");
            EXPECT_TRUE(r.out.empty());
        }
}

TEST(ValuesHost, SumFlagIsExactlyOne)
{
    // flag is a factory because each case runs against both modules and needs a fresh array for
    // each call. rows is 1 when the states were summed and 2 when both were kept. 1 + 1e-15 is a
    // different double from 1, so a comparison with a tolerance would fail its case.
    struct {
        std::function<array()> flag;
        std::size_t rows;
    } cases[] = {
        {[] { return standin::scalar(1); }, 1},
        {[] {
             array a = standin::make(mxINT32_CLASS, 1, 1);
             static_cast<std::int32_t*>(mxGetData(a.get()))[0] = 1;
             return a;
         },
         1},
        {[] { return standin::scalar(2); }, 2},
        {[] { return standin::scalar(0.5); }, 2},
        {[] { return standin::scalar(NAN); }, 2},
        {[] { return standin::scalar(1 + 1e-15); }, 2},
        {[] { return standin::make(mxUINT8_CLASS, 1, 1); }, 2},
        {[] {  // a flag may be logical: true sums
             array a = standin::make(mxLOGICAL_CLASS, 1, 1);
             static_cast<std::uint8_t*>(mxGetData(a.get()))[0] = 1;
             return a;
         },
         1},
        {[] { return standin::make(mxLOGICAL_CLASS, 1, 1); }, 2},
    };
    for (const auto& c : cases) {
        for (bool with_colidx : {false, true}) {
            args in = vals_args(with_colidx, example());
            in.set(12, c.flag());
            const standin::outcome r = call(with_colidx ? colidx_module() : vals_module(), 1, in);
            ASSERT_FALSE(r.raised) << r.text;
            EXPECT_EQ(mxGetM(r.out[0].get()), c.rows);
        }
    }
}

TEST(ValuesHost, SingleStateIsZeroPlusX)
{
    for (double sum : {0.0, 1.0}) {
        // Both entries of A select B's only row, whose single column is 4, which gives two terms
        // of one state. 0 + -0.0 is +0, while a plain copy would keep the sign.
        const call_in c{csr{{1, 3}, {1, 1}}, csr{{1, 2}, {4}}, {-0.0, -2.5}, 1, 2, 1, sum};
        const standin::outcome r = both(c);
        ASSERT_FALSE(r.raised) << r.text;
        const std::vector<double> v = standin::double_values(r.out[0].get());
        ASSERT_EQ(v.size(), 2u);
        // An equality check would miss a kept sign, since -0.0 == 0.0 holds.
        EXPECT_FALSE(std::signbit(v[0]));  // -0 came out as +0
        EXPECT_EQ(v[1], -2.5);
    }
}

TEST(ValuesHost, RoomIsTruncatedAndItsTailStaysZero)
{
    for (double nterms : {5.9, 7.0}) {
        call_in c = example();
        c.nterms = nterms;
        const standin::outcome r = both(c);
        ASSERT_FALSE(r.raised) << r.text;
        const std::size_t len = static_cast<std::size_t>(nterms);
        EXPECT_EQ(mxGetN(r.out[0].get()), len);
        std::vector<i64> colidx{3, 1, 3, 3, 1};
        std::vector<double> vals{1, 10, 1, 10, 2, 20, 3, 30, 3, 30};
        // For 5.9 len is 5 and both resizes change nothing. For 7 they add two zero column numbers
        // and, with two states a column, four zero values.
        colidx.resize(len, 0);
        vals.resize(2 * len, 0);
        EXPECT_EQ(standin::int64_values(r.out[1].get()), colidx);
        EXPECT_EQ(standin::double_values(r.out[0].get()), vals);
    }
}

TEST(ValuesHost, ColumnsTakeTheClassOfColidxOfAAndKeepAll64Bits)
{
    // A double cannot hold 2^53+1, so a detour through double would give 2^53. As a uint64, -5 is
    // 2^64-5; int64_values copies the bits, so one expected list serves both classes.
    call_in c{csr{{1, 2}, {1}}, csr{{1, 3}, {(i64{1} << 53) + 1, -5}}, {7}, 1, 2, 1, 0};
    for (mxClassID cls : {mxINT64_CLASS, mxUINT64_CLASS}) {
        args in = vals_args(true, c);
        // Each pass makes just one of the two index inputs uint64: A's when uint64 is expected,
        // B's when int64 is. A result that took B's class would fail both passes.
        if (cls == mxUINT64_CLASS) in.set(4, standin::uint64s({1}));
        else in.set(7, standin::uint64s({(std::uint64_t{1} << 53) + 1, static_cast<std::uint64_t>(-5)}));
        const standin::outcome r = call(colidx_module(), 2, in);
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(mxGetClassID(r.out[1].get()), cls);
        EXPECT_EQ(standin::int64_values(r.out[1].get()), (std::vector<i64>{(i64{1} << 53) + 1, -5}));
    }
}

TEST(ValuesHost, AcceptedOddInputs)
{
    struct {
        const char* name;
        bool with_colidx;
        std::function<void(args&)> change;
    } cases[] = {
        {"m an int64 scalar", false, [](args& in) { in.set(2, standin::int64s({3})); }},
        {"m complex", true, [](args& in) { in.set(2, standin::make(mxDOUBLE_CLASS, 1, 1, true)); }},
        {"B.colidx a sparse double", false, [](args& in) { in.set(7, standin::make(mxDOUBLE_CLASS, 3, 1, false, true)); }},
        {"B.vals empty", true, [](args& in) { in.set(8, standin::doubles({}, 0, 0)); }},
        {"input 9 a function handle", true, [](args& in) { in.set(9, standin::make(mxFUNCTION_CLASS, 1, 1)); }},
        {"term count of int8 rows", false, [](args& in) { in.set(10, standin::make(mxINT8_CLASS, 5, 3)); }},
        {"term count a cell column", false, [](args& in) { in.set(10, standin::make(mxCELL_CLASS, 5, 1)); }},
        {"nterms an int32", true, [](args& in) {
             array a = standin::make(mxINT32_CLASS, 1, 1);
             static_cast<std::int32_t*>(mxGetData(a.get()))[0] = 5;
             in.set(10, std::move(a));
         }},
        {"block a uint64 beyond the states", true, [](args& in) { in.set(11, standin::uint64s({1000})); }},
        {"n a uint64", false, [](args& in) { in.set(1, standin::uint64s({2})); }},
        {"rowptr of A not starting at 1, longer than n+1", true, [](args& in) {
             // With n = 2 only the first three pointers count: row 1 is entries 2 and 3, row 2 is
             // entry 4. Entry 1 belongs to no row, so its column 9, which B does not have as a
             // row, must not matter, and the same five terms come out.
             in.set(3, standin::int64s({2, 4, 5, 1}));
             in.set(4, standin::int64s({9, 1, 2, 1}));
             in.set(5, standin::doubles({0, 0, 1, 10, 2, 20, 3, 30}, 2, 4));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        args in = vals_args(c.with_colidx, example());
        c.change(in);
        const standin::outcome r = call(c.with_colidx ? colidx_module() : vals_module(), 1, in);
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(standin::double_values(r.out[0].get()), (std::vector<double>{1, 10, 1, 10, 2, 20, 3, 30, 3, 30}));
    }
}

