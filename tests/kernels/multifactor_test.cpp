// multifactor_test: the multi-factor pattern kernels against plain references, and their checks.
//
// Also the ranks against enumeration and the out-of-memory path.
#include <gtest/gtest.h>

#include <optional>

#include "core/multifactor.h"
#include "tests/support/multifactor_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;
using mfref::csr;
using mfref::tensor;

namespace {

using support::in;
using support::out;

// Views as the gateway builds them, stamped with the plug-in's input positions: a tensor from
// rowptr (input arg) and colidx (input arg+1) of nnz rows; a result of nnz rows given by input
// nnz_arg; an intermediate read back through rowptr (input rowptr_arg).
spk::tensor_in left(const std::vector<i64>& rowptr, const std::vector<i64>& colidx, i64 nnz, int arg = 0)
{
    return {in(rowptr, arg), in(colidx, arg + 1), nnz, {}};
}
spk::tensor_in mat(const csr& m, int arg = 0)
{
    return left(m.rowptr, m.colidx, static_cast<i64>(m.colidx.size()), arg);
}
spk::tuples_out result(std::vector<i64>& v, i64 nnz, int nnz_arg = 0) { return {out(v, nnz_arg), nnz}; }
spk::stage_out stage(const std::vector<i64>& rowptr, std::vector<i64>& v, i64 nnz, int rowptr_arg = 0,
                      int nnz_arg = 0)
{
    return {in(rowptr, rowptr_arg), out(v, nnz_arg), nnz};
}

// A kernel call: the inputs as the caller passes them, the outputs sized from nnz.
struct call {
    i64 nrows, nj, nk;
    std::vector<i64> a_rowptr, a_colidx;
    i64 e;
    csr b;
    std::vector<i64> t1_rowptr, t2_rowptr;  // t_rowptr of the pair kernels is t1_rowptr
    i64 nnz_r, nnz_t2, nnz_t1;
    std::vector<i64> r, t2, t1;
};

// Tuple length of a tensor; 0 when it stores nothing, which the kernels accept for an empty A.
std::size_t width(const tensor& a)
{
    for (const auto& row : a)
        if (!row.empty()) return row[0].size();
    return 0;
}

call make(const tensor& a, i64 nj, i64 nk, const csr& b, const std::vector<tensor>& inter,
          const tensor& r, i64 extra = 0)
{
    call c{static_cast<i64>(a.size()), nj, nk, mfref::rowptr_of(a), mfref::colidx_of(a, width(a)), 0, b,
           {}, {}, 0, 0, 0, {}, {}, {}};
    c.e = c.a_rowptr.back() - 1;
    c.t1_rowptr = mfref::rowptr_of(inter[0]);
    c.nnz_t1 = c.t1_rowptr.back() - 1 + extra;
    if (inter.size() > 1) {
        c.t2_rowptr = mfref::rowptr_of(inter[1]);
        c.nnz_t2 = c.t2_rowptr.back() - 1 + extra;
    }
    c.nnz_r = mfref::rowptr_of(r).back() - 1 + extra;
    return c;
}

// The pair kernels with the inputs of outer2_pattern (sorted) or of bond2_colidx with C = B.
status run_pair(call& c, bool sorted)
{
    c.r.assign(static_cast<std::size_t>(c.nnz_r * (sorted ? 3 : 2)), 0);
    c.t1.assign(static_cast<std::size_t>(c.nnz_t1 * 2), 0);
    if (sorted)
        return spk::sorted_pair_pattern({c.nrows, c.nj, c.nk}, left(c.a_rowptr, c.a_colidx, c.e, 4),
                                         mat(c.b, 6), stage(c.t1_rowptr, c.t1, c.nnz_t1, 10, 9),
                                         result(c.r, c.nnz_r, 8));
    return spk::contract_pair_pattern({c.nrows, c.nj, c.nk, c.nk}, left(c.a_rowptr, c.a_colidx, c.e, 5),
                                       mat(c.b, 7), mat(c.b, 9), stage(c.t1_rowptr, c.t1, c.nnz_t1, 13, 12),
                                       result(c.r, c.nnz_r, 11));
}

// The triple kernel with the inputs of outer3_pattern.
status run_triple(call& c)
{
    c.r.assign(static_cast<std::size_t>(c.nnz_r * 4), 0);
    c.t2.assign(static_cast<std::size_t>(c.nnz_t2 * 3), 0);
    c.t1.assign(static_cast<std::size_t>(c.nnz_t1 * 3), 0);
    return spk::sorted_triple_pattern({c.nrows, c.nj, c.nk}, left(c.a_rowptr, c.a_colidx, c.e, 4), mat(c.b, 6),
                                       stage(c.t1_rowptr, c.t1, c.nnz_t1, 12, 10),
                                       stage(c.t2_rowptr, c.t2, c.nnz_t2, 11, 9), result(c.r, c.nnz_r, 8));
}

// Column-major list from rows written out as tuples.
std::vector<i64> cm(const std::vector<std::vector<i64>>& rows)
{
    return mfref::colidx_of({rows}, rows.empty() ? 0 : rows[0].size());
}

}  // namespace

TEST(Multifactor, WorkedExamples)
{
    {   // double contraction, distinct B and C
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 2}, {2, 1}});
        const csr b{{1, 2, 4}, {2, 2, 1}}, c{{1, 2, 4}, {3, 1, 3}};
        const std::vector<i64> t_rowptr{1, 4};
        std::vector<i64> r(6), t(6);
        ASSERT_TRUE(spk::contract_pair_pattern({1, 2, 2, 3}, left(a_rowptr, a_colidx, 2), mat(b), mat(c),
                                                stage(t_rowptr, t, 3), result(r, 3)));
        EXPECT_EQ(t, cm({{1, 1}, {1, 3}, {2, 3}}));
        EXPECT_EQ(r, cm({{2, 1}, {2, 3}, {1, 3}}));
    }
    {   // sorted pairs
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 2}, {2, 2}});
        const csr b{{1, 3, 5}, {1, 3, 2, 3}};
        const std::vector<i64> t_rowptr{1, 5};
        std::vector<i64> r(9), t(8);
        ASSERT_TRUE(spk::sorted_pair_pattern({1, 2, 3}, left(a_rowptr, a_colidx, 2), mat(b), stage(t_rowptr, t, 4),
                                              result(r, 3)));
        EXPECT_EQ(t, cm({{1, 2}, {1, 3}, {2, 2}, {2, 3}}));
        EXPECT_EQ(r, cm({{5, 3, 2}, {6, 3, 3}, {4, 2, 2}}));
    }
    {   // sorted triples
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 1, 2}, {2, 1, 1}});
        const csr b{{1, 3, 4}, {1, 2, 2}};
        const std::vector<i64> t1_rowptr{1, 4}, t2_rowptr{1, 5};
        std::vector<i64> r(12), t2(12), t1(9);
        ASSERT_TRUE(spk::sorted_triple_pattern({1, 2, 2}, left(a_rowptr, a_colidx, 2), mat(b),
                                                stage(t1_rowptr, t1, 3), stage(t2_rowptr, t2, 4), result(r, 3)));
        EXPECT_EQ(t1, cm({{1, 1, 2}, {2, 1, 1}, {2, 1, 2}}));
        EXPECT_EQ(t2, cm({{1, 2, 2}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}}));
        EXPECT_EQ(r, cm({{4, 2, 2, 2}, {2, 2, 1, 1}, {3, 2, 2, 1}}));
    }
}

// A row of B or C that no entry reaches is never read, so nothing in it is refused: the worked
// examples with a row appended that holds a column out of range or a range outside colidx.
TEST(Multifactor, RowsNoEntryReachesGoUnchecked)
{
    {   // double contraction: C's row 3 spans entries past its colidx, B's row 3 holds column 99
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 2}, {2, 1}});
        const csr b{{1, 2, 4, 5}, {2, 2, 1, 99}}, c{{1, 2, 4, 9}, {3, 1, 3}};
        const std::vector<i64> t_rowptr{1, 4};
        std::vector<i64> r(6), t(6);
        ASSERT_TRUE(spk::contract_pair_pattern({1, 2, 2, 3}, left(a_rowptr, a_colidx, 2), mat(b), mat(c),
                                                stage(t_rowptr, t, 3), result(r, 3)));
        EXPECT_EQ(t, cm({{1, 1}, {1, 3}, {2, 3}}));
        EXPECT_EQ(r, cm({{2, 1}, {2, 3}, {1, 3}}));
    }
    {   // sorted pairs: B's row 3 holds column 99 > nk
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 2}, {2, 2}});
        const csr b{{1, 3, 5, 6}, {1, 3, 2, 3, 99}};
        const std::vector<i64> t_rowptr{1, 5};
        std::vector<i64> r(9), t(8);
        ASSERT_TRUE(spk::sorted_pair_pattern({1, 2, 3}, left(a_rowptr, a_colidx, 2), mat(b), stage(t_rowptr, t, 4),
                                              result(r, 3)));
        EXPECT_EQ(r, cm({{5, 3, 2}, {6, 3, 3}, {4, 2, 2}}));
    }
    {   // sorted triples: B's row 3 holds column 0
        const std::vector<i64> a_rowptr{1, 3}, a_colidx = cm({{1, 1, 2}, {2, 1, 1}});
        const csr b{{1, 3, 4, 5}, {1, 2, 2, 0}};
        const std::vector<i64> t1_rowptr{1, 4}, t2_rowptr{1, 5};
        std::vector<i64> r(12), t2(12), t1(9);
        ASSERT_TRUE(spk::sorted_triple_pattern({1, 2, 2}, left(a_rowptr, a_colidx, 2), mat(b),
                                                stage(t1_rowptr, t1, 3), stage(t2_rowptr, t2, 4), result(r, 3)));
        EXPECT_EQ(r, cm({{4, 2, 2, 2}, {2, 2, 1, 1}, {3, 2, 2, 1}}));
    }
}

TEST(Multifactor, RandomPairsMatchTheReference)
{
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 150; trial++) {
        SCOPED_TRACE(trial);
        const i64 nrows = trial % 11 == 0 ? 0 : static_cast<i64>(rng() % 30);
        const i64 nj = 1 + static_cast<i64>(rng() % 12), nk = 1 + static_cast<i64>(rng() % 10);
        const i64 extra = trial % 3;  // surplus rows stay zero
        const csr b = mfref::random_matrix(rng, nj, nk, 1 + trial % 3, true);
        const tensor a = mfref::random_left(rng, nrows, {nj, nj}, 1 + trial % 4);
        const tensor t = mfref::step(a, b, 1, false);

        // unrestricted with C = B: the same phase 1
        const tensor rc = mfref::step(t, b, 0, false);
        call c = make(a, nj, nk, b, {t}, rc, extra);
        ASSERT_TRUE(run_pair(c, false));
        ASSERT_EQ(c.t1, mfref::colidx_of(t, 2, extra));
        ASSERT_EQ(c.r, mfref::colidx_of(rc, 2, extra));
        const std::vector<i64> t_of_bond2 = c.t1;

        // distinct, unsorted B and C of their own sizes
        const i64 nk1 = 1 + static_cast<i64>(rng() % 9), rows_c = 1 + static_cast<i64>(rng() % 9);
        const csr b1 = mfref::random_matrix(rng, nj, nk1, 2, false), c1 = mfref::random_matrix(rng, rows_c, nk, 2, false);
        const tensor a1 = mfref::random_left(rng, nrows, {nj, rows_c}, 3);
        const tensor t1 = mfref::step(a1, c1, 1, false), r1 = mfref::step(t1, b1, 0, false);
        call d = make(a1, nj, nk, b1, {t1}, r1, extra);
        d.r.assign(static_cast<std::size_t>(d.nnz_r * 2), 0);
        d.t1.assign(static_cast<std::size_t>(d.nnz_t1 * 2), 0);
        ASSERT_TRUE(spk::contract_pair_pattern({d.nrows, nj, nk1, nk}, left(d.a_rowptr, d.a_colidx, d.e),
                                                mat(b1), mat(c1), stage(d.t1_rowptr, d.t1, d.nnz_t1),
                                                result(d.r, d.nnz_r)));
        ASSERT_EQ(d.t1, mfref::colidx_of(t1, 2, extra));
        ASSERT_EQ(d.r, mfref::colidx_of(r1, 2, extra));

        const tensor r = mfref::ranked_pairs(mfref::step(t, b, 0, true), nk);
        call s = make(a, nj, nk, b, {t}, r, extra);
        ASSERT_TRUE(run_pair(s, true));
        ASSERT_EQ(s.t1, t_of_bond2);
        ASSERT_EQ(s.r, mfref::colidx_of(r, 3, extra));
    }
}

TEST(Multifactor, RandomTriplesMatchTheReference)
{
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 150; trial++) {
        SCOPED_TRACE(trial);
        const i64 nrows = trial % 11 == 0 ? 0 : static_cast<i64>(rng() % 25);
        const i64 nj = 1 + static_cast<i64>(rng() % 8), nk = 1 + static_cast<i64>(rng() % 8);
        const i64 extra = trial % 3;
        const csr b = mfref::random_matrix(rng, nj, nk, 1 + trial % 3, true);
        const tensor a = mfref::random_left(rng, nrows, {nj, nj, nj}, 1 + trial % 4);
        const tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
        const tensor r = mfref::ranked_triples(mfref::step(t2, b, 0, true), nk);
        call c = make(a, nj, nk, b, {t1, t2}, r, extra);
        ASSERT_TRUE(run_triple(c));
        ASSERT_EQ(c.t1, mfref::colidx_of(t1, 3, extra));
        ASSERT_EQ(c.t2, mfref::colidx_of(t2, 3, extra));
        ASSERT_EQ(c.r, mfref::colidx_of(r, 4, extra));
    }
}

// Small cases the random trials may miss, each against the reference with its result spelt out.
TEST(Multifactor, EdgeCases)
{
    struct {
        const char* name;
        tensor a;
        i64 nj, nk;
        csr b;
        std::vector<std::vector<i64>> r;  // R of the sorted kernel (pairs when a holds pairs)
    } cases[] = {
        {"nk = 1: every pair is (1,1) of rank 1", {{{1, 2}, {2, 1}}, {{2, 2}}}, 2, 1, {{1, 2, 3}, {1, 1}},
         {{1, 1, 1}, {1, 1, 1}}},
        {"nk = 1: every triple is (1,1,1) of rank 1", {{{1, 2, 1}}, {{2, 1, 2}}}, 2, 1, {{1, 2, 3}, {1, 1}},
         {{1, 1, 1, 1}, {1, 1, 1, 1}}},
        {"k2 above every column of the row of B: nothing", {{{1, 2}}}, 2, 3, {{1, 2, 3}, {1, 3}}, {}},
        {"only the columns of B from k2 up", {{{1, 2}}}, 2, 3, {{1, 4, 5}, {1, 2, 3, 2}}, {{4, 2, 2}, {5, 3, 2}}},
        {"mirror (1,2) of a sorted pair not written", {{{2, 1}}}, 2, 2, {{1, 2, 3}, {2, 1}}, {}},
        {"empty rows and rows into empty rows of B", {{}, {{2, 2}}, {}}, 2, 3, {{1, 3, 3}, {1, 3}}, {}},
        {"same pair from two entries written once", {{{1, 1}, {1, 2}}}, 2, 3, {{1, 3, 4}, {1, 3, 3}},
         {{1, 1, 1}, {3, 3, 1}, {6, 3, 3}}},
        {"same pair in two rows written in each", {{{1, 1}}, {{1, 1}}}, 1, 2, {{1, 2}, {2}},
         {{3, 2, 2}, {3, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool triples = !c.r.empty() && c.r[0].size() == 4;
        std::vector<std::vector<i64>> got;
        tensor rows;
        if (triples) {
            const tensor t1 = mfref::step(c.a, c.b, 2, false), t2 = mfref::step(t1, c.b, 1, true);
            rows = mfref::ranked_triples(mfref::step(t2, c.b, 0, true), c.nk);
            call k = make(c.a, c.nj, c.nk, c.b, {t1, t2}, rows);
            ASSERT_TRUE(run_triple(k));
            EXPECT_EQ(k.r, cm(c.r));
        } else {
            const tensor t = mfref::step(c.a, c.b, 1, false);
            rows = mfref::ranked_pairs(mfref::step(t, c.b, 0, true), c.nk);
            call k = make(c.a, c.nj, c.nk, c.b, {t}, rows);
            ASSERT_TRUE(run_pair(k, true));
            EXPECT_EQ(k.r, cm(c.r));
        }
        EXPECT_EQ(mfref::colidx_of(rows, triples ? 4 : 3), cm(c.r)) << "the reference disagrees with the case";
    }
}

TEST(Multifactor, RanksEqualEnumerationAndTheClosedForms)
{
    for (i64 nk = 1; nk <= 40; nk++) {
        SCOPED_TRACE(nk);
        for (const auto& [x, rank] : mfref::pair_ranks(nk)) {
            const i64 k2 = x[0], k1 = x[1];
            ASSERT_EQ((k1 - k2) + spk::pair_rank_base(nk, k2), rank);
            ASSERT_EQ((k2 - 1) * nk - (k2 - 1) * (k2 - 2) / 2 + (k1 - k2) + 1, rank);
        }
        auto c3 = [](i64 n) { return n * (n - 1) * (n - 2) / 6; };
        auto c2 = [](i64 n) { return n * (n - 1) / 2; };
        for (const auto& [x, rank] : mfref::triple_ranks(nk)) {
            const i64 k3 = x[0], k2 = x[1], k1 = x[2];
            ASSERT_EQ((k1 - k2) + spk::triple_rank_base(nk, k3, k2), rank);
            ASSERT_EQ(c3(nk + 2) - c3(nk + 3 - k3) + c2(nk + 2 - k3) - c2(nk + 2 - k2) + (k1 - k2) + 1, rank);
        }
    }
    // Larger nk whose tables still exist: the double evaluation stays exact.
    for (i64 nk : {1000, 4096, 6000}) {
        auto c3 = [](i64 n) { return n * (n - 1) * (n - 2) / 6; };
        auto c2 = [](i64 n) { return n * (n - 1) / 2; };
        for (i64 k3 = 1; k3 <= nk; k3 += 7)
            for (i64 k2 = k3; k2 <= nk; k2 += 13)
                ASSERT_EQ(spk::triple_rank_base(nk, k3, k2), c3(nk + 2) - c3(nk + 3 - k3) + c2(nk + 2 - k3) - c2(nk + 2 - k2) + 1);
    }
    for (i64 nk : {100000, 1 << 20}) {
        for (i64 k2 = 1; k2 <= nk; k2 += 101)
            ASSERT_EQ(spk::pair_rank_base(nk, k2), (k2 - 1) * nk - (k2 - 1) * (k2 - 2) / 2 + 1);
        ASSERT_EQ(spk::pair_rank_base(nk, nk), nk * (nk + 1) / 2);
    }
}

TEST(Multifactor, TableWhoseByteSizeOverflowsIsOutOfMemory)
{
    const std::vector<i64> a_rowptr{1, 2}, a_colidx{1, 1}, t_rowptr{1, 2};
    const csr b{{1, 2}, {1}};
    std::vector<i64> r(2), t(2), r2(3), r3(4), t3(3), t13(3);
    // mark_t: nj1 * nk2 * 8 bytes overflows
    EXPECT_EQ(spk::contract_pair_pattern({1, i64{1} << 40, 1, i64{1} << 40}, left(a_rowptr, a_colidx, 1), mat(b),
                                          mat(b), stage(t_rowptr, t, 1), result(r, 1)).code,
              status::out_of_memory);
    // mark_r: nk1 * nk2 * 8 overflows after phase 1 has written T
    EXPECT_EQ(spk::contract_pair_pattern({1, 1, i64{1} << 61, 1}, left(a_rowptr, a_colidx, 1), mat(b), mat(b),
                                          stage(t_rowptr, t, 1), result(r, 1)).code,
              status::out_of_memory);
    EXPECT_EQ(t, (std::vector<i64>{1, 1}));
    EXPECT_EQ(r, (std::vector<i64>{0, 0}));
    // mark_t of the sorted pairs: nj * nk * 8
    EXPECT_EQ(spk::sorted_pair_pattern({1, i64{1} << 62, 1}, left(a_rowptr, a_colidx, 1), mat(b),
                                        stage(t_rowptr, t, 1), result(r2, 1)).code,
              status::out_of_memory);
    // mark_t1 of the sorted triples: nj * nj * nk * 8
    const std::vector<i64> a3{1, 1, 1};
    EXPECT_EQ(spk::sorted_triple_pattern({1, i64{1} << 31, 1}, left(a_rowptr, a3, 1), mat(b),
                                          stage(t_rowptr, t13, 1), stage(t_rowptr, t3, 1), result(r3, 1)).code,
              status::out_of_memory);
}

// Every breach that would read or write outside an array or a table, and the input named.
TEST(Multifactor, BreachesAreRefusedWithTheInputNamed)
{
    using spk::fault;
    enum which { pair, sorted, triple };
    // The worked example of each kernel, then one change.
    struct breach {
        const char* name;
        which k;
        std::function<void(call&)> change;
        fault::kind_t kind;
        int input;
    };
    const breach cases[] = {
        {"a_colidx of one column", pair, [](call& c) { c.a_colidx.resize(2); }, fault::short_array, 6},
        {"a_colidx of two columns for triples", triple, [](call& c) { c.a_colidx.resize(4); }, fault::short_array, 5},
        {"a_rowptr short", sorted, [](call& c) { c.a_rowptr = {1}; }, fault::short_array, 4},
        {"A's row past a_colidx", sorted, [](call& c) { c.a_rowptr = {1, 4}; }, fault::bad_range, 4},
        {"j1 above nj", sorted, [](call& c) { c.nj = 1; }, fault::bad_value, 5},
        {"j1 zero", pair, [](call& c) { c.a_colidx[0] = 0; }, fault::bad_value, 6},
        {"j2 past the rows of C", pair, [](call& c) { c.a_colidx[3] = 3; }, fault::bad_value, 6},
        {"j1 within nj but past the rows of B", sorted, [](call& c) { c.nj = 3; c.a_colidx[0] = 3; }, fault::bad_value, 5},
        {"j3 past the rows of B", triple, [](call& c) { c.a_colidx[5] = 7; }, fault::bad_value, 5},
        {"j2 above nj", triple, [](call& c) { c.a_colidx[2] = 3; c.b.rowptr.push_back(4); }, fault::bad_value, 5},
        {"column of B above nk", sorted, [](call& c) { c.b.colidx[1] = 4; }, fault::bad_value, 7},
        {"row of B past b_colidx", triple, [](call& c) { c.b.rowptr[2] = 9; }, fault::bad_range, 6},
        {"t_rowptr short", sorted, [](call& c) { c.t1_rowptr = {1}; }, fault::short_array, 10},
        {"t_rowptr past the pairs phase 1 wrote", sorted, [](call& c) { c.t1_rowptr = {1, 6}; c.nnz_t1 = 6; }, fault::bad_value, 10},
        {"t_rowptr from 0", pair, [](call& c) { c.t1_rowptr = {0, 3}; }, fault::bad_value, 13},
        {"t1_rowptr past T1", triple, [](call& c) { c.t1_rowptr = {1, 5}; c.nnz_t1 = 9; }, fault::bad_value, 12},
        {"t2_rowptr past T2", triple, [](call& c) { c.t2_rowptr = {1, 6}; }, fault::bad_value, 11},
        {"T larger than nnz_t", pair, [](call& c) { c.nnz_t1 = 2; }, fault::too_many, 12},
        {"R larger than nnz_r", sorted, [](call& c) { c.nnz_r = 2; }, fault::too_many, 8},
        {"T2 larger than nnz_t2", triple, [](call& c) { c.nnz_t2 = 3; }, fault::too_many, 9},
        {"T1 larger than nnz_t1", triple, [](call& c) { c.nnz_t1 = 0; }, fault::too_many, 10},
        {"R of triples larger than nnz_r", triple, [](call& c) { c.nnz_r = 1; }, fault::too_many, 8},
    };
    for (const breach& x : cases) {
        SCOPED_TRACE(x.name);
        call c;
        if (x.k == pair)
            c = {1, 2, 3, {1, 3}, cm({{1, 2}, {2, 1}}), 2, {{1, 2, 4}, {3, 1, 3}}, {1, 4}, {}, 4, 0, 3, {}, {}, {}};
        else if (x.k == sorted)
            c = {1, 2, 3, {1, 3}, cm({{1, 2}, {2, 2}}), 2, {{1, 3, 5}, {1, 3, 2, 3}}, {1, 5}, {}, 3, 0, 4, {}, {}, {}};
        else
            c = {1, 2, 2, {1, 3}, cm({{1, 1, 2}, {2, 1, 1}}), 2, {{1, 3, 4}, {1, 2, 2}}, {1, 4}, {1, 5}, 3, 4, 3, {}, {}, {}};
        ASSERT_TRUE(x.k == triple ? run_triple(c) : run_pair(c, x.k == sorted)) << "the unchanged call";
        x.change(c);
        const status s = x.k == triple ? run_triple(c) : run_pair(c, x.k == sorted);
        ASSERT_EQ(s.code, status::bad_input);
        EXPECT_EQ(s.why.kind, x.kind);
        EXPECT_EQ(s.why.input, x.input);
    }
}

TEST(Multifactor, UnsortedRowsOfBStayInsideTheArrays)
{
    // Wrong tuples, but every access inside its array (the sanitizer build checks that).
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 50; trial++) {
        const i64 nj = 1 + static_cast<i64>(rng() % 6), nk = 1 + static_cast<i64>(rng() % 6);
        const csr b = mfref::random_matrix(rng, nj, nk, 3, false);
        const tensor a3 = mfref::random_left(rng, 8, {nj, nj, nj}, 3);
        const tensor t1 = mfref::step(a3, b, 2, false);
        call c = make(a3, nj, nk, b, {t1, t1}, t1, 200);
        c.t2_rowptr = std::vector<i64>(9, 1);  // T2 as empty rows: it no longer matches
        const status s = run_triple(c);
        EXPECT_TRUE(s.code == status::ok || s.code == status::bad_input);
    }
}

// Found by fuzz_multifactor: a row of B whose end is INT64_MIN is empty like any row ending
// before its start; its last entry, end-1, must not be computed (it overflowed into INT64_MAX
// and the phase walked the row far past B's colidx).
TEST(Multifactor, RowOfBEndingAtTheLowestIndexIsEmpty)
{
    const std::vector<i64> a_rowptr{1, 2}, t_rowptr{1, 1};
    const csr b{{1, INT64_MIN}, {}};
    const std::vector<i64> pair{1, 1}, triple{1, 1, 1};
    // Outputs of 2 rows; the results of each kernel in its own arrays.
    std::vector<i64> r2(2 * 2), t2(2 * 2), r3(2 * 3), t3(2 * 2), r4(2 * 4), t1(2 * 3), t12(2 * 3);
    EXPECT_TRUE(spk::contract_pair_pattern({1, 1, 1, 1}, left(a_rowptr, pair, 1), mat(b), mat(b),
                                            stage(t_rowptr, t2, 2), result(r2, 2)));
    EXPECT_TRUE(spk::sorted_pair_pattern({1, 1, 1}, left(a_rowptr, pair, 1), mat(b), stage(t_rowptr, t3, 2),
                                          result(r3, 2)));
    EXPECT_TRUE(spk::sorted_triple_pattern({1, 1, 1}, left(a_rowptr, triple, 1), mat(b), stage(t_rowptr, t1, 2),
                                            stage(t_rowptr, t12, 2), result(r4, 2)));
    for (const auto* v : {&r2, &t2, &r3, &t3, &r4, &t1, &t12})  // nothing produced: every intermediate is empty
        for (i64 x : *v) EXPECT_EQ(x, 0);
}

namespace {

// The outputs of a one-call kernel as vectors; fail_at: the output whose making fails (0: none).
struct vector_maker final : spk::tuples_maker {
    std::vector<i64> o[7];
    int fail_at = 0;
    bool gave_up = false;
    spk::index_out rowptr(int k, i64 rows) override { return make(k, rows); }
    spk::index_out tuples(int k, i64 len, i64 cols) override { return make(k, len * cols); }
    bool failed() const override { return gave_up; }
    spk::index_out make(int k, i64 n)
    {
        if (k == fail_at) gave_up = true;
        if (gave_up) return {};
        o[k].assign(static_cast<std::size_t>(n), -7);  // every element written by the kernel
        return {o[k].data(), n, 4};
    }
};

}  // namespace

// The same outputs as a host that makes a phase's outputs at a bound: each phase in one walk,
// its rooms cut in place (in_place) or packed into outputs made anew.
struct room_maker final : spk::tuples_maker {
    struct phase_maker final : spk::product_maker {
        room_maker& m;
        phase_maker(room_maker& owner, const spk::product_place& where) : spk::product_maker(where), m(owner) {}
        spk::index_out rowptr(i64 rows) override { return m.make(at.rowptr, rows); }
        spk::index_out columns(i64 len) override { return m.make(at.colidx, len * at.cols); }
        spk::value_out values(i64, i64) override { return {}; }
        spk::index_out columns_at_bound(i64 len, bool* had) override
        {
            *had = true;
            return m.make(at.colidx, len * at.cols);
        }
        spk::value_out values_at_bound(i64, i64, bool* had) override { return *had = false, spk::value_out{}; }
        spk::index_out columns_anew(i64 len) override
        {
            m.room.push_back(std::move(m.o[at.colidx]));  // readable until the call ends
            return m.make(at.colidx, len * at.cols);
        }
        spk::value_out values_anew(i64, i64) override { return {}; }
        // The cut moves the elements, as a host's copy does; the room left holds what a reader
        // of it must not take for the output.
        void* cut(int k, i64 rows, i64 cols) override
        {
            std::vector<i64> moved(m.o[k].begin(), m.o[k].begin() + rows * cols);
            std::fill(m.o[k].begin(), m.o[k].end(), -9);
            m.room.push_back(std::move(m.o[k]));
            m.o[k] = std::move(moved);
            return m.o[k].data();
        }
        bool cuts_in_place() const override { return m.in_place; }
        bool failed() const override { return false; }
    };
    std::vector<i64> o[7];
    std::vector<std::vector<i64>> room;
    bool in_place = false;
    std::optional<phase_maker> now;
    explicit room_maker(bool cut) : in_place(cut) {}
    spk::index_out rowptr(int k, i64 rows) override { return make(k, rows); }
    spk::index_out tuples(int k, i64 len, i64 cols) override { return make(k, len * cols); }
    bool failed() const override { return false; }
    spk::product_maker* phase(const spk::product_place& at) override { return &now.emplace(*this, at); }
    spk::index_out make(int k, i64 n)
    {
        o[k].assign(static_cast<std::size_t>(n), -7);
        return {o[k].data(), n, 4};
    }
};

// Every output of the one-call kernels is the reference's: row pointers from 1, tuples in order
// of discovery; rows of a_rowptr past nrows+1 hold the total. Every other trial fills with
// stores past the caches; the trials run again with every count walked a group at a time.
TEST(Multifactor, OneCallKernelsGiveTheReferencesCountsAndTuples)
{
    const i64 saved = spk::multifactor_stream_from, saved_group = spk::multifactor_group_from;
    for (const i64 group_from : {saved_group, i64{0}}) {
    spk::multifactor_group_from = group_from;
    std::mt19937_64 rng(71);
    for (int trial = 0; trial < 30; trial++) {
        spk::multifactor_stream_from = trial % 2 ? 0 : saved;
        const i64 nrows = static_cast<i64>(rng() % 12), nj = 1 + static_cast<i64>(rng() % 5),
                  nk = 1 + static_cast<i64>(rng() % 5), extra = static_cast<i64>(rng() % 3);
        const csr b = mfref::random_matrix(rng, nj, nk, 2, true), c = mfref::random_matrix(rng, nj, nk + 1, 2, false);
        auto pad = [extra](std::vector<i64> p) { p.insert(p.end(), static_cast<std::size_t>(extra), p.back()); return p; };
        {
            const tensor a = mfref::random_left(rng, nrows, {nj, nj}, 3);
            const tensor t = mfref::step(a, c, 1, false), r = mfref::step(t, b, 0, false);
            const auto ap = pad(mfref::rowptr_of(a)), ac = mfref::colidx_of(a, 2);
            vector_maker m;
            ASSERT_TRUE(spk::bond2_pattern({nrows, nj, nk, nk + 1}, left(ap, ac, ap.back() - 1, 5), mat(b, 7), mat(c, 9),
                                           static_cast<i64>(ap.size()), m));
            EXPECT_EQ(m.o[1], pad(mfref::rowptr_of(r)));
            EXPECT_EQ(m.o[2], mfref::colidx_of(r, 2));
            EXPECT_EQ(m.o[3], pad(mfref::rowptr_of(t)));
            EXPECT_EQ(m.o[4], mfref::colidx_of(t, 2));
        }
        {
            const tensor a = mfref::random_left(rng, nrows, {nj, nj}, 3);
            const tensor t = mfref::step(a, b, 1, false), r = mfref::ranked_pairs(mfref::step(t, b, 0, true), nk);
            const auto ap = pad(mfref::rowptr_of(a)), ac = mfref::colidx_of(a, 2);
            vector_maker m;
            ASSERT_TRUE(spk::outer2_pairs({nrows, nj, nk}, left(ap, ac, ap.back() - 1, 4), mat(b, 6),
                                          static_cast<i64>(ap.size()), m));
            EXPECT_EQ(m.o[1], pad(mfref::rowptr_of(r)));
            EXPECT_EQ(m.o[2], mfref::colidx_of(r, 3));
            EXPECT_EQ(m.o[3], pad(mfref::rowptr_of(t)));
            EXPECT_EQ(m.o[4], mfref::colidx_of(t, 2));
        }
        {
            const tensor a = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
            const tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
            const tensor r = mfref::ranked_triples(mfref::step(t2, b, 0, true), nk);
            const auto ap = pad(mfref::rowptr_of(a)), ac = mfref::colidx_of(a, 3);
            vector_maker m;
            ASSERT_TRUE(spk::outer3_triples({nrows, nj, nk}, left(ap, ac, ap.back() - 1, 4), mat(b, 6),
                                            static_cast<i64>(ap.size()), m));
            EXPECT_EQ(m.o[1], pad(mfref::rowptr_of(r)));
            EXPECT_EQ(m.o[2], mfref::colidx_of(r, 4));
            EXPECT_EQ(m.o[3], pad(mfref::rowptr_of(t2)));
            EXPECT_EQ(m.o[4], mfref::colidx_of(t2, 3));
            EXPECT_EQ(m.o[5], pad(mfref::rowptr_of(t1)));
            EXPECT_EQ(m.o[6], mfref::colidx_of(t1, 3));
        }
    }
    }
    spk::multifactor_stream_from = saved, spk::multifactor_group_from = saved_group;
}

// The marker's stamps start again every 65535 rows of a walk: a tuple that a row makes again
// with the stamp of its last sight (rows 5, 65540 and 131075 give (1, 1), the others (1, 2)) is
// new to that row, on one thread and on several (blocks that start mid-way), counted by rows and
// a group at a time.
TEST(Multifactor, MarkersStampsStartAgainWithoutLosingATuple)
{
    const i64 saved = spk::multifactor_threads_from, saved_group = spk::multifactor_group_from;
    spk::multifactor_threads_from = 0;
    const i64 nrows = 2 * 65535 + 5;
    tensor a(static_cast<std::size_t>(nrows));
    for (i64 i = 1; i <= nrows; i++) {
        a[static_cast<std::size_t>(i - 1)] = {{1, (i - 1) % 65535 == 4 ? 1 : 2}};
    }
    const csr b{{1, 2}, {1}}, c{{1, 2, 3}, {1, 2}};
    const tensor t = mfref::step(a, c, 1, false), r = mfref::step(t, b, 0, false);
    const auto ap = mfref::rowptr_of(a), ac = mfref::colidx_of(a, 2);
    for (int threads : {1, 3, -1, -3}) {  // negative: a group at a time
        spk::multifactor_group_from = threads < 0 ? 0 : saved_group;
        threads = std::abs(threads);
        vector_maker m;
        ASSERT_TRUE(spk::bond2_pattern({nrows, 1, 1, 2}, left(ap, ac, ap.back() - 1, 5), mat(b, 7), mat(c, 9),
                                       static_cast<i64>(ap.size()), m, {threads, nullptr}));
        EXPECT_EQ(m.o[1], mfref::rowptr_of(r));
        EXPECT_EQ(m.o[2], mfref::colidx_of(r, 2));
        EXPECT_EQ(m.o[3], mfref::rowptr_of(t));
        EXPECT_EQ(m.o[4], mfref::colidx_of(t, 2));
    }
    spk::multifactor_threads_from = saved, spk::multifactor_group_from = saved_group;
}

// An output the maker cannot make ends the call with an ok status and nothing made after it; a
// row pointer output shorter than nrows+1, and a negative nrows with none, are refused before any.
TEST(Multifactor, OneCallKernelsStopAtTheMakersFailureAndRefuseShortRowPointers)
{
    const std::vector<i64> ap{1, 3}, ac{1, 2, 2, 2}, bp{1, 3, 5}, bc{1, 3, 2, 3};
    const csr b{bp, bc};
    const int order[] = {3, 4, 1, 2};  // T's outputs are made first
    for (int f = 0; f < 4; f++) {
        vector_maker m;
        m.fail_at = order[f];
        EXPECT_TRUE(spk::outer2_pairs({1, 2, 3}, left(ap, ac, 2, 4), mat(b, 6), 2, m));
        EXPECT_TRUE(m.gave_up);
        for (int later = f; later < 4; later++) EXPECT_TRUE(m.o[order[later]].empty());
    }
    vector_maker m;
    const status s = spk::outer2_pairs({1, 2, 3}, left(ap, ac, 2, 4), mat(b, 6), 1, m);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.why.input, 4);
    EXPECT_TRUE(m.o[3].empty());
    EXPECT_FALSE(spk::outer2_pairs({-5, 2, 3}, left(ap, ac, 2, 4), mat(b, 6), 0, m));
    EXPECT_TRUE(spk::outer2_pairs({-5, 2, 3}, left(ap, ac, 2, 4), mat(b, 6), 1, m));
    EXPECT_EQ(m.o[1], std::vector<i64>{1});
}

// The one-call kernels' fill on threads gives what one thread gives, bit for bit (the stop
// flag on threads: stop_test), and the fault one thread meets first.
TEST(Multifactor, OneCallKernelsOnThreadsGiveOneThreadsOutputs)
{
    const i64 saved = spk::multifactor_threads_from, saved_group = spk::multifactor_group_from;
    spk::multifactor_threads_from = 0;  // small inputs take the threaded path
    for (const i64 group_from : {saved_group, i64{0}}) {  // then every count a group at a time
    spk::multifactor_group_from = group_from;
    std::mt19937_64 rng(72);
    for (int trial = 0; trial < 6; trial++) {
        const i64 nrows = 40 + static_cast<i64>(rng() % 40), nj = 6, nk = 7;
        const csr b = mfref::random_matrix(rng, nj, nk, 3, true), c = mfref::random_matrix(rng, nj, nk, 3, false);
        const tensor a2 = mfref::random_left(rng, nrows, {nj, nj}, 4), a3 = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
        const auto p2 = mfref::rowptr_of(a2), c2 = mfref::colidx_of(a2, 2), p3 = mfref::rowptr_of(a3), c3 = mfref::colidx_of(a3, 3);
        auto run = [&](int which, const spk::run_opts& o, vector_maker& m) {
            const i64 rows = nrows + 1;
            if (which == 0) return spk::bond2_pattern({nrows, nj, nk, nk}, left(p2, c2, p2.back() - 1, 5), mat(b, 7), mat(c, 9), rows, m, o);
            if (which == 1) return spk::outer2_pairs({nrows, nj, nk}, left(p2, c2, p2.back() - 1, 4), mat(b, 6), rows, m, o);
            return spk::outer3_triples({nrows, nj, nk}, left(p3, c3, p3.back() - 1, 4), mat(b, 6), rows, m, o);
        };
        for (int which = 0; which < 3; which++) {
            vector_maker one;
            ASSERT_TRUE(run(which, {1, nullptr}, one));
            for (int threads : {2, 3, 8}) {
                SCOPED_TRACE("kernel " + std::to_string(which) + " on " + std::to_string(threads) + " threads");
                vector_maker many;
                ASSERT_TRUE(run(which, {threads, nullptr}, many));
                for (int k = 1; k <= 6; k++) EXPECT_EQ(many.o[k], one.o[k]);
            }
        }
    }
    // a fault: the first one thread meets, whatever the thread count
    for (int trial = 0; trial < 6; trial++) {
        const i64 nrows = 60, nj = 6, nk = 7;
        const csr b = mfref::random_matrix(rng, nj, nk, 3, true);
        csr c = mfref::random_matrix(rng, nj, nk, 3, false);
        for (std::size_t q = 0; q < c.colidx.size(); q += 5 + static_cast<std::size_t>(trial)) c.colidx[q] = nk + 1 + static_cast<i64>(q);
        const tensor a2 = mfref::random_left(rng, nrows, {nj, nj}, 4);
        const auto p2 = mfref::rowptr_of(a2), c2 = mfref::colidx_of(a2, 2);
        vector_maker one;
        const status s1 = spk::bond2_pattern({nrows, nj, nk, nk}, left(p2, c2, p2.back() - 1, 5), mat(b, 7), mat(c, 9), nrows + 1, one);
        ASSERT_FALSE(s1);
        for (int threads : {2, 5, 8}) {
            vector_maker many;
            const status sn = spk::bond2_pattern({nrows, nj, nk, nk}, left(p2, c2, p2.back() - 1, 5), mat(b, 7), mat(c, 9),
                                                 nrows + 1, many, {threads, nullptr});
            EXPECT_EQ(sn.code, s1.code);
            EXPECT_EQ(sn.why.input, s1.why.input);
            EXPECT_EQ(sn.why.at, s1.why.at);
            EXPECT_EQ(sn.why.value, s1.why.value);
        }
    }
    }
    spk::multifactor_threads_from = saved, spk::multifactor_group_from = saved_group;
}

// Each phase in one walk at its bound (rooms cut in place, or packed into outputs made anew)
// gives the outputs of the phases counted and filled on one thread, on every thread count, and
// the same fault.
TEST(Multifactor, OneWalkAtTheBoundGivesTheCountedOutputs)
{
    const i64 saved = spk::multifactor_threads_from;
    spk::multifactor_threads_from = 0;  // small inputs take the threaded path
    std::mt19937_64 rng(73);
    for (int trial = 0; trial < 8; trial++) {
        const i64 nrows = static_cast<i64>(rng() % 70), nj = 1 + static_cast<i64>(rng() % 7), nk = 1 + static_cast<i64>(rng() % 8);
        const csr b = mfref::random_matrix(rng, nj, nk, 3, true);
        csr c = mfref::random_matrix(rng, nj, nk, 3, false);
        const bool fault = trial % 4 == 3;
        if (fault)
            for (std::size_t q = 0; q < c.colidx.size(); q += 4) c.colidx[q] = nk + 1;
        const tensor a2 = mfref::random_left(rng, nrows, {nj, nj}, 4), a3 = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
        const auto p2 = mfref::rowptr_of(a2), c2 = mfref::colidx_of(a2, 2), p3 = mfref::rowptr_of(a3), c3 = mfref::colidx_of(a3, 3);
        const i64 rows = nrows + 1 + trial % 2;  // a longer row pointer output holds the total
        auto run = [&](int which, const spk::run_opts& o, spk::tuples_maker& m) {
            if (which == 0) return spk::bond2_pattern({nrows, nj, nk, nk}, left(p2, c2, p2.back() - 1, 5), mat(b, 7), mat(c, 9), rows, m, o);
            if (which == 1) return spk::outer2_pairs({nrows, nj, nk}, left(p2, c2, p2.back() - 1, 4), mat(b, 6), rows, m, o);
            return spk::outer3_triples({nrows, nj, nk}, left(p3, c3, p3.back() - 1, 4), mat(b, 6), rows, m, o);
        };
        for (int which = 0; which < 3; which++) {
            vector_maker counted;
            const status want = run(which, {1, nullptr}, counted);
            for (bool in_place : {false, true})
                for (int threads : {1, 2, 3, 8}) {
                    SCOPED_TRACE("kernel " + std::to_string(which) + (in_place ? ", cut" : ", packed") + " on " +
                                 std::to_string(threads) + " threads");
                    room_maker walked(in_place);
                    const status got = run(which, {threads, nullptr}, walked);
                    EXPECT_EQ(got.code, want.code);
                    EXPECT_EQ(got.why.input, want.why.input);
                    EXPECT_EQ(got.why.at, want.why.at);
                    EXPECT_EQ(got.why.value, want.why.value);
                    if (!want) continue;
                    for (int k = 1; k <= 6; k++) EXPECT_EQ(walked.o[k], counted.o[k]) << "output " << k;
                }
        }
    }
    spk::multifactor_threads_from = saved;
}
