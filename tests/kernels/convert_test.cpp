// convert_test: host matrices to the layout and back, rows sorted by column tuples, layouts from
// lists of entries, index data of any class, and the faults that keep them inside their arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/convert.h"
#include "tests/support/csc.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using support::in;
using support::out;

namespace {

using support::csc;

struct layout {
    std::vector<i64> rowptr, colidx;
    std::vector<double> vals;
};

// The layout of S states, made without a plan and with the count's: the same both ways.
layout rows_of(const std::vector<spk::csc_in>& m)
{
    const i64 S = static_cast<i64>(m.size());
    layout l[2];
    for (int planned = 0; planned < 2; planned++) {
        spk::union_plan plan;
        spk::union_plan* p = planned ? &plan : nullptr;
        i64 nnz = -1;
        EXPECT_TRUE(spk::union_entries(m.data(), S, &nnz, {}, p));
        l[planned] = {std::vector<i64>(static_cast<std::size_t>(m[0].rows + 1), -7),
                      std::vector<i64>(static_cast<std::size_t>(nnz), -7), std::vector<double>(static_cast<std::size_t>(nnz * S), -7)};
        EXPECT_TRUE(spk::rows_of_states(m.data(), S, out(l[planned].rowptr), out(l[planned].colidx), out(l[planned].vals), {}, p));
    }
    EXPECT_EQ(l[0].rowptr, l[1].rowptr);
    EXPECT_EQ(l[0].colidx, l[1].colidx);
    EXPECT_EQ(l[0].vals, l[1].vals);
    return l[1];
}

// The host's matrices of a layout with one index column: max(S, 1) of them, made without a plan
// and with the count's: the same both ways.
std::vector<csc> columns_of(const layout& l, i64 states, i64 K, spk::status* st = nullptr, int threads = 1)
{
    const spk::tensor_in t{in(l.rowptr, 1), in(l.colidx, 2), static_cast<i64>(l.colidx.size()), in(l.vals, 3), states};
    std::vector<csc> c[2];
    spk::status s[2];
    for (int planned = 0; planned < 2; planned++) {
        spk::reach_plan plan;
        i64 room = 0;
        s[planned] = spk::reached_entries(t, K, &room, {}, planned ? &plan : nullptr);
        c[planned].resize(static_cast<std::size_t>(std::max<i64>(states, 1)));
        std::vector<spk::csc_out> o;
        for (csc& m : c[planned]) {
            m = {static_cast<i64>(l.rowptr.size()) - 1, K, std::vector<i64>(static_cast<std::size_t>(K + 1), -7),
                 std::vector<i64>(static_cast<std::size_t>(room), -7), std::vector<double>(static_cast<std::size_t>(room), -7)};
            o.push_back({m.colptr.data(), m.rowidx.data(), m.x.data(), room, 1});
        }
        if (s[planned]) s[planned] = spk::columns_of_rows(t, K, o.data(), spk::run_opts{threads}, planned ? &plan : nullptr);
        for (csc& m : c[planned])
            m.rowidx.resize(static_cast<std::size_t>(std::max<i64>(m.colptr.back(), 0))), m.x.resize(m.rowidx.size());
    }
    EXPECT_EQ(s[0].code, s[1].code);
    for (std::size_t q = 0; q < c[0].size(); q++) {
        EXPECT_EQ(c[0][q].colptr, c[1][q].colptr);
        EXPECT_EQ(c[0][q].rowidx, c[1][q].rowidx);
        EXPECT_EQ(c[0][q].x, c[1][q].x);
    }
    if (st) *st = s[1];
    return c[1];
}

}  // namespace

TEST(Convert, LayoutOfOneMatrixAndBack)
{
    // [1 0 2; 0 0 3]
    const csc a{2, 3, {0, 1, 1, 3}, {0, 0, 1}, {1, 2, 3}};
    const layout l = rows_of({a.in()});
    EXPECT_EQ(l.rowptr, (std::vector<i64>{1, 3, 4}));
    EXPECT_EQ(l.colidx, (std::vector<i64>{1, 3, 3}));
    EXPECT_EQ(l.vals, (std::vector<double>{1, 2, 3}));
    const std::vector<csc> back = columns_of(l, 1, 3);
    EXPECT_EQ(back[0].colptr, a.colptr);
    EXPECT_EQ(back[0].rowidx, a.rowidx);
    EXPECT_EQ(back[0].x, a.x);
}

TEST(Convert, RandomMatricesRoundTrip)
{
    std::mt19937_64 rng(3);
    std::bernoulli_distribution keep(0.2);
    for (i64 rows : {0, 1, 17}) {
        for (i64 cols : {0, 1, 23}) {
            csc a{rows, cols, {0}, {}, {}};
            for (i64 j = 0; j < cols; j++) {
                for (i64 i = 0; i < rows; i++)
                    if (keep(rng)) a.rowidx.push_back(i), a.x.push_back(static_cast<double>(rng() % 9) + 1);
                a.colptr.push_back(static_cast<i64>(a.rowidx.size()));
            }
            const std::vector<csc> back = columns_of(rows_of({a.in()}), 1, cols);
            EXPECT_EQ(back[0].colptr, a.colptr);
            EXPECT_EQ(back[0].rowidx, a.rowidx);
            EXPECT_EQ(back[0].x, a.x);
        }
    }
}

TEST(Convert, StatesShareTheUnionPatternWithZerosWhereAStateHasNoEntry)
{
    const csc a{2, 2, {0, 1, 1}, {0}, {5}};       // [5 0; 0 0]
    const csc b{2, 2, {0, 0, 2}, {0, 1}, {6, 7}};  // [0 6; 0 7]
    const std::vector<double> full{0, 8, 0, 0};    // [0 0; 8 0]: its nonzero elements are entries
    const spk::csc_in f{2, 2, nullptr, nullptr, full.data(), nullptr, 4, 3};
    const layout l = rows_of({a.in(1), b.in(2), f});
    EXPECT_EQ(l.rowptr, (std::vector<i64>{1, 3, 5}));
    EXPECT_EQ(l.colidx, (std::vector<i64>{1, 2, 1, 2}));
    EXPECT_EQ(l.vals, (std::vector<double>{5, 0, 0, 0, 6, 0, 0, 0, 8, 0, 7, 0}));
    // Back: each state its own matrix again, the union's zeros dropped.
    const std::vector<csc> back = columns_of(l, 3, 2);
    EXPECT_EQ(back[0].dense(), a.dense());
    EXPECT_EQ(back[1].dense(), b.dense());
    EXPECT_EQ(back[2].dense(), full);
    EXPECT_EQ(back[0].rowidx.size(), 1u);
}

TEST(Convert, RowsToColumnsSumDuplicatesInOrderAndDropZeroSums)
{
    // Row 1 holds column 2 three times (1e16, 3, -1e16: rounded in that order), column 1 twice
    // summing to 0; row 2 is empty; row 3 holds column 1.
    const layout l{{1, 6, 6, 7}, {2, 1, 2, 1, 2, 1}, {1e16, 4, 3, -4, -1e16, 9}};
    const std::vector<csc> c = columns_of(l, 1, 2);
    EXPECT_EQ(c[0].colptr, (std::vector<i64>{0, 1, 2}));
    EXPECT_EQ(c[0].rowidx, (std::vector<i64>{2, 0}));
    EXPECT_EQ(c[0].x, (std::vector<double>{9, (1e16 + 3) - 1e16}));
    // The pattern: 1 at every stored entry, however often it is stored.
    const std::vector<csc> p = columns_of({l.rowptr, l.colidx, {}}, 0, 2);
    EXPECT_EQ(p[0].colptr, (std::vector<i64>{0, 2, 3}));
    EXPECT_EQ(p[0].x, (std::vector<double>{1, 1, 1}));
}

// Columns in buckets of several (more than 1024 columns) and one a bucket, against a plain
// reference: each column's rows ascending, repeats summed in storage order, zero sums dropped;
// bit for bit on 1..8 threads.
TEST(Convert, RowsToColumnsMatchAPlainTransposeForEveryWidth)
{
    const i64 saved = spk::to_columns_threads_from;
    spk::to_columns_threads_from = 1;
    std::mt19937_64 rng(11);
    const struct {
        const char* name;
        i64 rows, K;
        int most;   // entries a row at most
        i64 hot;    // 0, or the column half the entries go to
        bool plain = false;  // no repeats and no zeros: nothing summed or dropped
    } cases[] = {
        {"one column", 200, 1, 6, 0},      {"1024 columns", 300, 1024, 9, 0}, {"1025 columns", 300, 1025, 9, 0},
        {"5000 columns", 400, 5000, 12, 0}, {"a wide matrix", 50, 100000, 30, 0},
        {"one hot column among 3000", 300, 3000, 8, 1777}, {"no entries", 40, 2048, 0, 0},
        {"hundreds of entries a bucket", 3000, 300, 20, 0}, {"nothing summed or dropped", 3000, 300, 20, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layout l{{1}, {}, {}};
        for (i64 i = 0; i < c.rows; i++) {
            const int n = c.most > 0 ? static_cast<int>(rng() % static_cast<unsigned>(c.most + 1)) : 0;
            for (int e = 0; e < n; e++) {
                const i64 j = c.hot > 0 && rng() % 2 ? c.hot : static_cast<i64>(rng() % static_cast<std::uint64_t>(c.K)) + 1;
                if (c.plain && std::find(l.colidx.begin() + l.rowptr.back() - 1, l.colidx.end(), j) != l.colidx.end()) continue;
                l.colidx.push_back(j);
                if (!c.plain && rng() % 4 == 0 && e + 1 < n) l.colidx.push_back(j), e++;  // a repeat, side by side
                while (l.vals.size() < 2 * l.colidx.size()) {
                    l.vals.push_back(c.plain ? static_cast<double>(rng() % 3) + 0.5 : static_cast<double>(static_cast<int>(rng() % 5) - 2) * 0.5);
                    l.vals.push_back(static_cast<double>(rng() % 3) + 0.25);
                }
            }
            l.rowptr.push_back(static_cast<i64>(l.colidx.size()) + 1);
        }
        // the reference: for each column, its rows in order, each row's values summed in storage order
        std::vector<csc> want(2);
        for (int s = 0; s < 2; s++) {
            csc& m = want[static_cast<std::size_t>(s)];
            m = {c.rows, c.K, {0}, {}, {}};
            for (i64 j = 1; j <= c.K; j++) {
                for (i64 i = 1; i <= c.rows; i++) {
                    double v = 0;
                    bool any = false;
                    for (i64 e = l.rowptr[static_cast<std::size_t>(i - 1)]; e < l.rowptr[static_cast<std::size_t>(i)]; e++)
                        if (l.colidx[static_cast<std::size_t>(e - 1)] == j)
                            v = any ? v + l.vals[static_cast<std::size_t>((e - 1) * 2 + s)] : l.vals[static_cast<std::size_t>((e - 1) * 2 + s)], any = true;
                    if (any && v != 0) m.rowidx.push_back(i - 1), m.x.push_back(v);
                }
                m.colptr.push_back(static_cast<i64>(m.rowidx.size()));
            }
        }
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            spk::status st;
            const std::vector<csc> got = columns_of(l, 2, c.K, &st, threads);
            ASSERT_TRUE(st);
            for (int s = 0; s < 2; s++) {
                EXPECT_EQ(got[static_cast<std::size_t>(s)].colptr, want[static_cast<std::size_t>(s)].colptr);
                EXPECT_EQ(got[static_cast<std::size_t>(s)].rowidx, want[static_cast<std::size_t>(s)].rowidx);
                EXPECT_EQ(got[static_cast<std::size_t>(s)].x, want[static_cast<std::size_t>(s)].x);
            }
        }
    }
    spk::to_columns_threads_from = saved;
}

TEST(Convert, RowsToColumnsOnThreadsMatchOneThread)
{
    const i64 saved = spk::to_columns_threads_from;
    spk::to_columns_threads_from = 1;
    std::mt19937_64 rng(5);
    // 300 rows of 0..9 entries in 40 columns, repeats and cancelling values, two states.
    layout l{{1}, {}, {}};
    for (int i = 0; i < 300; i++) {
        const int n = static_cast<int>(rng() % 10);
        for (int e = 0; e < n; e++) {
            l.colidx.push_back(static_cast<i64>(rng() % 40) + 1);
            l.vals.push_back(static_cast<double>(static_cast<int>(rng() % 5) - 2));
            l.vals.push_back(static_cast<double>(rng() % 3));
        }
        l.rowptr.push_back(static_cast<i64>(l.colidx.size()) + 1);
    }
    const std::vector<csc> one = columns_of(l, 2, 40);
    for (int threads : {2, 3, 8}) {
        const std::vector<csc> many = columns_of(l, 2, 40, nullptr, threads);
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(many[s].colptr, one[s].colptr);
            EXPECT_EQ(many[s].rowidx, one[s].rowidx);
            EXPECT_EQ(many[s].x, one[s].x);
        }
    }
    spk::to_columns_threads_from = saved;
}

TEST(Convert, RowsToColumnsRefuseWhatLiesOutside)
{
    struct bad {
        layout l;
        i64 states, K;
        spk::fault::kind_t kind;
        int input, other;  // other: the array a row lies outside (0: none)
    };
    const bad cases[] = {
        {{{1, 4}, {1, 1}, {1, 1}}, 1, 1, spk::fault::bad_range, 1, 2},     // row past colidx
        {{{1, 3}, {1, 1}, {1}}, 1, 1, spk::fault::bad_range, 1, 3},         // row past vals
        {{{0, 2}, {1, 1}, {1, 1}}, 1, 1, spk::fault::bad_range, 1, 2},      // starts at 0
        {{{0, 2}, {1, 1}, {}}, 0, 1, spk::fault::bad_range, 1, 2},          // starts at 0, a pattern
        {{{1, 3}, {1, 3}, {1, 1}}, 1, 2, spk::fault::bad_value, 2, 0},      // column 3 of 2
        {{{1, 2}, {0}, {}}, 0, 2, spk::fault::bad_value, 2, 0},             // column 0
    };
    for (const bad& b : cases) {
        spk::status s;
        columns_of(b.l, b.states, b.K, &s);
        ASSERT_EQ(s.code, spk::status::bad_input);
        EXPECT_EQ(s.why.kind, b.kind);
        EXPECT_EQ(s.why.input, b.input);
        EXPECT_EQ(s.why.other, b.other);
    }
}

TEST(Convert, SortRowsOrdersTuplesStablyAndCarriesStates)
{
    // Two index columns, two states; row 1: (2,1) (1,5) (2,1) (1,2); row 2 empty; row 3: (3,3).
    const std::vector<i64> rowptr{1, 5, 5, 6}, colidx{2, 1, 2, 1, 3, 1, 5, 1, 2, 3};
    const std::vector<double> vals{1, 10, 2, 20, 3, 30, 4, 40, 5, 50};
    const spk::tensor_in t{in(rowptr, 1), in(colidx, 2), 5, in(vals, 3), 2};
    std::vector<i64> rp(4), ci(10);
    std::vector<double> v(10);
    ASSERT_TRUE(spk::sort_rows(t, {out(rp), out(ci), 5, out(v), 2}));
    EXPECT_EQ(rp, rowptr);
    EXPECT_EQ(ci, (std::vector<i64>{1, 1, 2, 2, 3, 2, 5, 1, 1, 3}));  // (1,2) (1,5) (2,1) (2,1) (3,3)
    EXPECT_EQ(v, (std::vector<double>{4, 40, 2, 20, 1, 10, 3, 30, 5, 50}));
}

// uint64 index data past 2^63 read as negative int64: with unsigned_cols they sort as the
// caller's unsigned numbers, first column first.
TEST(Convert, SortRowsComparesUint64ColumnsUnsigned)
{
    const i64 big = INT64_MIN + 5;  // 2^63 + 5 as uint64
    const std::vector<i64> rowptr{1, 4, 6}, colidx{big, 1, 7, 2, 2, 1, 1, 1, INT64_MIN, 3};  // 5 x 2
    const spk::tensor_in t{in(rowptr, 1), in(colidx, 2), 5, {}, 0};
    struct order {
        bool unsigned_cols;
        std::vector<i64> colidx;
    };
    const order cases[] = {
        {true, {1, 7, big, 2, 2, 1, 1, 1, 3, INT64_MIN}},   // row 2: (2, 3) before (2, 2^63)
        {false, {big, 1, 7, 2, 2, 1, 1, 1, INT64_MIN, 3}},  // as int64: already in order
    };
    for (const order& c : cases) {
        std::vector<i64> rp(3), ci(10);
        ASSERT_TRUE(spk::sort_rows(t, {out(rp), out(ci), 5, {}, 0}, c.unsigned_cols));
        EXPECT_EQ(ci, c.colidx);
    }
}

TEST(Convert, LayoutOfAListSortsSumsAndDropsZeroSums)
{
    // Entries (row; cols): (2; 1,1) (1; 3,1) (2; 1,1) (1; 2,9) (1; 3,1), two states each.
    const std::vector<i64> rows{2, 1, 2, 1, 1};
    const std::vector<i64> cols{1, 3, 1, 2, 3, 1, 1, 1, 9, 1};  // E x 2, column-major
    const std::vector<double> vals{1, 2, 3, 4, 5, 6, 7, 8, -3, -4};
    const spk::tensor_in c{{}, in(cols, 2), 5, in(vals, 3), 2};
    for (int planned = 0; planned < 2; planned++) {  // without a plan and with the count's
        spk::list_plan plan;
        spk::list_plan* p = planned ? &plan : nullptr;
        i64 nnz = 0;
        ASSERT_TRUE(spk::entries_of_list(in(rows, 1), 3, c, &nnz, {}, p));
        EXPECT_EQ(nnz, 2);  // (1; 3,1) sums to zero in both states; (2; 1,1) twice
        std::vector<i64> rp(4), ci(4);
        std::vector<double> v(4);
        ASSERT_TRUE(spk::layout_of_list(in(rows, 1), 3, c, {out(rp), out(ci), 2, out(v), 2}, {}, p));
        EXPECT_EQ(rp, (std::vector<i64>{1, 2, 3, 3}));
        EXPECT_EQ(ci, (std::vector<i64>{2, 1, 9, 1}));  // (1; 2,9) then (2; 1,1)
        EXPECT_EQ(v, (std::vector<double>{7, 8, 6, 8}));
    }
    // A row outside 1..R is refused.
    i64 nnz = 0;
    const std::vector<i64> bad_rows{2, 1, 4, 1, 1};
    const spk::status s = spk::entries_of_list(in(bad_rows, 1), 3, c, &nnz);
    EXPECT_EQ(s.why.kind, spk::fault::bad_value);
    EXPECT_EQ(s.why.at, 3);
}

// A column index below 1 is refused by both passes, naming cols and the entry, however many
// index columns the list has.
TEST(Convert, ListsWithAColumnBelowOneAreRefused)
{
    struct bad {
        std::vector<i64> rows, cols;  // cols: E x k, column-major
        i64 at, value;
    };
    const bad cases[] = {
        {{1, 2, 1}, {3, 0, 1}, 2, 0},
        {{1, 2, 1}, {3, 1, -5}, 3, -5},
        {{1, 2}, {3, 1, 2, INT64_MIN}, 2, INT64_MIN},  // E = 2, k = 2: entry 2's second column
    };
    for (const bad& b : cases) {
        const i64 E = static_cast<i64>(b.rows.size());
        const spk::tensor_in c{{}, in(b.cols, 2), E, {}, 0};
        std::vector<i64> rp(3, -7), ci(b.cols.size(), -7);
        i64 nnz = 0;
        for (const spk::status& s : {spk::entries_of_list(in(b.rows, 1), 2, c, &nnz),
                                     spk::layout_of_list(in(b.rows, 1), 2, c, {out(rp), out(ci), E, {}, 0})}) {
            ASSERT_EQ(s.code, spk::status::bad_input);
            EXPECT_EQ(s.why.kind, spk::fault::bad_value);
            EXPECT_EQ(s.why.input, 2);
            EXPECT_EQ(s.why.at, b.at);
            EXPECT_EQ(s.why.value, b.value);
        }
    }
}

// A count's plan is taken only by the fill of the inputs it was made of: the fill of other inputs
// given it checks its own, and refuses what it refuses without one.
TEST(Convert, AFillGivenThePlanOfOtherInputsChecksItsOwn)
{
    const csc a{2, 2, {0, 1, 2}, {0, 1}, {5, 6}};
    const csc b{2, 2, {0, 1, 1}, {1}, {7}};
    const csc bad{2, 2, {0, 1, 2}, {0, 2}, {5, 6}};  // row 2 of 0..1
    const std::vector<spk::csc_in> good_states{a.in(1), b.in(1)}, bad_states{a.in(1), bad.in(1)};
    std::vector<i64> rp(3), ci(8);
    std::vector<double> v(16);
    const std::vector<i64> rows{1, 2}, bad_rows{1, 3}, cols{4, 1};
    const spk::tensor_in list{{}, in(cols, 2), 2, {}, 0};
    const std::vector<i64> rowptr{1, 2, 3}, colidx{4, 1};
    const spk::tensor_in t{in(rowptr, 1), in(colidx, 2), 2, {}, 0};
    std::vector<i64> colptr(5), rowidx(2);
    std::vector<double> x(2);
    const spk::csc_out c{colptr.data(), rowidx.data(), x.data(), 2, 1};
    const std::function<spk::status()> fills[] = {
        [&] {
            spk::union_plan plan;
            i64 nnz = 0;
            EXPECT_TRUE(spk::union_entries(good_states.data(), 2, &nnz, {}, &plan));
            return spk::rows_of_states(bad_states.data(), 2, out(rp), out(ci), out(v), {}, &plan);
        },
        [&] {
            spk::list_plan plan;
            i64 nnz = 0;
            EXPECT_TRUE(spk::entries_of_list(in(rows, 1), 2, list, &nnz, {}, &plan));
            return spk::layout_of_list(in(bad_rows, 1), 2, list, {out(rp), out(ci), 2, {}, 0}, {}, &plan);
        },
        [&] {  // the same list, fewer rows
            spk::list_plan plan;
            i64 nnz = 0;
            EXPECT_TRUE(spk::entries_of_list(in(rows, 1), 2, list, &nnz, {}, &plan));
            return spk::layout_of_list(in(rows, 1), 1, list, {out(rp), out(ci), 2, {}, 0}, {}, &plan);
        },
        [&] {  // the same rows, fewer columns
            spk::reach_plan plan;
            i64 entries = 0;
            EXPECT_TRUE(spk::reached_entries(t, 4, &entries, {}, &plan));
            return spk::columns_of_rows(t, 3, &c, {}, &plan);
        },
    };
    for (const auto& fill : fills) {
        const spk::status s = fill();
        EXPECT_EQ(s.code, spk::status::bad_input);
        EXPECT_EQ(s.why.kind, spk::fault::bad_value);
    }
}

TEST(Convert, WholeNumbersOfEveryClass)
{
    const std::vector<double> d{1, 2.5, NAN};
    const std::vector<float> f{3, INFINITY};
    const std::vector<std::uint64_t> u{7, std::uint64_t{1} << 63};
    const std::vector<std::int8_t> s8{-3, 4};
    struct one {
        spk::numbers_in n;
        i64 bad_at;  // 0: all whole
        i64 first;
    };
    const one cases[] = {
        {{d.data(), 1, spk::number_kind::f64, 1}, 0, 1},
        {{d.data(), 2, spk::number_kind::f64, 1}, 2, 1},
        {{d.data() + 2, 1, spk::number_kind::f64, 1}, 1, 0},
        {{f.data(), 2, spk::number_kind::f32, 1}, 2, 3},
        {{u.data(), 2, spk::number_kind::u64, 1}, 2, 7},
        {{s8.data(), 2, spk::number_kind::i8, 1}, 0, -3},
    };
    for (const one& c : cases) {
        std::vector<i64> o(static_cast<std::size_t>(c.n.n), -1);
        const spk::status s = spk::whole_numbers(c.n, o.data());
        if (c.bad_at) {
            ASSERT_EQ(s.why.kind, spk::fault::bad_number);
            EXPECT_EQ(s.why.at, c.bad_at);
        } else {
            ASSERT_TRUE(s);
        }
        if (c.bad_at != 1) {
            EXPECT_EQ(o[0], c.first);
        }
    }
}

// States of no rows store nothing however many columns they have: their layout is empty at once,
// with no walk over the columns (a full 0-by-2^40 state, alone and as two states).
TEST(Convert, StatesOfNoRowsGiveAnEmptyLayoutWhateverTheirColumns)
{
    const i64 cols = i64{1} << 40;
    const double none = 0;
    const spk::csc_in full{0, cols, nullptr, nullptr, &none, nullptr, 0, 1};
    for (const std::vector<spk::csc_in>& m : {std::vector<spk::csc_in>{full}, std::vector<spk::csc_in>{full, full}}) {
        const layout l = rows_of(m);
        EXPECT_EQ(l.rowptr, (std::vector<i64>{1}));
        EXPECT_TRUE(l.colidx.empty());
    }
    // A size past every array is refused as the union's column pointers were.
    const spk::csc_in past{0, INT64_MAX - 1, nullptr, nullptr, &none, nullptr, 0, 1};
    i64 nnz = -1;
    EXPECT_EQ(spk::union_entries(&past, 1, &nnz).code, spk::status::out_of_memory);
}
