// grid_test: bond1_rowptr_grid and bond1_colidx_grid called as modules through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/grid_reference.h"
#include "host_util.h"

using ref::csr;
using ref::gcsr;
using i64 = ref::index;
using standin::array;

namespace {

using hostutil::args;
using hostutil::call;

const standin::module& rowptr_module() { return hostutil::plugin("bond1_rowptr_grid"); }
const standin::module& colidx_module() { return hostutil::plugin("bond1_colidx_grid"); }

// blkptr is stored column by column, one row per row of B. Column k holds where block k starts and
// column k+1 where it ends (exclusive), which is why there are nblk+1 columns.
array grid_array(const gcsr& b)
{
    return standin::int64s(b.blkptr, static_cast<std::size_t>(b.rows), static_cast<std::size_t>(b.nblk + 1));
}

// The order is the modules' input order, and tests that replace an input count on it: A's rowptr
// is input 3.
args grid_args(i64 n, i64 m, const csr& a, const gcsr& b)
{
    args r;
    r.add(standin::int64s({n})).add(standin::int64s({m}));
    r.add(standin::int64s(a.rowptr)).add(standin::int64s(a.colidx));
    r.add(grid_array(b)).add(standin::int64s(b.colidx));
    return r;
}

// nnz goes last, as input 7. It is a double and sets the length of the colidx output.
args colidx_args(i64 n, i64 m, const csr& a, const gcsr& b, double nnz)
{
    args r = grid_args(n, m, a, b);
    r.add(standin::scalar(nnz));
    return r;
}

// The worked example: A's one row selects B rows 1 and 2; B's row 1 holds column 1 in block 1
// and column 2 in block 2, its row 2 column 1 in block 1 and column 3 in block 2.
const csr ex_a{{1, 3}, {1, 2}};
// Read by rows, the grid is 1 2 3 and 3 4 5. The product's row then has column 1 in block 1 and
// columns 2 and 3 in block 2, so its blkptr is 1 2 4 and its colidx 1 2 3.
const gcsr ex_b{2, 2, {1, 3, 2, 4, 3, 5}, {1, 2, 1, 3}};

}  // namespace

// Expected values are written out here instead of taken from the reference, so this test also
// holds if the reference is wrong.
TEST(GridHost, EdgeShapes)
{
    // A column is stored once per block, however many selected rows of B hold it. In the case with
    // an empty block, block 2 gathers 1 2 and 1 3, which leaves 1 2 3 and the blkptr 1 1 4.
    struct {
        const char* name;
        i64 n;
        csr a;
        gcsr b;
        std::size_t rows, cols;  // of C's grid
        std::vector<i64> blkptr, colidx;
        double nnz;
    } cases[] = {
        {"nblk = 0: n-by-1 ones, nothing stored", 2, {{1, 2, 3}, {1, 2}}, {2, 0, {1, 3}, {1, 2, 1, 3}}, 2, 1,
         {1, 1}, {0, 0}, 2},
        {"n = 0: a 0-by-(nblk+1) grid", 0, {{1}, {}}, ex_b, 0, 3, {}, {}, 0},
        {"a column in blocks 1 and 2, stored in each", 1, {{1, 2}, {1}}, {1, 2, {1, 2, 3}, {3, 3}}, 1, 3,
         {1, 2, 3}, {3, 3}, 2},
        {"a block empty in every selected row", 1, {{1, 3}, {1, 2}}, {2, 2, {1, 3, 1, 3, 3, 5}, {1, 2, 1, 3}},
         1, 3, {1, 1, 4}, {1, 2, 3}, 3},
        {"room past the product stays 0", 1, ex_a, ex_b, 1, 3, {1, 2, 4}, {1, 2, 3, 0, 0}, 5.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::outcome r = call(rowptr_module(), 1, grid_args(c.n, 3, c.a, c.b));
        ASSERT_FALSE(r.raised) << r.text;
        // The values are compared as a flat list, which cannot tell 0-by-3 from 0-by-0, so the
        // shape is checked separately.
        EXPECT_EQ(mxGetM(r.out[0].get()), c.rows);
        EXPECT_EQ(mxGetN(r.out[0].get()), c.cols);
        EXPECT_EQ(standin::int64_values(r.out[0].get()), c.blkptr);
        r = call(colidx_module(), 1, colidx_args(c.n, 3, c.a, c.b, c.nnz));
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
        EXPECT_EQ(standin::int64_values(r.out[0].get()), c.colidx);
    }
}

TEST(GridHost, RandomProductsMatchTheReference)
{
    // The fixed seed makes a trial number in a failure message enough to reproduce its input.
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        // n and nblk may be 0, so empty products and grids without blocks come up as well; rows_b
        // and m are at least 1.
        const i64 n = static_cast<i64>(rng() % 30), rows_b = 1 + static_cast<i64>(rng() % 20);
        const i64 m = 1 + static_cast<i64>(rng() % 20), nblk = static_cast<i64>(rng() % 4);
        const csr a = ref::random_csr(rng, n, rows_b, 3);
        // Odd trials cut an ordinary sparse matrix into blocks; even ones take B from the other
        // generator.
        const gcsr b = trial % 2 ? ref::split_rows(rng, ref::random_csr(rng, rows_b, m, 3), nblk)
                                 : ref::loose_grid(rng, rows_b, nblk, static_cast<i64>(rng() % 30), m);
        const gcsr c = ref::grid_product(a, b);
        standin::outcome r1 = call(rowptr_module(), 1, grid_args(n, m, a, b));
        ASSERT_FALSE(r1.raised) << r1.text;
        ASSERT_EQ(mxGetM(r1.out[0].get()), static_cast<std::size_t>(n));
        ASSERT_EQ(standin::int64_values(r1.out[0].get()), c.blkptr);
        // nnz comes from the reference, not from the first module's output, so each module is
        // checked on its own.
        standin::outcome r2 = call(colidx_module(), 1, colidx_args(n, m, a, b, static_cast<double>(c.colidx.size())));
        ASSERT_FALSE(r2.raised) << r2.text;
        ASSERT_EQ(standin::int64_values(r2.out[0].get()), c.colidx);
    }
}

// With one block, the grid modules give what the plain modules give.
TEST(GridHost, OneBlockMatchesThePlainModules)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 20; trial++) {
        SCOPED_TRACE(trial);
        // n is at least 1 here, unlike in the random test above.
        const i64 n = 1 + static_cast<i64>(rng() % 25), rows_b = 1 + static_cast<i64>(rng() % 15);
        const i64 m = 1 + static_cast<i64>(rng() % 15);
        const csr a = ref::random_csr(rng, n, rows_b, 3), b = ref::random_csr(rng, rows_b, m, 3);
        args plain;
        plain.add(standin::int64s({n})).add(standin::int64s({m})).add(standin::int64s(a.rowptr));
        plain.add(standin::int64s(a.colidx)).add(standin::int64s(b.rowptr)).add(standin::int64s(b.colidx));
        const standin::outcome rp = call(hostutil::plugin("bond1_rowptr"), 1, plain);
        ASSERT_FALSE(rp.raised) << rp.text;
        const std::vector<i64> rowptr = standin::int64_values(rp.out[0].get());
        // Row pointers are 1-based and the last is one past the final entry, so 1 3 4 means 3
        // entries.
        const double nnz = static_cast<double>(rowptr.back() - 1);
        // add appends to plain itself and returns it, so the six inputs of the first call are
        // reused with nnz as the seventh.
        const standin::outcome cp = call(hostutil::plugin("bond1_colidx"), 1, plain.add(standin::scalar(nnz)));
        ASSERT_FALSE(cp.raised) << cp.text;

        const standin::outcome rg = call(rowptr_module(), 1, grid_args(n, m, a, ref::one_block(b)));
        ASSERT_FALSE(rg.raised) << rg.text;
        // One block makes a two-column grid, the row starts followed by the row ends: rowptr 1 3 4
        // becomes 1 3 3 4.
        std::vector<i64> grid(rowptr.begin(), rowptr.end() - 1);
        grid.insert(grid.end(), rowptr.begin() + 1, rowptr.end());
        ASSERT_EQ(standin::int64_values(rg.out[0].get()), grid);
        const standin::outcome cg = call(colidx_module(), 1, colidx_args(n, m, a, ref::one_block(b), nnz));
        ASSERT_FALSE(cg.raised) << cg.text;
        // The order of the column indices must agree too, not just the set of them.
        ASSERT_EQ(standin::int64_values(cg.out[0].get()), standin::int64_values(cp.out[0].get()));
    }
}

TEST(GridHost, NnzIsTruncatedTowardZero)
{
    // The product has exactly 3 entries, so rounding 3.9 up would show as a fourth element.
    for (double nnz : {3.0, 3.9}) {
        const standin::outcome r = call(colidx_module(), 1, colidx_args(1, 3, ex_a, ex_b, nnz));
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 2, 3}));
    }
    // An empty product with nnz 0.5 gives a 0-by-1 output.
    const standin::outcome r = call(colidx_module(), 1, colidx_args(1, 3, csr{{1, 1}, {}}, ex_b, 0.5));
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 0u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
}

// What the plug-ins accept though it is odd: the result is what the reference gives.
TEST(GridHost, AcceptedOddInputs)
{
    // In several cases the odd values are ones the product never reaches. With A's rowptr 3 5,
    // only entries 3 and 4 of its colidx are used, so the zeros before them select no row. The
    // block from 4 to 2 counts as empty. The column 5 beyond m = 3 belongs to no block of the
    // selected row.
    struct {
        const char* name;
        i64 n, m;
        csr a;
        gcsr b;
    } cases[] = {
        {"m = 0 while the reached blocks are empty", 1, 0, {{1, 2}, {1}}, {2, 2, {1, 3, 1, 3, 1, 3}, {7, 8}}},
        {"rowptr of A not starting at 1", 1, 3, {{3, 5}, {0, 0, 1, 2}}, ex_b},
        {"blocks with their end below their start", 1, 3, {{1, 2}, {1}}, {1, 3, {1, 4, 2, 5}, {1, 2, 3, 1}}},
        {"blocks that neither follow the rows nor cover them", 2, 3, {{1, 2, 3}, {2, 1}},
         {2, 2, {4, 1, 6, 2, 7, 2}, {1, 2, 3, 2, 3, 1}}},
        {"nblk = 0 with A's entries naming no row of B", 1, 3, {{1, 3}, {5, 0}}, {0, 0, {}, {}}},
        {"a row of B that is never selected, out of every range", 1, 3, {{1, 2}, {1}},
         {2, 2, {1, 9, 2, -4, 3, 99}, {1, 2, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference supplies both the expected arrays and, through the length of its colidx,
        // the nnz for the second call.
        const gcsr want = ref::grid_product(c.a, c.b);
        standin::outcome r = call(rowptr_module(), 1, grid_args(c.n, c.m, c.a, c.b));
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(standin::int64_values(r.out[0].get()), want.blkptr);
        r = call(colidx_module(), 1, colidx_args(c.n, c.m, c.a, c.b, static_cast<double>(want.colidx.size())));
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(standin::int64_values(r.out[0].get()), want.colidx);
    }
    // A rowptr of A longer than n+1: C's grid has a row per extra row, left 0.
    args longer = grid_args(1, 3, ex_a, ex_b);
    // n stays 1 while rowptr has 3 elements, one more than n+1.
    longer.set(3, standin::int64s({1, 3, 3}));
    const standin::outcome r = call(rowptr_module(), 1, longer);
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 2u);
    // Column by column in a 2-by-3 grid: row 1 is the worked example's 1 2 4 and row 2 is all 0.
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 0, 2, 0, 4, 0}));
}
