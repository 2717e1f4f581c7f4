// bond1_test: bond1_rowptr and bond1_colidx called as modules through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/pattern_reference.h"
#include "host_util.h"

using ref::csr;
using i64 = ref::index;
using standin::array;

namespace {

using hostutil::args;
using hostutil::call;

const standin::module& rowptr_module() { return hostutil::plugin("bond1_rowptr"); }
const standin::module& colidx_module() { return hostutil::plugin("bond1_colidx"); }

args product_args(i64 n, i64 m, const csr& a, const csr& b)
{
    args r;
    r.v.push_back(standin::int64s({n}));
    r.v.push_back(standin::int64s({m}));
    r.v.push_back(standin::int64s(a.rowptr));
    r.v.push_back(standin::int64s(a.colidx));
    r.v.push_back(standin::int64s(b.rowptr));
    r.v.push_back(standin::int64s(b.colidx));
    return r;
}

args colidx_args(i64 n, i64 m, const csr& a, const csr& b, double nnz)
{
    args r = product_args(n, m, a, b);
    r.v.push_back(standin::scalar(nnz));
    return r;
}

// The worked example: two rows of A selecting row 1 of B, which holds columns 3 and 1.
const csr ex_a{{1, 2, 3}, {1, 1}}, ex_b{{1, 3}, {3, 1}};

}  // namespace

TEST(Bond1Host, RandomProductsMatchTheReference)
{
    std::mt19937_64 rng(777);
    for (int trial = 0; trial < 40; trial++) {
        const i64 n = static_cast<i64>(rng() % 30), rows_b = 1 + static_cast<i64>(rng() % 20);
        const i64 m = 1 + static_cast<i64>(rng() % 20);
        const csr a = ref::random_csr(rng, n, rows_b, 3), b = ref::random_csr(rng, rows_b, m, 3);
        const csr c = ref::product(a, b);
        standin::outcome r1 = call(rowptr_module(), 1, product_args(n, m, a, b));
        ASSERT_FALSE(r1.raised) << r1.text;
        ASSERT_EQ(standin::int64_values(r1.out[0].get()), c.rowptr);
        const double nnz = static_cast<double>(standin::int64_values(r1.out[0].get()).back() - 1);
        standin::outcome r2 = call(colidx_module(), 1, colidx_args(n, m, a, b, nnz));
        ASSERT_FALSE(r2.raised) << r2.text;
        ASSERT_EQ(standin::int64_values(r2.out[0].get()), c.colidx);
    }
}

TEST(Bond1Host, NnzIsTruncatedTowardZero)
{
    struct {
        double nnz;
        std::size_t len;
        std::vector<i64> colidx;
    } cases[] = {{2.0, 2, {3, 1}}, {2.9, 2, {3, 1}}, {0.5, 0, {}}, {-0.5, 0, {}}, {6.7, 6, {3, 1, 3, 1, 0, 0}}};
    const csr one_row{{1, 2}, {1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nnz);
        // nnz below the product's size is a result that does not fit: use one row then.
        const csr& a = c.len < 4 ? one_row : ex_a;
        const standin::outcome r = call(colidx_module(), 1, colidx_args(a.rows(), 3, a, ex_b, c.nnz));
        if (c.len == 0) {
            ASSERT_TRUE(r.raised);  // the one-row product has two entries
            EXPECT_EQ(r.id, "MATLAB:bond1_colidx:invalidInput");
            continue;
        }
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(mxGetM(r.out[0].get()), c.len);
        EXPECT_EQ(standin::int64_values(r.out[0].get()), c.colidx);
    }
    // An empty product with nnz 0.5 gives a 0-by-1 output.
    const standin::outcome r = call(colidx_module(), 1, colidx_args(1, 3, csr{{1, 1}, {}}, ex_b, 0.5));
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 0u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
}

TEST(Bond1Host, AcceptedOddInputs)
{
    // m = 0 while the selected rows of B are empty; a longer rowptr of A: rows 1..n get their
    // starts and only the last element the total.
    const csr a{{1, 2}, {1}}, b{{1, 1, 3}, {7, 8}};
    standin::outcome r = call(rowptr_module(), 1, product_args(1, 0, a, b));
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 1}));

    args longer = product_args(2, 3, ex_a, ex_b);
    longer.set(3, standin::int64s({1, 2, 3, 3, 3}));
    r = call(rowptr_module(), 1, longer);
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 3, 0, 0, 5}));

    // n and m as uint64 scalars, n = 0 with a one-element rowptr of A.
    args zero = product_args(0, 3, csr{{1}, {}}, ex_b);
    zero.set(1, standin::uint64s({0})).set(2, standin::uint64s({3}));
    r = call(rowptr_module(), 1, zero);
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1}));
}

// bond1_pattern gives what bond1_rowptr and then bond1_colidx give, its rowptrC as long as
// rowptrA (longer than n+1 here), on one thread and on four with a product large enough to
// split; its rowptrC alone with one output.
TEST(Bond1Host, PatternIsRowptrThenColidx)
{
    const standin::module& pattern = hostutil::plugin("bond1_pattern");
    std::mt19937_64 rng(91);
    for (int trial = 0; trial < 24; trial++) {
        const bool large = trial % 6 == 0;
        const i64 n = large ? 3000 : static_cast<i64>(rng() % 30), rows_b = large ? 2000 : 1 + static_cast<i64>(rng() % 20);
        const i64 m = large ? 5000 : 1 + static_cast<i64>(rng() % 20);
        csr a = ref::random_csr(rng, n, rows_b, large ? 20 : 3);
        const csr b = ref::random_csr(rng, rows_b, m, large ? 20 : 3);
        if (trial % 2) a.rowptr.insert(a.rowptr.end(), 3, a.rowptr.back());  // rows past n
        const standin::outcome rp = call(rowptr_module(), 1, product_args(n, m, a, b));
        ASSERT_FALSE(rp.raised) << rp.text;
        const std::vector<i64> rowptr = standin::int64_values(rp.out[0].get());
        const standin::outcome ci = call(colidx_module(), 1, colidx_args(n, m, a, b, static_cast<double>(rowptr.back() - 1)));
        ASSERT_FALSE(ci.raised) << ci.text;
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", SPK_THREADS " << threads);
            setenv("SPK_THREADS", threads, 1);
            const standin::outcome both = call(pattern, 2, product_args(n, m, a, b));
            const standin::outcome one = call(pattern, 1, product_args(n, m, a, b));
            unsetenv("SPK_THREADS");
            ASSERT_FALSE(both.raised) << both.text;
            EXPECT_EQ(standin::int64_values(both.out[0].get()), rowptr);
            EXPECT_EQ(standin::int64_values(both.out[1].get()), standin::int64_values(ci.out[0].get()));
            EXPECT_EQ(mxGetM(both.out[1].get()), static_cast<std::size_t>(rowptr.back() - 1));
            EXPECT_EQ(mxGetN(both.out[1].get()), 1u);
            ASSERT_FALSE(one.raised) << one.text;
            EXPECT_EQ(standin::int64_values(one.out[0].get()), rowptr);
        }
    }
}
