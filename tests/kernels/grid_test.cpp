// grid_test: the grid passes of C = A*B against a plain reference, and their checks.
#include <gtest/gtest.h>

#include "core/pattern.h"
#include "tests/support/grid_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;
using ref::csr;
using ref::gcsr;

namespace {

using support::in;
using support::out;

// A and B's grid as the gateway hands them over: A from inputs 3 and 4, B from inputs 5 and 6.
spk::tensor_in va(const csr& a) { return {in(a.rowptr, 3), in(a.colidx, 4), static_cast<i64>(a.colidx.size()), {}, 0}; }
spk::grid_in vb(const gcsr& b) { return {in(b.blkptr, 5), b.rows, b.nblk, in(b.colidx, 6)}; }
spk::tensor_in vb(const csr& b) { return {in(b.rowptr, 5), in(b.colidx, 6), static_cast<i64>(b.colidx.size()), {}, 0}; }

// The outputs: C's grid sized by input 3 (rowptr of A), C's colidx by input 7 (nnz).
spk::index_out grid_out(std::vector<i64>& v) { return out(v, 3); }
spk::index_out colidx_out(std::vector<i64>& v) { return out(v, 7); }

struct passes {
    status s1, s2;
    std::vector<i64> blkptr, colidx;  // C's grid, column-major with n rows; C's colidx
};

// Both passes, the second sized from the first, as the host-side code sequences them. The
// outputs start poisoned (-7): a pass writes every element of its output.
passes run(i64 n, i64 m, const csr& a, const gcsr& b, i64 extra = 0)
{
    passes r;
    r.blkptr.assign(static_cast<std::size_t>(std::max<i64>(n, 0) * (b.nblk + 1)), -7);
    r.s1 = spk::bond1_rowptr_grid(n, m, va(a), vb(b), grid_out(r.blkptr));
    if (!r.s1) return r;
    const i64 nnz = r.blkptr.empty() ? 0 : r.blkptr.back() - 1;
    r.colidx.assign(static_cast<std::size_t>(nnz + extra), -7);
    r.s2 = spk::bond1_colidx_grid(n, m, va(a), vb(b), colidx_out(r.colidx));
    return r;
}

// B of the worked example: row 1 holds column 1 in block 1 and column 2 in block 2, row 2
// holds column 1 in block 1 and column 3 in block 2 (grid rows [1 2 3] and [3 4 5]).
const gcsr ex_b{2, 2, {1, 3, 2, 4, 3, 5}, {1, 2, 1, 3}};

}  // namespace

TEST(Grid, WorkedExample)
{
    // A's one row selects B rows 1 and 2: column 1 once in block 1, columns 2 and 3 in block 2.
    const passes r = run(1, 3, csr{{1, 3}, {1, 2}}, ex_b);
    ASSERT_TRUE(r.s1 && r.s2);
    EXPECT_EQ(r.blkptr, (std::vector<i64>{1, 2, 4}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{1, 2, 3}));
}

TEST(Grid, EdgeShapes)
{
    struct {
        const char* name;
        i64 n, m;
        csr a;
        gcsr b;
        std::vector<i64> blkptr, colidx;  // expected, blkptr column-major with n rows
    } cases[] = {
        {"nblk = 0: all ones, nothing stored", 3, 3, {{1, 2, 3, 3}, {1, 2}}, {2, 0, {1, 3}, {1, 2}},
         {1, 1, 1}, {}},
        {"nblk = 0 leaves A and B unread", 2, 3, {{1, 9, 9}, {}}, {0, 0, {}, {}}, {1, 1}, {}},
        {"n = 0", 0, 3, {{1}, {}}, ex_b, {}, {}},
        {"a column in blocks 1 and 2 counts in each", 1, 3, {{1, 2}, {1}}, {1, 2, {1, 2, 3}, {3, 3}},
         {1, 2, 3}, {3, 3}},
        {"repeats inside a block count once", 1, 5, {{1, 3}, {1, 2}}, {2, 1, {1, 3, 3, 5}, {2, 5, 5, 4}},
         {1, 4}, {2, 5, 4}},
        {"a block empty in one selected row", 1, 3, {{1, 3}, {1, 2}}, {2, 2, {1, 3, 2, 3, 3, 5}, {1, 2, 1, 3}},
         {1, 2, 5}, {1, 2, 1, 3}},
        {"a block empty in every selected row", 1, 3, {{1, 3}, {1, 2}}, {2, 2, {1, 3, 1, 3, 3, 5}, {1, 2, 1, 3}},
         {1, 1, 4}, {1, 2, 3}},
        {"a block whose end is below its start, blocks that overlap", 1, 3, {{1, 2}, {1}},
         {1, 3, {1, 4, 2, 5}, {1, 2, 3, 1}}, {1, 4, 4, 7}, {1, 2, 3, 2, 3, 1}},
        // B's row 1 lies past its row 2, whose block 2 is empty; no block holds entry 3.
        {"blocks that neither follow the rows nor cover them", 2, 3, {{1, 2, 3}, {2, 1}},
         {2, 2, {4, 1, 6, 2, 7, 2}, {1, 2, 3, 2, 3, 1}}, {1, 2, 2, 4, 2, 5}, {1, 2, 3, 1}},
        {"empty rows of A, one with its end below its start", 3, 3, {{1, 1, 3, 2}, {1, 2}}, ex_b,
         {1, 1, 4, 1, 2, 4, 1, 4, 4}, {1, 2, 3}},
        {"rowptr of A not starting at 1", 1, 3, {{3, 5}, {0, 0, 1, 2}}, ex_b, {1, 2, 4}, {1, 2, 3}},
        {"a row of B that is never selected goes unchecked", 1, 3, {{1, 2}, {1}},
         {2, 2, {1, 9, 2, -4, 3, 99}, {1, 2}}, {1, 2, 3}, {1, 2}},
        {"m = 0 with the reached blocks empty", 1, 0, {{1, 2}, {1}}, {2, 2, {1, 3, 1, 3, 1, 3}, {7, 8}},
         {1, 1, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const passes r = run(c.n, c.m, c.a, c.b);
        ASSERT_TRUE(r.s1 && r.s2);
        EXPECT_EQ(r.blkptr, c.blkptr);
        EXPECT_EQ(r.colidx, c.colidx);
    }
}

// Rows that reach the same columns one after the other: a tag that does not outgrow every
// earlier row's tags would take row 2's columns for repeats.
TEST(Grid, LaterRowsSeeTheirColumnsAsNew)
{
    // B's row 1 holds column 1 in block 1 and again in block 2; rows 1..3 of A all select it,
    // row 2 twice.
    const gcsr b{1, 2, {1, 2, 3}, {1, 1}};
    const csr a{{1, 2, 4, 5}, {1, 1, 1, 1}};
    const passes r = run(3, 1, a, b);
    ASSERT_TRUE(r.s1 && r.s2);
    EXPECT_EQ(r.blkptr, (std::vector<i64>{1, 3, 5, 2, 4, 6, 3, 5, 7}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{1, 1, 1, 1, 1, 1}));
}

// Outputs longer than the product, poisoned: rows past n, elements past the whole rows and room
// past the entries are zeroed.
TEST(Grid, EveryElementOfALongerOutputIsWritten)
{
    const csr a{{1, 3}, {1, 2}};
    struct {
        const char* name;
        i64 n, len;  // rows of C and elements of its grid
        gcsr b;
        std::vector<i64> grid;
    } cases[] = {
        {"three rows for one", 1, 9, ex_b, {1, 0, 0, 2, 0, 0, 4, 0, 0}},
        {"an element past the whole rows", 1, 4, ex_b, {1, 2, 4, 0}},
        {"n = 0", 0, 6, ex_b, {0, 0, 0, 0, 0, 0}},
        {"nblk = 0", 1, 2, {2, 0, {1, 3}, {1, 2}}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> grid(static_cast<std::size_t>(c.len), -7);
        ASSERT_TRUE(spk::bond1_rowptr_grid(c.n, 3, va(a), vb(c.b), grid_out(grid)));
        EXPECT_EQ(grid, c.grid);
    }
    const passes r = run(1, 3, a, ex_b, 2);
    ASSERT_TRUE(r.s2);
    EXPECT_EQ(r.colidx, (std::vector<i64>{1, 2, 3, 0, 0}));
}

TEST(Grid, RandomProductsMatchTheReference)
{
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        const i64 n = trial % 11 == 0 ? 0 : static_cast<i64>(rng() % 40);
        const i64 rows_b = 1 + static_cast<i64>(rng() % 25), m = 1 + static_cast<i64>(rng() % 20);
        const i64 nblk = static_cast<i64>(rng() % 5);
        const csr a = ref::random_csr(rng, n, rows_b, 1 + trial % 4);
        const gcsr b = trial % 2 ? ref::split_rows(rng, ref::random_csr(rng, rows_b, m, 1 + trial % 5), nblk)
                                 : ref::loose_grid(rng, rows_b, nblk, static_cast<i64>(rng() % 40), m);
        const gcsr c = ref::grid_product(a, b);
        const passes r = run(n, m, a, b);
        ASSERT_TRUE(r.s1 && r.s2);
        ASSERT_EQ(r.blkptr, c.blkptr);
        ASSERT_EQ(r.colidx, c.colidx);
    }
}

TEST(Grid, OneBlockIsThePlainProduct)
{
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 100; trial++) {
        SCOPED_TRACE(trial);
        const i64 n = static_cast<i64>(rng() % 30), rows_b = 1 + static_cast<i64>(rng() % 20);
        const i64 m = 1 + static_cast<i64>(rng() % 20);
        const csr a = ref::random_csr(rng, n, rows_b, 3), b = ref::random_csr(rng, rows_b, m, 3);
        std::vector<i64> rowptr(static_cast<std::size_t>(n + 1));
        ASSERT_TRUE(spk::bond1_rowptr(n, m, va(a), vb(b), grid_out(rowptr)));
        std::vector<i64> colidx(static_cast<std::size_t>(rowptr.back() - 1));
        ASSERT_TRUE(spk::bond1_colidx(n, m, va(a), vb(b), colidx_out(colidx)));

        const passes r = run(n, m, a, ref::one_block(b));
        ASSERT_TRUE(r.s1 && r.s2);
        // Column 1 of C's grid is rowptr(1..n), column 2 rowptr(2..n+1).
        std::vector<i64> grid(rowptr.begin(), rowptr.end() - 1);
        grid.insert(grid.end(), rowptr.begin() + 1, rowptr.end());
        ASSERT_EQ(r.blkptr, grid);
        ASSERT_EQ(r.colidx, colidx);
    }
}

TEST(Grid, MarkerWhoseByteSizeOverflowsIsOutOfMemory)
{
    const csr a{{1, 3}, {1, 2}};
    for (i64 m : {i64{1} << 61, i64{1} << 62, INT64_MAX}) {
        const passes r = run(1, m, a, ex_b);
        EXPECT_EQ(r.s1.code, status::out_of_memory);
        std::vector<i64> cj(3);
        EXPECT_EQ(spk::bond1_colidx_grid(1, m, va(a), vb(ex_b), colidx_out(cj)).code, status::out_of_memory);
    }
}

// Each breach that would read or write outside an array, and the fault that names it.
TEST(Grid, BreachesAreRefusedWithTheInputNamed)
{
    using spk::fault;
    const csr a{{1, 3}, {1, 2}};
    struct {
        const char* name;
        i64 n, m;
        csr a;
        gcsr b;
        i64 grid_rows, nnz;  // rows of C's grid; room of C's colidx
        bool in_rowptr_pass, in_colidx_pass;
        fault::kind_t kind;
        int input;
        i64 at, value;
        std::uint64_t need;
    } cases[] = {
        {"rowptr of A with no element", 0, 3, {{}, {}}, ex_b, 0, 0, true, true, fault::short_array, 3, 0, 0, 1},
        {"rowptr of A shorter than n+1", 2, 3, {{1, 3}, {1, 2}}, ex_b, 2, 3, true, true,
         fault::short_array, 3, 0, 2, 3},
        {"grid of C with fewer than n rows", 2, 3, {{1, 3, 3}, {1, 2}}, ex_b, 1, 3, true, false,
         fault::short_array, 3, 0, 2, 3},
        {"grid of B with no column", 1, 3, a, {2, -1, {}, {1, 2, 1, 3}}, 1, 3, true, false,
         fault::short_array, 5, 0, 0, 1},
        {"grid of B shorter than its rows and blocks", 1, 3, a, {2, 2, {1, 3, 2, 4, 3}, {1, 2, 1, 3}}, 1, 3,
         true, true, fault::short_array, 5, 0, 5, 6},
        {"row of A past colidx of A", 1, 3, {{1, 4}, {1, 2}}, ex_b, 1, 3, true, true, fault::bad_range, 3, 1, 2, 0},
        {"row of A starting at 0", 1, 3, {{0, 2}, {1, 2}}, ex_b, 1, 3, true, true, fault::bad_range, 3, 1, 2, 0},
        {"colidx of A naming row 0", 1, 3, {{1, 3}, {1, 0}}, ex_b, 1, 3, true, true, fault::bad_value, 4, 2, 0, 0},
        {"colidx of A past the rows of B's grid", 1, 3, {{1, 3}, {3, 1}}, ex_b, 1, 3, true, true,
         fault::bad_value, 4, 1, 3, 0},
        {"colidx of A negative", 1, 3, {{1, 2}, {INT64_MIN}}, ex_b, 1, 3, true, true, fault::bad_value, 4, 1,
         INT64_MIN, 0},
        {"block of B past colidx of B", 1, 3, a, {2, 2, {1, 3, 2, 4, 3, 9}, {1, 2, 1, 3}}, 1, 3, true, true,
         fault::bad_range, 5, 2, 4, 0},
        {"block of B starting at 0", 1, 3, a, {2, 2, {0, 3, 2, 4, 3, 5}, {1, 2, 1, 3}}, 1, 3, true, true,
         fault::bad_range, 5, 1, 4, 0},
        {"colidx of B past m", 1, 2, a, ex_b, 1, 3, true, true, fault::bad_value, 6, 4, 3, 0},
        {"colidx of B zero", 1, 3, a, {2, 2, {1, 3, 2, 4, 3, 5}, {1, 0, 1, 3}}, 1, 3, true, true,
         fault::bad_value, 6, 2, 0, 0},
        {"m = 0 with a reached column", 1, 0, a, ex_b, 1, 3, true, true, fault::bad_value, 6, 1, 1, 0},
        {"product larger than nnz", 1, 3, a, ex_b, 1, 2, false, true, fault::too_many, 7, 0, 2, 0},
        {"nnz = 0 with a non-empty product", 1, 3, a, ex_b, 1, 0, false, true, fault::too_many, 7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> grid(static_cast<std::size_t>(c.grid_rows * std::max<i64>(c.b.nblk + 1, 0)));
        std::vector<i64> cj(static_cast<std::size_t>(c.nnz));
        const status s1 = spk::bond1_rowptr_grid(c.n, c.m, va(c.a), vb(c.b), grid_out(grid));
        const status s2 = spk::bond1_colidx_grid(c.n, c.m, va(c.a), vb(c.b), colidx_out(cj));
        for (const status* s : {&s1, &s2}) {
            if (!(s == &s1 ? c.in_rowptr_pass : c.in_colidx_pass)) {
                EXPECT_TRUE(*s) << (s == &s1 ? "row pass" : "column pass");
                continue;
            }
            SCOPED_TRACE(s == &s1 ? "row pass" : "column pass");
            ASSERT_EQ(s->code, status::bad_input);
            EXPECT_EQ(s->why.kind, c.kind);
            EXPECT_EQ(s->why.input, c.input);
            if (c.kind == fault::short_array) {
                EXPECT_EQ(s->why.value, c.value);
                EXPECT_EQ(s->why.need, c.need);
            } else {
                EXPECT_EQ(s->why.at, c.at);
                EXPECT_EQ(s->why.value, c.value);
            }
        }
    }
}
