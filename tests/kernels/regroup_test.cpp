// regroup_test: modes moved between the row and the index columns, against a plain reference,
// on every thread count, and the plan's faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/regroup.h"

using i64 = spk::index;

namespace {

// Pointers and indices count from 1: row i holds entries rowptr[i-1] to rowptr[i]-1, so rowptr has
// one element more than there are rows and its last is nnz+1. colidx is stored column by column,
// entry e (from 0) of column c at c*nnz+e, while the S values of one entry lie side by side at
// e*S.
struct layout {
    std::vector<i64> rowptr, colidx;  // colidx nnz-by-k
    std::vector<double> vals;         // S-by-nnz
};

// A random layout: R rows, modes of the index columns ext[p..], S states.
layout random_layout(std::mt19937& rng, i64 R, const std::vector<i64>& ext, i64 p, i64 S, i64 per_row)
{
    const i64 k = static_cast<i64>(ext.size()) - p;
    std::vector<std::vector<i64>> rows;
    layout l{{1}, {}, {}};
    std::vector<std::vector<i64>> tuples;
    for (i64 i = 0; i < R; i++) {
        const i64 len = std::uniform_int_distribution<i64>(0, per_row)(rng);
        // Index tuples are drawn independently, so a row may be empty, hold its entries unsorted
        // or repeat a tuple. Entry order within a row therefore carries information that the
        // comparisons can check.
        for (i64 e = 0; e < len; e++) {
            std::vector<i64> t(static_cast<std::size_t>(k));
            for (i64 c = 0; c < k; c++) t[c] = std::uniform_int_distribution<i64>(1, ext[p + c])(rng);
            tuples.push_back(t);
        }
        l.rowptr.push_back(l.rowptr.back() + len);
    }
    const i64 nnz = static_cast<i64>(tuples.size());
    l.colidx.resize(static_cast<std::size_t>(nnz * k));
    // The entry count is known once the rows are drawn, and the stride of colidx is that count, so
    // the tuples are gathered first and laid out by column here.
    for (i64 e = 0; e < nnz; e++)
        for (i64 c = 0; c < k; c++) l.colidx[c * nnz + e] = tuples[e][c];
    // Each value is distinct (0.5, 1.5, 2.5, ...), so an entry or state that lands in the wrong
    // place shows up in an exact comparison, even between entries with equal indices.
    for (i64 x = 0; x < nnz * S; x++) l.vals.push_back(static_cast<double>(x) + 0.5);
    return l;
}

// The plain reference: every entry's full tuple of modes, C's row and columns, stably by C's row.
layout reference(const layout& a, const std::vector<i64>& ext, i64 p, const std::vector<i64>& to_rows, i64 S)
{
    const i64 R = static_cast<i64>(a.rowptr.size()) - 1, nnz = a.rowptr.back() - 1, nm = static_cast<i64>(ext.size());
    const i64 k = nm - p;
    std::vector<i64> cols;
    // The modes not named in to_rows stay as C's index columns in ascending order, whatever order
    // to_rows has.
    for (i64 m = 1; m <= nm; m++)
        if (std::find(to_rows.begin(), to_rows.end(), m) == to_rows.end()) cols.push_back(m);
    // With to_rows empty the product stays 1, so C is a single row holding all entries.
    i64 nrows = 1;
    for (i64 m : to_rows) nrows *= ext[m - 1];
    std::vector<std::pair<i64, i64>> order;  // (C's row, entry of A)
    std::vector<std::vector<i64>> full(static_cast<std::size_t>(nnz));
    for (i64 i = 1; i <= R; i++)
        for (i64 e = a.rowptr[i - 1] - 1; e < a.rowptr[i] - 1; e++) {
            i64 r = i - 1;
            // The row number is taken apart with the first mode running fastest. With extents 12
            // and 3, row 14 starts as r = 13: mode 1 is 13 % 12 + 1 = 2, r becomes 1, and mode 2
            // is 1 % 3 + 1 = 2.
            for (i64 t = 0; t < p; t++) full[e].push_back(r % ext[t] + 1), r /= ext[t];
            for (i64 c = 0; c < k; c++) full[e].push_back(a.colidx[c * nnz + e]);
            i64 row = 0, s = 1;
            // C's row is put together the same way, the first mode listed in to_rows running
            // fastest; s must grow after its use. For to_rows {4, 2} with ext[3] = 6, mode 4 = 3
            // and mode 2 = 2 give row 2 + 1*6 = 8, counted from 0.
            for (i64 m : to_rows) row += (full[e][m - 1] - 1) * s, s *= ext[m - 1];
            order.push_back({row, e});
        }
    // Entries that meet in one row of C must keep A's order, which a plain sort would not
    // guarantee.
    std::stable_sort(order.begin(), order.end(), [](auto x, auto y) { return x.first < y.first; });
    layout c{std::vector<i64>(static_cast<std::size_t>(nrows + 1), 0), std::vector<i64>(cols.size() * nnz), {}};
    c.rowptr[0] = 1;
    // Counts go one place up, so that the running sum from rowptr[0] = 1 turns them into starts
    // counted from 1: counts 2, 0, 1 become 1, 3, 3, 4.
    for (auto [row, e] : order) c.rowptr[row + 1]++;
    for (i64 r = 0; r < nrows; r++) c.rowptr[r + 1] += c.rowptr[r];
    for (i64 d = 0; d < nnz; d++) {
        const i64 e = order[d].second;
        for (std::size_t t = 0; t < cols.size(); t++) c.colidx[t * nnz + d] = full[e][cols[t] - 1];
        for (i64 s = 0; s < S; s++) c.vals.push_back(a.vals[e * S + s]);
    }
    return c;
}

// How a call is made: C on the occupied rows alone, A's rows given as rows of the full row space.
struct how {
    // When set, C has a row for each occupied row instead of one for each combination of the row
    // modes.
    bool occupied = false;
    // Null means that A's rows are the full row space; otherwise element i is the full row number
    // of A's row i+1.
    const std::vector<i64>* rows_a = nullptr;
    std::vector<i64>* labels = nullptr;  // rowsC, when asked for
};

// Makes the calls in the order they depend on each other: the check gives C's row and column
// counts, regroup_occupied replaces the row count if asked, and then the outputs are sized and
// filled. A fault before the last call returns an empty layout, so callers look at *st before they
// use the result.
layout run(const layout& a, i64 k, const std::vector<i64>& ext, i64 p, const std::vector<i64>& to_rows, i64 S,
           int threads, spk::status* st, how h = {})
{
    const i64 nnz = a.rowptr.back() - 1;
    // The last number in each array's braces is the input number a fault reports in why.input,
    // which the fault tests compare: 1 to 3 for A's arrays, 4 for the extents, 5 for to_rows and 7
    // for rows_a.
    spk::tensor_in t{{a.rowptr.data(), static_cast<i64>(a.rowptr.size()), 1}, {a.colidx.data(), nnz * k, 2}, nnz,
                     {a.vals.data(), static_cast<i64>(a.vals.size()), 3}, S};
    // Whether rows_a is given is passed as a flag of its own, because a given list can be empty,
    // as it is for the shape without rows.
    spk::regroup_plan g{{ext.data(), static_cast<i64>(ext.size()), 4}, p, {to_rows.data(), static_cast<i64>(to_rows.size()), 5},
                        h.rows_a != nullptr, {}};
    if (h.rows_a) g.rows_a = {h.rows_a->data(), static_cast<i64>(h.rows_a->size()), 7};
    i64 rows = 0, cols = 0;
    *st = spk::regroup_check(t, k, g, &rows, &cols);
    if (!*st) return {};
    // occ must come from the same tensor and plan that regroup gets below, since it also sets the
    // size of rowptr and labels.
    spk::regroup_rows occ;
    if (h.occupied) {
        *st = spk::regroup_occupied(t, k, g, &occ, {.threads = threads});
        if (!*st) return {};
        rows = occ.rows;
    }
    // The -7 fill is neither a valid pointer or index nor a value random_layout makes, so an
    // element left unwritten fails the comparison.
    layout c{std::vector<i64>(static_cast<std::size_t>(rows + 1), -7), std::vector<i64>(static_cast<std::size_t>(nnz * cols), -7),
             std::vector<double>(static_cast<std::size_t>(nnz * S), -7)};
    std::vector<i64> labels(static_cast<std::size_t>(rows), -7);
    spk::tensor_out o{{c.rowptr.data(), rows + 1, 4}, {c.colidx.data(), nnz * cols, 2}, nnz, {c.vals.data(), nnz * S, 3}, S};
    const spk::index_out l{labels.data(), rows, 4};
    *st = h.occupied ? spk::regroup(t, k, g, occ, o, l, {.threads = threads}) : spk::regroup(t, k, g, o, {.threads = threads}, l);
    if (h.labels) *h.labels = labels;
    return c;
}

// c on the rows that hold an entry alone; labels: the rows they were.
layout occupied_rows(const layout& c, std::vector<i64>* labels)
{
    // Empty rows own no entries, so dropping them leaves colidx and vals as they are and only
    // shortens rowptr: {1, 3, 3, 4} becomes {1, 3, 4} with labels {1, 3}.
    layout o{{1}, c.colidx, c.vals};
    labels->clear();
    for (std::size_t r = 0; r + 1 < c.rowptr.size(); r++)
        if (c.rowptr[r + 1] > c.rowptr[r]) {
            labels->push_back(static_cast<i64>(r) + 1);
            o.rowptr.push_back(c.rowptr[r + 1]);
        }
    return o;
}

struct shape {
    const char* what;
    std::vector<i64> ext;
    i64 p;
    std::vector<i64> to_rows;
    i64 S, per_row;
};

// The edge cases lie in the numbers: S = 0 has no values at all, an empty to_rows makes one row,
// naming all modes leaves C without index columns, and a first extent of 0 gives A no rows.
const shape shapes[] = {
    {"column into the row", {40, 7, 9}, 1, {1, 2}, 2, 6},
    {"column into the row, slow", {40, 7, 9}, 1, {2, 1}, 1, 6},
    {"row mode out", {40, 7, 9}, 2, {1}, 3, 4},
    {"row mode out, first", {40, 7, 9}, 2, {2}, 0, 4},
    {"everything in the row", {30, 5, 4}, 1, {3, 1, 2}, 1, 5},
    {"one row", {30, 5, 4}, 1, {}, 1, 5},
    {"swap", {12, 3, 5, 6}, 2, {4, 2}, 2, 8},
    {"empty rows", {50, 3, 3}, 1, {1, 2}, 1, 1},
    {"no rows", {0, 3, 3}, 1, {1, 3}, 1, 1},
    {"large, threaded", {3000, 30, 40}, 1, {1, 2}, 2, 200},
};

// A random layout of the shape's rows (the product of its row modes).
layout random_of(std::mt19937& rng, const shape& s)
{
    i64 R = 1;
    for (i64 t = 0; t < s.p; t++) R *= s.ext[t];
    return random_layout(rng, R, s.ext, s.p, s.S, s.per_row);
}

// Values are compared exactly, since regrouping moves them and does no arithmetic on them.
void expect_layout(const layout& got, const layout& want, int threads)
{
    EXPECT_EQ(got.rowptr, want.rowptr) << threads;
    EXPECT_EQ(got.colidx, want.colidx) << threads;
    EXPECT_EQ(got.vals, want.vals) << threads;
}

}  // namespace

TEST(Regroup, MatchesThePlainReferenceOnEveryThreadCount)
{
    std::mt19937 rng(27);
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const i64 k = static_cast<i64>(s.ext.size()) - s.p;
        const layout a = random_of(rng, s);
        // The reference is computed once per shape, so all thread counts are held to the same
        // entry order and not just to the same set of entries.
        const layout want = reference(a, s.ext, s.p, s.to_rows, s.S);
        for (int threads : {1, 2, 3, 8}) {
            spk::status st;
            const layout got = run(a, k, s.ext, s.p, s.to_rows, s.S, threads, &st);
            ASSERT_TRUE(st) << threads;
            expect_layout(got, want, threads);
        }
    }
}

TEST(Regroup, OccupiedRowsAreTheFullRowsThatHoldEntries)
{
    std::mt19937 rng(31);
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const i64 k = static_cast<i64>(s.ext.size()) - s.p;
        const layout a = random_of(rng, s);
        std::vector<i64> want_labels;
        const layout want = occupied_rows(reference(a, s.ext, s.p, s.to_rows, s.S), &want_labels);
        // A given on its occupied rows, as labels of its full rows: the same C
        std::vector<i64> rows_a;
        // Both forms of A hold the same entries in the same order, and rows_a restores the full
        // row numbers, so one expected C serves for both.
        const layout a_occ = occupied_rows(a, &rows_a);
        for (int threads : {1, 2, 3, 8})
            for (const layout* in : {&a, &a_occ}) {
                spk::status st;
                std::vector<i64> labels;
                const layout got = run(*in, k, s.ext, s.p, s.to_rows, s.S, threads, &st,
                                       {true, in == &a ? nullptr : &rows_a, &labels});
                ASSERT_TRUE(st) << threads;
                expect_layout(got, want, threads);
                EXPECT_EQ(labels, want_labels) << threads;
            }
    }
}

TEST(Regroup, RowsOfAGivenMakeTheFullCOfTheFullA)
{
    std::mt19937 rng(8);
    const std::vector<i64> ext = {6, 5, 7, 4};
    // The 30 rows are the full row space of modes 1 and 2, 6 * 5, before the empty ones are
    // dropped.
    const layout a = random_layout(rng, 30, ext, 2, 2, 3);
    const layout want = reference(a, ext, 2, {3, 1}, 2);
    std::vector<i64> rows_a, labels;
    const layout a_occ = occupied_rows(a, &rows_a);
    spk::status st;
    const layout got = run(a_occ, 2, ext, 2, {3, 1}, 2, 3, &st, {false, &rows_a, &labels});
    ASSERT_TRUE(st);
    EXPECT_EQ(got.rowptr, want.rowptr);
    EXPECT_EQ(got.colidx, want.colidx);
    EXPECT_EQ(got.vals, want.vals);
    // C's rows are modes 3 and 1, so there are 7 * 6 = 42. Without the occupied option the labels
    // simply number them all, including the empty ones.
    ASSERT_EQ(labels.size(), 42u);  // every row of C, 1..42
    for (std::size_t r = 0; r < labels.size(); r++) EXPECT_EQ(labels[r], static_cast<i64>(r) + 1);
}

TEST(Regroup, AndBackIsTheTensorItWas)
{
    std::mt19937 rng(5);
    const std::vector<i64> ext = {25, 6, 7};
    const layout a = random_layout(rng, 25, ext, 1, 2, 6);
    spk::status st;
    // Mode 2 joins the row, giving 25 * 6 = 150 rows and one index column; the second call takes
    // it out again, with two row modes and a different thread count.
    const layout b = run(a, 2, ext, 1, {1, 2}, 2, 1, &st);
    ASSERT_TRUE(st);
    const layout c = run(b, 1, ext, 2, {1}, 2, 4, &st);
    ASSERT_TRUE(st);
    // A's rows come back in the order of their column j, each j's entries in A's order
    const layout want = reference(b, ext, 2, {1}, 2);
    // Each row gets back as many entries as it had, so the pointers must equal A's own. The
    // entries inside a row may be reordered by the round trip, hence the reference made from b for
    // the rest.
    EXPECT_EQ(c.rowptr, a.rowptr);
    EXPECT_EQ(c.colidx, want.colidx);
    EXPECT_EQ(c.vals, want.vals);
}

TEST(Regroup, FaultsOfThePlan)
{
    // Two rows and three entries with index pairs (2, 1), (1, 3) and (2, 2); the cases below break
    // the plan around this fixed tensor.
    const layout a{{1, 3, 4}, {2, 1, 2, 1, 3, 2}, {10, 20, 30}};
    struct plan_case {
        const char* what;
        std::vector<i64> ext, to_rows;
        spk::status::code_t code;
        int input;
    };
    // Extents {2, 2, 2} fail on the 3 in the second index column, and {3, 2, 3} on A having 2 rows
    // and not 3. The last case asks for 2^40 * 2^40 = 2^80 rows, past a 64-bit count, so it is
    // reported as out of memory and not as a bad input.
    const plan_case cases[] = {
        {"too few extents", {2, 2}, {1}, spk::status::bad_input, 4},
        {"rows other than the row's extents", {3, 2, 3}, {1}, spk::status::bad_input, 1},
        {"mode twice", {2, 2, 3}, {1, 1}, spk::status::bad_input, 5},
        {"mode past the modes", {2, 2, 3}, {4}, spk::status::bad_input, 5},
        {"index past its extent", {2, 2, 2}, {1}, spk::status::bad_input, 2},
        {"rows past any array", {2, i64{1} << 40, i64{1} << 40}, {2, 3}, spk::status::out_of_memory, 0},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tensor has two index columns, so the extents before the last two belong to the row;
        // with just two extents p is 0.
        const i64 p = static_cast<i64>(c.ext.size()) - 2;
        spk::status st;
        (void)run(a, 2, c.ext, p, c.to_rows, 1, 1, &st);
        ASSERT_EQ(st.code, c.code);
        if (c.code == spk::status::bad_input) {
            EXPECT_EQ(st.why.input, c.input);
        }
    }
}

TEST(Regroup, FaultsOfTheRowsOfA)
{
    const layout a{{1, 3, 4}, {2, 1, 2, 1, 3, 2}, {10, 20, 30}};
    // The full row space has 3 rows and A only 2, which fits only because rows_a is given.
    const std::vector<i64> ext = {3, 2, 3};
    // A needs two labels in 1..3: the first two lists have one and three, the others hold 4 and 0.
    const std::vector<std::vector<i64>> bad = {{1}, {1, 2, 3}, {1, 4}, {0, 2}};  // counts, then values
    for (const std::vector<i64>& rows_a : bad) {
        // The fault must be the same whether or not the occupied rows are asked for, as run takes
        // different calls for the two.
        for (bool occupied : {false, true}) {
            spk::status st;
            (void)run(a, 2, ext, 1, {1, 2}, 1, 1, &st, {occupied, &rows_a, nullptr});
            ASSERT_EQ(st.code, spk::status::bad_input);
            EXPECT_EQ(st.why.input, 7);
        }
    }
}
