// rows_test: pickslice, reindex, lscale, rscale and spanlabel called as modules through the
// stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/rows_reference.h"
#include "host_util.h"

using i64 = ref::index;
using ref::tensor;
using standin::array;

namespace {

using hostutil::args;
using hostutil::call;

// Runs five small modules against expected results. For pickslice and reindex, a source tensor and
// a list of rows are turned into five inputs, and the three outputs are compared in shape and
// content with a reference gather. The scaling tests go through a table of shapes with either an
// expected message or a product worked out in the test, and spanlabel is compared with labels
// written out by hand.
const standin::module& mod(const char* name) { return hostutil::plugin(name); }

// rowptr, colidx (e x k), vals (s x ev), then input 4 and the list.
args gather_args(const tensor& t, array fourth, const std::vector<i64>& list, std::size_t lr = SIZE_MAX,
                 std::size_t lc = 1)
{
    // Both gathering modules take this same list of five. Only the fourth input differs in use:
    // for reindex it is the number of rows to gather, while pickslice must give the same result
    // whatever it holds.
    args a;
    a.add(standin::int64s(t.rowptr));
    a.add(standin::int64s(t.colidx, static_cast<std::size_t>(t.e), static_cast<std::size_t>(t.k)));
    a.add(standin::doubles(t.vals, static_cast<std::size_t>(t.s), static_cast<std::size_t>(t.ev())));
    a.add(std::move(fourth));
    a.add(standin::int64s(list, lr, lc));
    return a;
}

// Three rows: [11 12] with 2 index columns and 2 states, an empty row, [13].
tensor small(i64 s = 2)
{
    // The index columns lie one after the other, so the first entry has indices 11 and 21. Its
    // values are 10 * p + q, so entry 2 has 21 in state 1 and 22 in state 2. With s = 0 the
    // entries stay but there are no values.
    tensor t{{1, 3, 3, 4}, 3, 2, s, {11, 12, 13, 21, 22, 23}, {}};
    for (i64 p = 1; p <= 3; p++)
        for (i64 q = 1; q <= s; q++) t.vals.push_back(static_cast<double>(10 * p + q));
    return t;
}

// The three outputs: shapes of the inputs, contents of the reference.
void expect_gathered(const standin::outcome& r, const tensor& src, const std::vector<i64>& list, i64 n)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next case.
    ASSERT_FALSE(r.raised) << r.id << " " << r.text;
    ASSERT_EQ(r.out.size(), 3u);
    const tensor want = ref::gather(src, list, n);
    // The outputs keep the source's sizes even when fewer rows are gathered, and the unused tail
    // is part of the comparison with the reference.
    EXPECT_EQ(mxGetM(r.out[0].get()), src.rowptr.size());
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
    EXPECT_EQ(mxGetM(r.out[1].get()), static_cast<std::size_t>(src.e));
    EXPECT_EQ(mxGetN(r.out[1].get()), static_cast<std::size_t>(src.k));
    EXPECT_EQ(mxGetM(r.out[2].get()), static_cast<std::size_t>(src.s));
    EXPECT_EQ(mxGetN(r.out[2].get()), static_cast<std::size_t>(src.ev()));
    EXPECT_EQ(standin::int64_values(r.out[0].get()), want.rowptr);
    EXPECT_EQ(standin::int64_values(r.out[1].get()), want.colidx);
    EXPECT_EQ(standin::double_values(r.out[2].get()), want.vals);
}

}  // namespace

TEST(RowsHost, PicksliceEdgeCases)
{
    // Row 3 can be picked twice because row 2 is empty: {3, 2, 3} gathers 1 + 0 + 1 = 2 entries,
    // which fits in the source's three.
    struct {
        const char* name;
        tensor src;
        std::vector<i64> pick;
        std::size_t rows, cols;  // shape of pick
    } cases[] = {
        {"empty pick", small(), {}, 0, 0},
        {"identity", small(), {1, 2, 3}, 3, 1},
        {"reversed, as a row", small(), {3, 2, 1}, 1, 3},
        {"a row twice", small(), {3, 2, 3}, 3, 1},
        {"no states", small(0), {3, 1}, 2, 1},
        {"fewer rows", small(), {3}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth input is not read: a char array, an empty one, a cell changes nothing.
        for (int fourth = 0; fourth < 2; fourth++) {
            array f = fourth ? standin::make(mxCHAR_CLASS, 0, 0) : standin::doubles({1, 2, 3});
            // The number of rows comes from the length of the pick, whether it is passed as a row
            // or as a column.
            expect_gathered(call(mod("pickslice"), 3, gather_args(c.src, std::move(f), c.pick, c.rows, c.cols)),
                            c.src, c.pick, static_cast<i64>(c.pick.size()));
        }
    }
}

TEST(RowsHost, ReindexEdgeCases)
{
    // The row count, not the length of the order, decides how much is read. With nrows 1 and {3,
    // 99, -4}, only the 3 counts, and the two numbers outside the tensor must have no effect.
    struct {
        const char* name;
        tensor src;
        i64 nrows;
        std::vector<i64> order;
    } cases[] = {
        {"reversed", small(), 3, {3, 2, 1}},
        {"identity", small(), 3, {1, 2, 3}},
        {"one state", small(1), 3, {3, 1, 2}},
        {"three states", small(3), 3, {3, 1, 2}},
        {"no states", small(0), 3, {2, 3, 1}},
        {"nrows below the order's length", small(), 1, {3, 99, -4}},
        {"nrows 0", small(), 0, {7}},
        {"nrows negative", small(), -2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative row count is expected to act as 0, so -2 gathers nothing.
        expect_gathered(call(mod("reindex"), 3, gather_args(c.src, standin::int64s({c.nrows}), c.order)), c.src,
                        c.order, std::max<i64>(c.nrows, 0));
    }
}

TEST(RowsHost, RandomGathersThroughBothModules)
{
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 40; trial++) {
        const i64 rows = 1 + static_cast<i64>(rng() % 20), k = 1 + static_cast<i64>(rng() % 3);
        const i64 s = static_cast<i64>(rng() % 4);
        const tensor src = ref::random_tensor(rng, rows, 4, k, s, 0);
        std::vector<i64> order(static_cast<std::size_t>(rows));
        // Starts from 1 to rows and shuffles, so each row occurs exactly once and the gathered
        // entries are exactly as many as the source's.
        for (i64 j = 0; j < rows; j++) order[static_cast<std::size_t>(j)] = j + 1;
        std::shuffle(order.begin(), order.end(), rng);
        SCOPED_TRACE(trial);
        expect_gathered(call(mod("reindex"), 3, gather_args(src, standin::int64s({rows}), order)), src, order, rows);
        // Half of a permutation has no repeats, so the pick can never need more entries than the
        // source has. With one row, 1 / 2 gives an empty pick.
        const std::vector<i64> pick(order.begin(), order.begin() + rows / 2);
        expect_gathered(call(mod("pickslice"), 3, gather_args(src, standin::scalar(0), pick)), src, pick,
                        static_cast<i64>(pick.size()));
    }
}

TEST(RowsHost, FewerOutputsThanCreated)
{
    const tensor t = small();
    for (int nlhs : {0, 1, 2}) {
        SCOPED_TRACE(nlhs);
        const standin::outcome r = call(mod("pickslice"), nlhs, gather_args(t, standin::scalar(0), {3}));
        ASSERT_FALSE(r.raised);
        // Asking for no outputs still returns one, as a MATLAB call without an assignment does
        // with its answer.
        ASSERT_EQ(r.out.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
        // Row 3 has one entry, so the pointers are 1 and 2, and the places of the two rows not
        // gathered stay 0.
        EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 2, 0, 0}));
        if (nlhs == 2) {
            // Both index columns keep their length of three: 13 and 23 come first in their own
            // column, each followed by zeros.
            EXPECT_EQ(standin::int64_values(r.out[1].get()), (std::vector<i64>{13, 0, 0, 23, 0, 0}));
        }
    }
    const standin::outcome r = call(mod("lscale"), 0, args().add(standin::doubles({1, 2})).add(standin::doubles({3, 4})));
    ASSERT_FALSE(r.raised);
    EXPECT_EQ(standin::double_values(r.out[0].get()), (std::vector<double>{3, 8}));
}

// The shape table: lscale needs rows(A) values, rscale cols(A).
TEST(RowsHost, ScalingShapes)
{
    const std::vector<double> a32{1, 2, 3, 4, 5, 6};  // 3 x 2
    // A single value is not spread over several rows: it is accepted only where one factor is
    // needed. When v is 2-by-3 its shape is reported ahead of any wrong length, even for an empty
    // A. An empty v passes for a 0-by-3 A, although rscale would otherwise need three values.
    struct {
        const char* name;
        const char* plugin;
        std::vector<double> a;
        std::size_t m, n;
        std::vector<double> v;
        std::size_t vr, vc;
        const char* error;  // null: accepted, result compared with the elementwise product
    } cases[] = {
        {"lscale by a column", "lscale", a32, 3, 2, {1, 10, 100}, 3, 1, nullptr},
        {"lscale by a row", "lscale", a32, 3, 2, {1, 10, 100}, 1, 3, nullptr},
        {"rscale by a column", "rscale", a32, 3, 2, {2, -1}, 2, 1, nullptr},
        {"rscale by a row", "rscale", a32, 3, 2, {2, -1}, 1, 2, nullptr},
        {"lscale by 2 values", "lscale", a32, 3, 2, {2, -1}, 2, 1, "incompatible dimensions."},
        {"v 2 x 3, lscale", "lscale", a32, 3, 2, {1, 2, 3, 4, 5, 6}, 2, 3, "second argument is not a vector."},
        {"v 2 x 3, rscale", "rscale", {}, 0, 0, {1, 2, 3, 4, 5, 6}, 2, 3, "second argument is not a vector."},
        {"lscale 1 x 4 by one value", "lscale", {1, 2, 3, 4}, 1, 4, {3}, 1, 1, nullptr},
        {"rscale 4 x 1 by one value", "rscale", {1, 2, 3, 4}, 4, 1, {3}, 1, 1, nullptr},
        {"lscale 1 x 4 by a 1 x 4 row", "lscale", {1, 2, 3, 4}, 1, 4, {1, 2, 3, 4}, 1, 4, "incompatible dimensions."},
        {"empty A, v of the wrong length", "lscale", {}, 0, 3, {1, 2}, 2, 1, "incompatible dimensions."},
        {"empty A, empty v", "rscale", {}, 3, 0, {}, 0, 0, nullptr},
        {"empty 0 x 3 A, empty v: no factor read", "rscale", {}, 0, 3, {}, 0, 0, nullptr},
        {"empty 0 x 3 A, v of 3", "rscale", {}, 0, 3, {1, 2, 3}, 3, 1, nullptr},
        {"one value for three rows", "lscale", a32, 3, 2, {2}, 1, 1, "incompatible dimensions."},
        {"one value for an empty 3 x 0", "lscale", {}, 3, 0, {2}, 1, 1, "incompatible dimensions."},
        {"empty v for a full A", "rscale", a32, 3, 2, {}, 0, 0, "incompatible dimensions."},
        {"0 x 2 v for a full A", "rscale", a32, 3, 2, {}, 0, 2, "incompatible dimensions."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::outcome r =
            call(mod(c.plugin), 1, args().add(standin::doubles(c.a, c.m, c.n)).add(standin::doubles(c.v, c.vr, c.vc)));
        if (c.error) {
            ASSERT_TRUE(r.raised);
            // The identifier is the same for both modules, so lscale's errors carry rscale's name
            // too.
            EXPECT_EQ(r.id, "MATLAB:rscale");
            EXPECT_EQ(r.text, c.error);
            // A refused call may return no outputs or an empty first one; both count as nothing
            // returned.
            EXPECT_TRUE(r.out.empty() || !r.out[0]);
            continue;
        }
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(mxGetM(r.out[0].get()), c.m);
        EXPECT_EQ(mxGetN(r.out[0].get()), c.n);
        std::vector<double> want(c.a.size());
        // Compared as a string, since comparing two char pointers would compare addresses, not
        // text.
        const bool left = std::string(c.plugin) == "lscale";
        // Elements are stored column by column. For the 3-by-2 A, lscale by {1, 10, 100} gives {1,
        // 20, 300, 4, 50, 600}, and rscale by {2, -1} gives {2, 4, 6, -4, -5, -6}. With no rows
        // the inner loop never runs, so an empty v is not read.
        for (std::size_t j = 0; j < c.n; j++)
            for (std::size_t i = 0; i < c.m; i++) want[j * c.m + i] = c.a[j * c.m + i] * c.v[left ? i : j];
        // Exact equality works because the factors and products are small whole numbers, which
        // doubles hold without rounding.
        EXPECT_EQ(standin::double_values(r.out[0].get()), want);
    }
}

TEST(RowsHost, SpanlabelGrids)
{
    // Neighbouring values in a grid row bound a block, the end not included, and the label is the
    // block's number in its row. {1, 3, 3, 6} has blocks 1 to 2, an empty one, and 3 to 5, so
    // label 2 never appears. The 2-by-3 grid is stored by columns: its rows are 1, 3, 5 and 5, 6,
    // 8, and numbering starts again at 1 in the second. Positions outside the blocks get 0, and a
    // length of 5.9 is cut to 5.
    struct {
        const char* name;
        std::vector<i64> grid;
        std::size_t rows, cols;
        double len;
        std::vector<i64> labels;
    } cases[] = {
        {"one row", {1, 3, 3, 6}, 1, 4, 5, {1, 1, 3, 3, 3}},
        {"a column: no block", {1, 3, 3, 6}, 4, 1, 5, {0, 0, 0, 0, 0}},
        {"two rows", {1, 5, 3, 6, 5, 8}, 2, 3, 7, {1, 1, 2, 2, 1, 2, 2}},
        {"L past the last block", {1, 3, 3, 6}, 1, 4, 7, {1, 1, 3, 3, 3, 0, 0}},
        {"L = 5.9", {1, 3, 3, 6}, 1, 4, 5.9, {1, 1, 3, 3, 3}},
        {"empty grid", {}, 0, 0, 3, {0, 0, 0}},
        {"overlapping rows: the later stands", {1, 2, 4, 5}, 2, 2, 4, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::outcome r =
            call(mod("spanlabel"), 1, args().add(standin::int64s(c.grid, c.rows, c.cols)).add(standin::scalar(c.len)));
        ASSERT_FALSE(r.raised) << r.text;
        // The length input sets the size of the output, not the grid: an empty grid with length 3
        // still gives three zeros.
        EXPECT_EQ(mxGetM(r.out[0].get()), c.labels.size());
        EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
        EXPECT_EQ(standin::int64_values(r.out[0].get()), c.labels);
    }
}

