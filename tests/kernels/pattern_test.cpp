// pattern_test: the symbolic passes of C = A*B against a plain reference, and their checks.
#include <gtest/gtest.h>

#include "core/pattern.h"
#include "tests/support/pattern_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;
using ref::csr;

namespace {

using support::out;

// A and B as the gateway hands them over: A from inputs 3 and 4, B from inputs 5 and 6.
spk::tensor_in view(const csr& t, int rowptr_arg, int colidx_arg)
{
    return {support::in(t.rowptr, rowptr_arg), support::in(t.colidx, colidx_arg),
            static_cast<i64>(t.colidx.size()), {}, 0};
}
spk::tensor_in va(const csr& a) { return view(a, 3, 4); }
spk::tensor_in vb(const csr& b) { return view(b, 5, 6); }

// The outputs: C's rowptr sized by input 3 (rowptr of A), C's colidx by input 7 (nnz).
spk::index_out rowptr_out(std::vector<i64>& v) { return out(v, 3); }
spk::index_out colidx_out(std::vector<i64>& v) { return out(v, 7); }

struct passes {
    status s1, s2;
    std::vector<i64> rowptr, colidx;
};

// Both passes, the second sized from the first, as the host-side code sequences them. The
// outputs start poisoned (-7): a pass writes every element of its output.
passes run(i64 n, i64 m, const csr& a, const csr& b, i64 rowptr_len = -1, i64 extra = 0)
{
    passes r;
    r.rowptr.assign(static_cast<std::size_t>(rowptr_len < 0 ? n + 1 : rowptr_len), -7);
    r.s1 = spk::bond1_rowptr(n, m, va(a), vb(b), rowptr_out(r.rowptr));
    if (!r.s1) return r;
    r.colidx.assign(static_cast<std::size_t>(r.rowptr.back() - 1 + extra), -7);
    r.s2 = spk::bond1_colidx(n, m, va(a), vb(b), colidx_out(r.colidx));
    return r;
}

}  // namespace

TEST(Pattern, WorkedExamples)
{
    // Two rows of A, each selecting row 1 of B, which holds columns 3 and 1.
    const csr a{{1, 2, 3}, {1, 1}}, b{{1, 3}, {3, 1}};
    passes r = run(2, 3, a, b);
    ASSERT_TRUE(r.s1 && r.s2);
    EXPECT_EQ(r.rowptr, (std::vector<i64>{1, 3, 5}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{3, 1, 3, 1}));

    // One row selecting B rows [2 5] and [5 4]: 2, 5, 4 in order of discovery.
    r = run(1, 5, csr{{1, 3}, {1, 2}}, csr{{1, 3, 5}, {2, 5, 5, 4}});
    ASSERT_TRUE(r.s1 && r.s2);
    EXPECT_EQ(r.rowptr, (std::vector<i64>{1, 4}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{2, 5, 4}));
}

TEST(Pattern, EdgeShapes)
{
    struct {
        const char* name;
        i64 n, m;
        csr a, b;
        std::vector<i64> rowptr, colidx;
    } cases[] = {
        {"no rows", 0, 4, {{1}, {}}, {{1, 2}, {3}}, {1}, {}},
        {"every row empty", 3, 4, {{1, 1, 1, 1}, {}}, {{1, 2}, {3}}, {1, 1, 1, 1}, {}},
        {"rows selecting empty B rows", 2, 4, {{1, 2, 3}, {1, 1}}, {{1, 1, 2}, {3}}, {1, 1, 1}, {}},
        {"m = 0 with empty selected rows", 1, 0, {{1, 2}, {1}}, {{1, 1, 3}, {7, 8}}, {1, 1}, {}},
        {"repeat within one B row", 1, 4, {{1, 2}, {1}}, {{1, 4}, {2, 2, 4}}, {1, 3}, {2, 4}},
        {"same column in two rows", 2, 4, {{1, 2, 3}, {1, 2}}, {{1, 2, 3}, {4, 4}}, {1, 2, 3}, {4, 4}},
        {"rowptr of A not starting at 1", 2, 3, {{3, 4, 5}, {0, 0, 1, 1}}, {{1, 3}, {3, 1}},
         {1, 3, 5}, {3, 1, 3, 1}},
        {"empty row whose end is below its start", 2, 3, {{2, 1, 2}, {1}}, {{1, 3}, {3, 1}},
         {1, 1, 3}, {3, 1}},
        {"empty B row whose end is below its start", 1, 3, {{1, 3}, {1, 2}}, {{5, 1, 3}, {2, 3}},
         {1, 3}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const passes r = run(c.n, c.m, c.a, c.b);
        ASSERT_TRUE(r.s1 && r.s2);
        EXPECT_EQ(r.rowptr, c.rowptr);
        EXPECT_EQ(r.colidx, c.colidx);
    }
}

// Outputs longer than the product, poisoned: rows past n and room past the entries are zeroed.
TEST(Pattern, EveryElementOfALongerOutputIsWritten)
{
    const csr a{{1, 2, 3}, {1, 1}}, b{{1, 3}, {3, 1}};
    struct {
        const char* name;
        i64 n, rowptr_len, extra;
        std::vector<i64> rowptr, colidx;
    } cases[] = {
        {"exact", 2, 3, 0, {1, 3, 5}, {3, 1, 3, 1}},
        {"rowptr two longer, colidx two longer", 2, 5, 2, {1, 3, 0, 0, 5}, {3, 1, 3, 1, 0, 0}},
        {"n = 0 with a long rowptr", 0, 4, 3, {0, 0, 0, 1}, {0, 0, 0}},
        {"n < 0", -1, 3, 1, {0, 0, 1}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const passes r = run(c.n, 3, a, b, c.rowptr_len, c.extra);
        ASSERT_TRUE(r.s1 && r.s2);
        EXPECT_EQ(r.rowptr, c.rowptr);
        EXPECT_EQ(r.colidx, c.colidx);
    }
}

TEST(Pattern, RandomProductsMatchTheReference)
{
    std::mt19937_64 rng(12345);
    for (int trial = 0; trial < 200; trial++) {
        const i64 n = trial % 7 == 0 ? 0 : static_cast<i64>(rng() % 40);
        const i64 rows_b = 1 + static_cast<i64>(rng() % 30);
        const i64 m = 1 + static_cast<i64>(rng() % 25);
        const csr a = ref::random_csr(rng, n, rows_b, 1 + trial % 4);
        const csr b = ref::random_csr(rng, rows_b, m, 1 + trial % 5);
        const csr c = ref::product(a, b);
        const passes r = run(n, m, a, b);
        ASSERT_TRUE(r.s1 && r.s2) << "trial " << trial;
        ASSERT_EQ(r.rowptr, c.rowptr) << "trial " << trial;
        ASSERT_EQ(r.colidx, c.colidx) << "trial " << trial;

        // The plain marker loop, which trusts its input, computes the same.
        std::vector<i64> rp(r.rowptr.size()), cj(r.colidx.size());
        ref::marker_rowptr(m, a, b, rp.data());
        ref::marker_colidx(m, a, b, cj.data());
        ASSERT_EQ(rp, r.rowptr);
        ASSERT_EQ(cj, r.colidx);
    }
}

TEST(Pattern, MarkerWhoseByteSizeOverflowsIsOutOfMemory)
{
    const csr a{{1}, {}}, b{{1}, {}};
    for (i64 m : {i64{1} << 61, i64{1} << 62, INT64_MAX}) {
        const passes r = run(0, m, a, b);
        EXPECT_EQ(r.s1.code, status::out_of_memory);
        std::vector<i64> cj;
        EXPECT_EQ(spk::bond1_colidx(0, m, va(a), vb(b), colidx_out(cj)).code, status::out_of_memory);
    }
}

// Each breach that would read or write outside an array, and the fault that names it.
TEST(Pattern, BreachesAreRefusedWithTheInputNamed)
{
    using spk::fault;
    struct {
        const char* name;
        i64 n, m;
        csr a, b;
        i64 rowptr_len, nnz;
        bool in_rowptr_pass;  // else only the column pass sees it
        fault::kind_t kind;
        int input;
        i64 at, value;
    } cases[] = {
        {"rowptr of A shorter than n+1", 3, 3, {{1, 2, 3}, {1, 1}}, {{1, 3}, {3, 1}}, 3, 4, true,
         fault::short_array, 3, 0, 3},
        {"row of A past colidx of A", 1, 3, {{1, 4}, {1, 1}}, {{1, 3}, {3, 1}}, 2, 4, true,
         fault::bad_range, 3, 1, 2},
        {"row of A starting at 0", 1, 3, {{0, 2}, {1, 1}}, {{1, 3}, {3, 1}}, 2, 4, true,
         fault::bad_range, 3, 1, 2},
        {"colidx of A naming row 0", 1, 3, {{1, 2}, {0}}, {{1, 3}, {3, 1}}, 2, 4, true,
         fault::bad_value, 4, 1, 0},
        {"colidx of A past the rows of B", 1, 3, {{1, 3}, {1, 2}}, {{1, 3}, {3, 1}}, 2, 4, true,
         fault::bad_value, 4, 2, 2},
        {"colidx of A negative", 1, 3, {{1, 2}, {INT64_MIN}}, {{1, 3}, {3, 1}}, 2, 4, true,
         fault::bad_value, 4, 1, INT64_MIN},
        {"row of B past colidx of B", 1, 3, {{1, 2}, {1}}, {{1, 9}, {3, 1}}, 2, 4, true,
         fault::bad_range, 5, 1, 2},
        {"colidx of B past m", 1, 3, {{1, 2}, {1}}, {{1, 3}, {3, 4}}, 2, 4, true,
         fault::bad_value, 6, 2, 4},
        {"colidx of B zero", 1, 3, {{1, 2}, {1}}, {{1, 3}, {0, 1}}, 2, 4, true, fault::bad_value,
         6, 1, 0},
        {"m = 0 with a reached column", 1, 0, {{1, 2}, {1}}, {{1, 2}, {1}}, 2, 4, true,
         fault::bad_value, 6, 1, 1},
        {"negative m", 1, -5, {{1, 2}, {1}}, {{1, 2}, {1}}, 2, 4, true, fault::bad_value, 6, 1, 1},
        {"product larger than nnz", 2, 3, {{1, 2, 3}, {1, 1}}, {{1, 3}, {3, 1}}, 3, 3, false,
         fault::too_many, 7, 0, 3},
        {"nnz = 0 with a non-empty product", 1, 3, {{1, 2}, {1}}, {{1, 3}, {3, 1}}, 2, 0, false,
         fault::too_many, 7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> rp(static_cast<std::size_t>(c.rowptr_len)), cj(static_cast<std::size_t>(c.nnz));
        const status s1 = spk::bond1_rowptr(c.n, c.m, va(c.a), vb(c.b), rowptr_out(rp));
        const status s2 = spk::bond1_colidx(c.n, c.m, va(c.a), vb(c.b), colidx_out(cj));
        ASSERT_EQ(s2.code, status::bad_input);
        EXPECT_EQ(s2.why.kind, c.kind);
        EXPECT_EQ(s2.why.input, c.input);
        EXPECT_EQ(s2.why.at, c.at);
        EXPECT_EQ(s2.why.value, c.value);
        if (c.in_rowptr_pass) {
            ASSERT_EQ(s1.code, status::bad_input);
            EXPECT_EQ(s1.why.kind, c.kind);
            EXPECT_EQ(s1.why.input, c.input);
        } else {
            EXPECT_TRUE(s1);
        }
    }
}

TEST(Pattern, RowptrOutputShorterThanNPlusOneIsRefused)
{
    // The output of the row pass has as many rows as rowptr of A; a row vector gives one row.
    const csr a{{1, 2, 3}, {1, 1}}, b{{1, 3}, {3, 1}};
    std::vector<i64> rp(1);
    const status s = spk::bond1_rowptr(2, 3, va(a), vb(b), rowptr_out(rp));
    ASSERT_EQ(s.code, status::bad_input);
    EXPECT_EQ(s.why.kind, spk::fault::short_array);
    EXPECT_EQ(s.why.input, 3);
    EXPECT_EQ(s.why.need, 3u);
    std::vector<i64> none;
    EXPECT_EQ(spk::bond1_rowptr(-1, 3, va(a), vb(b), rowptr_out(none)).code, status::bad_input);
}
