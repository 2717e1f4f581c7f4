// values_test: A's values by product term of C = A*B against a plain reference, and their checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/values.h"
#include "tests/support/spans.h"
#include "tests/support/values_reference.h"

using i64 = spk::index;
using spk::status;
using ref::csr;

namespace {

using support::in;
using support::out;

struct result {
    status s;
    std::vector<double> vals;
    std::vector<i64> colidx;
};

// A and B as the gateways hand them over: bond1_vals_colidx's inputs 3-5 and 6-7.
spk::tensor_in tensor_a(const csr& a, const std::vector<double>& vals, i64 states)
{
    return {in(a.rowptr, 3), in(a.colidx, 4), static_cast<i64>(a.colidx.size()), in(vals, 5), states};
}
spk::tensor_in tensor_b(const csr& b)
{
    return {in(b.rowptr, 6), in(b.colidx, 7), static_cast<i64>(b.colidx.size()), {}, 0};
}

// One kernel on outputs of room for nterms terms (sized by input 10), filled with `fill` (the
// host gives zeros); block and out_rows as inputs 11 and 12 give them.
result run(bool with_colidx, i64 n, i64 block, i64 states, i64 out_rows, const csr& a, const csr& b,
           const std::vector<double>& vals_a, i64 nterms, double fill = 0)
{
    result r;
    r.vals.assign(static_cast<std::size_t>(std::max<i64>(out_rows, 0) * nterms), fill);
    r.colidx.assign(static_cast<std::size_t>(nterms), static_cast<i64>(fill));
    const spk::term_layout how{{block, 11}, {out_rows, 12}};
    if (with_colidx)
        r.s = spk::expand_vals_colidx(n, how, tensor_a(a, vals_a, states), tensor_b(b), out(r.vals, 10),
                                       out(r.colidx, 10));
    else
        r.s = spk::expand_vals(n, how, tensor_a(a, vals_a, states), tensor_b(b), out(r.vals, 10));
    return r;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

// Both kernels, as the gateways call them; they must agree on term_vals.
result both(i64 block, i64 states, bool sum, const csr& a, const csr& b, const std::vector<double>& vals_a,
            i64 nterms)
{
    const i64 out_rows = sum || states < 2 ? 1 : states;
    const result v = run(false, a.rows(), block, states, out_rows, a, b, vals_a, nterms);
    result vc = run(true, a.rows(), block, states, out_rows, a, b, vals_a, nterms);
    EXPECT_EQ(v.s.code, vc.s.code);
    EXPECT_TRUE(same_bits(v.vals, vc.vals)) << "the two kernels differ in term_vals";
    return vc;
}

// Row 1 of A: entries 1, 2 selecting B's rows 1, 2; row 2: entry 3 selecting row 1.
// B's row 1 holds columns 3, 1; row 2 column 3. Two states.
const csr ex_a{{1, 3, 4}, {1, 2, 1}}, ex_b{{1, 3, 4}, {3, 1, 3}};
const std::vector<double> ex_vals{1, 10, 2, 20, 3, 30};

}  // namespace

TEST(Values, WorkedExample)
{
    result r = both(4, 2, false, ex_a, ex_b, ex_vals, 5);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.vals, (std::vector<double>{1, 10, 1, 10, 2, 20, 3, 30, 3, 30}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{3, 1, 3, 3, 1}));  // column 3 of row 1 twice, not merged

    r = both(4, 2, true, ex_a, ex_b, ex_vals, 5);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.vals, (std::vector<double>{11, 11, 22, 33, 33}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{3, 1, 3, 3, 1}));

    // A column reached by three terms is listed three times, beside each term's values.
    const csr a{{1, 4}, {1, 2, 1}}, b{{1, 2, 4}, {2, 5, 2}};
    r = both(1, 1, false, a, b, {4, 5, 6}, 5);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.colidx, (std::vector<i64>{2, 5, 2, 2, 0}));
    EXPECT_EQ(r.vals, (std::vector<double>{4, 5, 5, 6, 0}));
}

TEST(Values, EdgeShapes)
{
    struct {
        const char* name;
        csr a, b;
        i64 nterms;
        std::vector<i64> colidx;
        std::vector<double> summed;  // one state, values 1, 2, 3, ... by entry of A
    } cases[] = {
        {"no rows", {{1}, {}}, {{1, 2}, {3}}, 2, {0, 0}, {0, 0}},
        {"every row empty", {{1, 1, 1}, {}}, {{1, 2}, {3}}, 1, {0}, {0}},
        {"entries selecting empty B rows", {{1, 3}, {1, 1}}, {{1, 1, 2}, {3}}, 1, {0}, {0}},
        {"room past the terms stays 0", {{1, 2}, {1}}, {{1, 3}, {3, 1}}, 4, {3, 1, 0, 0}, {1, 1, 0, 0}},
        {"B row reached from two entries", {{1, 3}, {1, 1}}, {{1, 3}, {3, 1}}, 4, {3, 1, 3, 1}, {1, 1, 2, 2}},
        {"rowptr of A not starting at 1", {{3, 4, 5}, {2, 2, 1, 1}}, {{1, 3}, {3, 1}}, 4, {3, 1, 3, 1},
         {3, 3, 4, 4}},
        {"A row whose end is below its start", {{2, 1, 2}, {1}}, {{1, 3}, {3, 1}}, 2, {3, 1}, {1, 1}},
        {"B row whose end is below its start", {{1, 3}, {1, 2}}, {{5, 1, 3}, {2, 3}}, 2, {2, 3}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> vals(c.a.colidx.size());
        for (std::size_t l = 0; l < vals.size(); l++) vals[l] = static_cast<double>(l + 1);
        const result r = both(1, 1, false, c.a, c.b, vals, c.nterms);
        ASSERT_TRUE(r.s);
        EXPECT_EQ(r.colidx, c.colidx);
        EXPECT_EQ(r.vals, c.summed);
    }
}

TEST(Values, CopiesAreBitExactForEveryBlock)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 60; trial++) {
        const i64 n = trial % 9 == 0 ? 0 : static_cast<i64>(rng() % 25), rows_b = 1 + static_cast<i64>(rng() % 15);
        const i64 states = 2 + static_cast<i64>(rng() % 19);
        const csr a = ref::random_csr(rng, n, rows_b, 1 + trial % 3);
        const csr b = ref::random_csr(rng, rows_b, 30, 1 + trial % 4);
        const std::vector<double> vals = ref::random_values(rng, states, static_cast<i64>(a.colidx.size()), true);
        const i64 nterms = static_cast<i64>(ref::terms(a, b).size()) + trial % 3;
        const ref::expanded e = ref::expand(a, b, vals, states, nterms, 1, false);
        for (i64 block : {i64{1}, i64{3}, i64{4}, states - 1, states, states + 5, INT64_MAX}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", states " << states << ", block " << block);
            const result r = both(block, states, false, a, b, vals, nterms);
            ASSERT_TRUE(r.s);
            ASSERT_TRUE(same_bits(r.vals, e.vals));  // A's columns, negative zeros included
            ASSERT_EQ(r.colidx, e.colidx);
        }
    }
}

TEST(Values, SumsMatchTheReference)
{
    std::mt19937_64 rng(32);
    for (int trial = 0; trial < 60; trial++) {
        const i64 n = static_cast<i64>(rng() % 25), rows_b = 1 + static_cast<i64>(rng() % 15);
        const i64 states = 1 + static_cast<i64>(rng() % 20);
        const csr a = ref::random_csr(rng, n, rows_b, 2);
        const csr b = ref::random_csr(rng, rows_b, 30, 3);
        const i64 nnz_a = static_cast<i64>(a.colidx.size());
        const i64 nterms = static_cast<i64>(ref::terms(a, b).size());
        // Whole numbers sum exactly in any order: every block size gives the reference.
        const std::vector<double> whole = ref::random_values(rng, states, nnz_a, false);
        for (i64 block : {i64{1}, i64{2}, i64{4}, i64{7}, states, INT64_MAX}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", block " << block);
            const result r = both(block, states, true, a, b, whole, nterms);
            ASSERT_TRUE(r.s);
            ASSERT_TRUE(same_bits(r.vals, ref::expand(a, b, whole, states, nterms, block, true).vals));
        }
        // Blocks of up to three states are summed left to right: bit for bit the reference.
        const std::vector<double> wide = ref::random_values(rng, states, nnz_a, true);
        for (i64 block : {i64{1}, i64{2}, i64{3}}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", wide values, block " << block);
            const result r = both(block, states, true, a, b, wide, nterms);
            ASSERT_TRUE(r.s);
            ASSERT_TRUE(same_bits(r.vals, ref::expand(a, b, wide, states, nterms, block, true).vals));
        }
    }
}

// Ten states in blocks of 4 are states 1-4, 5-8 and 9-10, each block's sum added into the cell
// in turn. With 2^53 first, a 1 added on its own is lost, while a block summing to 2 is not.
TEST(Values, StateBlocksAreAddedInBlockOrder)
{
    const double big = std::ldexp(1.0, 53);
    const std::vector<double> x{big, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    const csr a{{1, 2}, {1}}, b{{1, 2}, {1}};
    struct {
        i64 block;
        double sum;
    } cases[] = {{1, big}, {2, big + 2}, {4, big + 2}, {5, big + 2}, {9, big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const result r = both(c.block, 10, true, a, b, x, 1);
        ASSERT_TRUE(r.s);
        EXPECT_EQ(r.vals, std::vector<double>{c.sum});
    }
}

TEST(Values, NegativeZero)
{
    const csr a{{1, 3}, {1, 1}}, b{{1, 2}, {4}};
    // One state: 0 + x, so -0 comes out as +0; so does a sum of negative zeros.
    for (bool sum : {false, true}) {
        const result r = both(1, 1, sum, a, b, {-0.0, -2.5}, 2);
        ASSERT_TRUE(r.s);
        EXPECT_FALSE(std::signbit(r.vals[0]));
        EXPECT_EQ(r.vals[1], -2.5);
        const result r3 = both(2, 3, true, a, b, {-0.0, -0.0, -0.0, 1, 2, 3}, 2);
        ASSERT_TRUE(r3.s);
        EXPECT_FALSE(std::signbit(r3.vals[0]));
        EXPECT_EQ(r3.vals[1], 6);
    }
    // Several states copied keep their sign bits.
    const result r = both(1, 2, false, a, b, {-0.0, 0.0, 1, -0.0}, 2);
    ASSERT_TRUE(r.s);
    EXPECT_TRUE(std::signbit(r.vals[0]));
    EXPECT_FALSE(std::signbit(r.vals[1]));
    EXPECT_TRUE(std::signbit(r.vals[3]));
}

TEST(Values, SumsAddIntoWhatTheOutputHolds)
{
    // The host's zero fill is the start of every sum; the kernel itself clears nothing.
    const result r = run(false, 2, 1, 2, 1, ex_a, ex_b, ex_vals, 6, 100);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.vals, (std::vector<double>{111, 111, 122, 133, 133, 100}));
}

TEST(Values, NoStatesFailsTheStatesRuleAndWritesNothing)
{
    for (bool with_colidx : {false, true})
        for (i64 out_rows : {1, 0}) {
            const result r = run(with_colidx, 2, 1, 0, out_rows, ex_a, ex_b, {}, 5, 9);
            EXPECT_EQ(r.s.code, status::states_differ);
            EXPECT_EQ(r.vals, std::vector<double>(r.vals.size(), 9));
            EXPECT_EQ(r.colidx, std::vector<i64>(5, 9));
        }
}

TEST(Values, BlockTableWhoseByteSizeOverflowsIsOutOfMemory)
{
    // States without entries: one block of one state each needs states+1 slots.
    const csr a{{1}, {}};
    for (i64 states : {i64{1} << 61, i64{1} << 62, INT64_MAX})
        for (bool with_colidx : {false, true}) {
            const result r = run(with_colidx, 0, 1, states, 1, a, ex_b, {}, 0);
            EXPECT_EQ(r.s.code, status::out_of_memory);
        }
    // The same states in one block need two slots.
    EXPECT_TRUE(run(true, 0, INT64_MAX, INT64_MAX, 1, a, ex_b, {}, 0).s);
}

// Each breach that would read or write outside an array, and the fault that names it.
TEST(Values, BreachesAreRefusedWithTheInputNamed)
{
    using spk::fault;
    struct {
        const char* name;
        i64 n, block, states, out_rows;
        csr a, b;
        i64 vals_len, nterms;
        int kernels;  // which kernels see it: 1 expand_vals, 2 expand_vals_colidx, 3 both
        fault::kind_t kind;
        int input;
        i64 at, value;
    } cases[] = {
        {"block 0", 2, 0, 2, 2, ex_a, ex_b, 6, 5, 3, fault::bad_value, 11, 1, 0},
        {"block negative", 2, INT64_MIN, 2, 1, ex_a, ex_b, 6, 5, 3, fault::bad_value, 11, 1, INT64_MIN},
        {"output rows neither 1 nor the states", 2, 1, 3, 2, ex_a, ex_b, 6, 5, 3, fault::bad_value, 12, 1, 2},
        {"rowptr of A shorter than n+1", 3, 1, 2, 2, ex_a, ex_b, 6, 5, 3, fault::short_array, 3, 0, 3},
        {"row of A past colidx of A", 1, 1, 2, 2, {{1, 5}, {1, 1, 1}}, ex_b, 8, 8, 3, fault::bad_range, 3, 1, 3},
        {"row of A starting at 0", 1, 1, 2, 2, {{0, 2}, {1, 1}}, ex_b, 4, 5, 3, fault::bad_range, 3, 1, 2},
        {"vals of A with fewer columns than entries", 2, 1, 2, 2, ex_a, ex_b, 4, 5, 3, fault::short_array, 5,
         0, 2},
        {"vals of A with fewer rows than the states", 2, 1, 3, 3, ex_a, ex_b, 6, 5, 3, fault::short_array, 5,
         0, 2},
        {"colidx of A naming row 0", 1, 1, 1, 1, {{1, 2}, {0}}, ex_b, 1, 5, 3, fault::bad_value, 4, 1, 0},
        {"colidx of A past the rows of B", 2, 1, 1, 1, {{1, 2, 3}, {1, 3}}, ex_b, 2, 5, 3, fault::bad_value,
         4, 2, 3},
        {"colidx of A most negative", 1, 1, 1, 1, {{1, 2}, {INT64_MIN}}, ex_b, 1, 5, 3, fault::bad_value, 4,
         1, INT64_MIN},
        {"rowptr of B empty", 1, 1, 1, 1, {{1, 2}, {1}}, {{}, {}}, 1, 5, 3, fault::bad_value, 4, 1, 1},
        {"more terms than room", 2, 1, 2, 2, ex_a, ex_b, 6, 4, 3, fault::too_many, 10, 0, 4},
        {"room 0 with a term", 1, 1, 1, 1, {{1, 2}, {2}}, ex_b, 1, 0, 3, fault::too_many, 10, 0, 0},
        {"B row spanning 2^63 entries", 1, 1, 1, 1, {{1, 2}, {1}}, {{-(i64{1} << 62), i64{1} << 62}, {}}, 1, 5,
         1, fault::too_many, 10, 0, 5},
        {"row of B past colidx of B", 1, 1, 1, 1, {{1, 2}, {1}}, {{1, 4}, {3, 1}}, 1, 5, 2, fault::bad_range,
         6, 1, 2},
        {"row of B starting at 0", 1, 1, 1, 1, {{1, 2}, {1}}, {{0, 2}, {3, 1}}, 1, 5, 2, fault::bad_range, 6,
         1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> vals(static_cast<std::size_t>(c.vals_len), 1.0);
        for (bool with_colidx : {false, true}) {
            if (!(c.kernels & (with_colidx ? 2 : 1))) continue;
            const result r = run(with_colidx, c.n, c.block, c.states, c.out_rows, c.a, c.b, vals, c.nterms);
            ASSERT_EQ(r.s.code, status::bad_input) << "with_colidx " << with_colidx;
            EXPECT_EQ(r.s.why.kind, c.kind);
            EXPECT_EQ(r.s.why.input, c.input);
            EXPECT_EQ(r.s.why.at, c.at);
            EXPECT_EQ(r.s.why.value, c.value);
            if (c.kind == fault::bad_range) {
                EXPECT_EQ(r.s.why.other, c.input + 1);  // the colidx that rowptr points into
            }
        }
    }
}

TEST(Values, RoomIsTheShorterOfTheTwoOutputs)
{
    std::vector<double> tv(5);
    std::vector<i64> tj(4);
    const status s = spk::expand_vals_colidx(2, {{1, 11}, {1, 12}}, tensor_a(ex_a, ex_vals, 1), tensor_b(ex_b),
                                              out(tv, 10), out(tj, 10));
    ASSERT_EQ(s.code, status::bad_input);
    EXPECT_EQ(s.why.kind, spk::fault::too_many);
    EXPECT_EQ(s.why.input, 10);
    EXPECT_EQ(s.why.value, 4);
}

TEST(Values, WithoutColumnsBsPointersOnlyCountTheTerms)
{
    // expand_vals reads no column of B: B's ranges may lie anywhere, only their lengths count.
    const csr a{{1, 3}, {1, 2}}, b{{7, 9, 6}, {}};
    result r = run(false, 1, 1, 1, 1, a, b, {1, 2}, 3);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.vals, (std::vector<double>{1, 1, 0}));
    r = run(true, 1, 1, 1, 1, a, b, {1, 2}, 3);
    EXPECT_EQ(r.s.code, status::bad_input);
    EXPECT_EQ(r.s.why.input, 6);
}
