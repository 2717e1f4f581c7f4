// threads_test: the row-block engine (core/blocks.h), and the pattern passes on 1..16 threads.
//
// Every thread count gives the one-thread output and status, bit for bit, on even, skewed and
// faulty inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "core/pattern.h"
#include "core/blocks.h"
#include "core/gather.h"
#include "core/labels.h"
#include "core/scale.h"
#include "core/values.h"
#include "tests/support/grid_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;
using ref::csr;
using ref::gcsr;

namespace {

using support::in;
using support::out;

// The same doubles, bit for bit (an empty one has no data to compare).
bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Every call here takes the threaded path however small its work.
struct no_threshold {
    i64 saved = spk::pattern_threads_from;
    no_threshold() { spk::pattern_threads_from = 0; }
    ~no_threshold() { spk::pattern_threads_from = saved; }
};

spk::tensor_in va(const csr& a) { return {in(a.rowptr, 3), in(a.colidx, 4), static_cast<i64>(a.colidx.size()), {}, 0}; }
spk::tensor_in vb(const csr& b) { return {in(b.rowptr, 5), in(b.colidx, 6), static_cast<i64>(b.colidx.size()), {}, 0}; }
spk::grid_in vg(const gcsr& b) { return {in(b.blkptr, 5), b.rows, b.nblk, in(b.colidx, 6)}; }

// What a pass left: its status and its whole output, which starts poisoned.
struct result {
    status s;
    std::vector<i64> v;
};

using pass = std::function<status(spk::index_out, const spk::run_opts&)>;

result run(const pass& f, i64 len, int threads, int sized_by)
{
    result r{{}, std::vector<i64>(static_cast<std::size_t>(len), -7)};
    r.s = f(out(r.v, sized_by), spk::run_opts{threads});
    return r;
}

void expect_same(const result& r, const result& one)
{
    ASSERT_EQ(r.s.code, one.s.code);
    EXPECT_EQ(r.s.why.kind, one.s.why.kind);
    EXPECT_EQ(r.s.why.input, one.s.why.input);
    EXPECT_EQ(r.s.why.at, one.s.why.at);
    EXPECT_EQ(r.s.why.value, one.s.why.value);
    if (one.s) {
        EXPECT_EQ(r.v, one.v);  // a failed call returns no output
    }
}

// Both plain passes and both grid passes (B cut into 3 blocks a row), on 2..16 threads against
// one; nnz is the room of the column passes (-1: the product's own size).
void compare_all(i64 n, i64 m, const csr& a, const csr& b, i64 nnz = -1)
{
    const no_threshold guard;
    std::mt19937_64 rng(7);
    const gcsr g = ref::split_rows(rng, b, 3);
    // the references trust their input: only valid products are sized by them
    const i64 room = nnz < 0 ? static_cast<i64>(ref::product(a, b).colidx.size()) : nnz;
    const i64 grid_room = nnz < 0 ? static_cast<i64>(ref::grid_product(a, g).colidx.size()) : nnz;
    struct {
        const char* name;
        pass f;
        i64 len;
        int sized_by;
    } passes[] = {
        {"rowptr", [&](spk::index_out o, const spk::run_opts& r) { return spk::bond1_rowptr(n, m, va(a), vb(b), o, r); },
         n + 2, 3},
        {"colidx", [&](spk::index_out o, const spk::run_opts& r) { return spk::bond1_colidx(n, m, va(a), vb(b), o, r); },
         room, 7},
        {"rowptr_grid",
         [&](spk::index_out o, const spk::run_opts& r) { return spk::bond1_rowptr_grid(n, m, va(a), vg(g), o, r); },
         (n + 1) * 4, 3},
        {"colidx_grid",
         [&](spk::index_out o, const spk::run_opts& r) { return spk::bond1_colidx_grid(n, m, va(a), vg(g), o, r); },
         grid_room, 7},
    };
    for (const auto& p : passes) {
        SCOPED_TRACE(p.name);
        const result one = run(p.f, p.len, 1, p.sized_by);
        for (int t = 2; t <= 16; t++) {
            SCOPED_TRACE("threads " + std::to_string(t));
            expect_same(run(p.f, p.len, t, p.sized_by), one);
        }
    }
}

// rows rows of A, row i with len(i) entries drawn from 1..cols.
csr rows_of(std::mt19937_64& rng, i64 rows, i64 cols, const std::function<i64(i64)>& len)
{
    csr t{{1}, {}};
    std::uniform_int_distribution<i64> col(1, cols);
    for (i64 i = 1; i <= rows; i++) {
        for (i64 e = 0; e < len(i); e++) t.colidx.push_back(col(rng));
        t.rowptr.push_back(static_cast<i64>(t.colidx.size()) + 1);
    }
    return t;
}

}  // namespace

TEST(Threads, SplitRowsBalancesTheCost)
{
    struct {
        const char* name;
        std::vector<std::uint64_t> cost;  // per row
        int nb;
        std::vector<i64> bounds;
    } cases[] = {
        {"even rows", {1, 1, 1, 1}, 2, {1, 3, 5}},
        {"one heavy row", {1, 100, 1, 1}, 3, {1, 3, 3, 5}},
        {"all work last", {0, 0, 0, 9}, 3, {1, 5, 5, 5}},
        {"no work", {0, 0, 0}, 2, {1, 1, 4}},
        {"more blocks than rows", {2, 2}, 4, {1, 2, 2, 3, 3}},
        {"one block", {5, 5}, 1, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> cum{0};
        for (auto x : c.cost) cum.push_back(cum.back() + x);
        std::vector<i64> bounds(static_cast<std::size_t>(c.nb + 1));
        spk::split_rows(cum.data(), static_cast<i64>(c.cost.size()), c.nb, bounds.data());
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST(Threads, RunBlocksRunsEveryBlockOnce)
{
    for (int nb : {1, 2, 7, spk::max_workers}) {
        std::atomic<int> ran[spk::max_workers] = {};
        spk::run_blocks(nb, [&](int k) { ran[k]++; });
        for (int k = 0; k < spk::max_workers; k++) EXPECT_EQ(ran[k].load(), k < nb ? 1 : 0) << nb << " " << k;
    }
}

TEST(Threads, WorkersAreAskedForAndBounded)
{
    EXPECT_EQ(spk::workers({1}, 100), 1);
    EXPECT_EQ(spk::workers({0}, 100), 1);
    EXPECT_EQ(spk::workers({8}, 100), 8);
    EXPECT_EQ(spk::workers({8}, 3), 3);
    EXPECT_EQ(spk::workers({8}, 0), 1);
    EXPECT_EQ(spk::workers({256}, 1000), spk::max_workers);
}

TEST(Threads, SplitByCostSplitsOnlyWhenAskedAndWorthIt)
{
    struct {
        const char* name;
        int threads;
        i64 n, from;
        int nb;
    } cases[] = {
        {"one thread asked for", 1, 8, 0, 1},
        {"work below the threshold", 4, 8, 9, 1},
        {"work at the threshold", 4, 8, 8, 4},
        {"more threads than rows", 16, 3, 0, 3},
        {"no rows", 4, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int counting = 0;  // the workers the cost callback was offered
        spk::run_report report;
        spk::run_opts opts{c.threads};
        opts.report = &report;
        const spk::row_split s = spk::split_by_cost(c.n, opts, c.from, [&](std::uint64_t* cum, int nw) {
            counting = nw;
            for (i64 i = 1; i <= c.n; i++) cum[i] = cum[i - 1] + 1;  // a row costs 1
        });
        ASSERT_EQ(s.nb, c.nb);
        EXPECT_EQ(s.bounds[0], 1);
        EXPECT_EQ(s.bounds[s.nb], c.n + 1);
        for (int k = 0; k < s.nb; k++) EXPECT_LE(s.bounds[k], s.bounds[k + 1]);
        if (c.nb > 1) {
            EXPECT_EQ(counting, c.nb);
        }
        EXPECT_EQ(report.threads, c.nb > 1 ? c.nb : 0);  // a split is what the call reports as used
    }
}

namespace {

// A worker's scratch that counts the live ones and fails the fail_at-th allocation asked for.
struct counted_scratch {
    static inline int live = 0, asked = 0, fail_at = 0;
    bool held = false;
    bool alloc()
    {
        if (++asked == fail_at) return false;
        held = true;
        live++;
        return true;
    }
    void release()
    {
        live -= held;
        held = false;
    }
    ~counted_scratch() { release(); }
};

}  // namespace

// Whichever worker's allocation fails, every worker's scratch is given back before the one block
// that takes over allocates its own; only a single block's failing allocation fails the call.
TEST(Threads, RowBlocksGiveBackEveryWorkersScratchWhenOneFails)
{
    spk::row_split four;
    four.nb = 4;
    const std::vector<std::uint64_t> cum{0, 1, 2, 3, 4, 5, 6, 7, 8};
    spk::split_rows(cum.data(), 8, 4, four.bounds);
    struct {
        const char* name;
        spk::row_split split;
        int fail_at;
        bool ok;
        std::vector<int> asked_for;  // the blocks whose scratch was asked for, in order
    } cases[] = {
        {"none fails", four, 0, true, {0, 1, 2, 3}},
        {"block 0's fails", four, 1, true, {0, 0}},
        {"block 2's fails", four, 3, true, {0, 1, 2, 0}},
        {"the last block's fails", four, 4, true, {0, 1, 2, 3, 0}},
        {"a single block's fails", spk::one_block(8), 1, false, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted_scratch::live = counted_scratch::asked = 0;
        counted_scratch::fail_at = c.fail_at;
        {
            spk::row_blocks<counted_scratch> blocks(c.split);
            std::vector<int> live_when_asked, asked_for;
            const bool ok = blocks.alloc([&](const spk::row_block& blk, counted_scratch& sc) {
                live_when_asked.push_back(counted_scratch::live);
                asked_for.push_back(blk.k);
                return sc.alloc();
            });
            ASSERT_EQ(ok, c.ok);
            EXPECT_EQ(asked_for, c.asked_for);
            const bool fell_back = c.ok && c.fail_at > 0;
            EXPECT_EQ(blocks.count(), fell_back || !c.ok ? 1 : 4);
            EXPECT_EQ(blocks.block(0).first, 1);
            EXPECT_EQ(blocks.block(blocks.count() - 1).last, 9) << "the blocks cover rows 1..8";
            EXPECT_EQ(counted_scratch::live, c.ok ? blocks.count() : 0);
            if (fell_back) {
                EXPECT_EQ(live_when_asked.back(), 0) << "nothing held when the one block asks";
            }
        }
        EXPECT_EQ(counted_scratch::live, 0);
    }
    counted_scratch::fail_at = 0;
}

// run gives the status of the first block that failed, whatever the others did, and each
// block's own through ended.
TEST(Threads, RowBlocksRunReportsTheFirstFailingBlock)
{
    spk::row_split s;
    s.nb = 5;
    for (int k = 0; k <= 5; k++) s.bounds[k] = 1 + 2 * k;
    struct none {
        void release() {}
    };
    for (const std::vector<int>& failing : {std::vector<int>{}, {3}, {1, 3}, {4, 0}}) {
        spk::row_blocks<none> blocks(s);
        ASSERT_TRUE(blocks.alloc([](const spk::row_block&, none&) { return true; }));
        std::atomic<int> ran{0};
        const status st = blocks.run([&](const spk::row_block& blk, none&) {
            ran++;
            for (int k : failing)
                if (blk.k == k) return spk::bad_value(3, blk.first, k, 0, 0, "a block");
            return status{};
        });
        EXPECT_EQ(ran.load(), 5) << "every block runs";
        const int first = failing.empty() ? -1 : *std::min_element(failing.begin(), failing.end());
        EXPECT_EQ(static_cast<bool>(st), first < 0);
        if (first >= 0) {
            EXPECT_EQ(st.why.value, first);
        }
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(static_cast<bool>(blocks.ended(k)), std::find(failing.begin(), failing.end(), k) == failing.end());
    }
}

// The calling thread's block asks the host once its budget is spent; the others only read the
// flag that answer sets.
TEST(Threads, StopCheckPollsOnTheCallingThreadAlone)
{
    static int polls = 0;
    spk::stop_flag flag;
    flag.poll = [] { return ++polls >= 2; };
    const spk::run_opts opts{4, &flag};
    spk::stop_check caller(opts, true), other(opts, false), nobody;
    EXPECT_FALSE(caller.spend(spk::poll_every));  // the budget, not yet overspent
    EXPECT_EQ(polls, 0);
    EXPECT_FALSE(caller.spend(1));  // overspent: asks, and the host says go on
    EXPECT_EQ(polls, 1);
    EXPECT_FALSE(other.spend(spk::poll_every + 1)) << "not asked yet";
    EXPECT_TRUE(caller.spend(spk::poll_every + 1));  // asks again: stop
    EXPECT_EQ(polls, 2);
    EXPECT_TRUE(other.spend(spk::poll_every + 1)) << "reads the flag the caller set";
    EXPECT_EQ(polls, 2) << "only the calling thread asks the host";
    EXPECT_FALSE(nobody.spend(spk::poll_every + 1));
}

TEST(Threads, ProductsMatchOneThread)
{
    std::mt19937_64 rng(31);
    const csr b = ref::random_csr(rng, 50, 60, 4);
    const csr heavy_b = rows_of(rng, 50, 60, [](i64 j) { return j == 17 ? 400 : 2; });
    struct {
        const char* name;
        i64 n;
        csr a, b;
    } cases[] = {
        {"random", 200, ref::random_csr(rng, 200, 50, 3), b},
        {"one huge row among small ones", 100, rows_of(rng, 100, 50, [](i64 i) { return i == 40 ? 300 : 1; }), b},
        {"a row of B far longer than the rest", 100, ref::random_csr(rng, 100, 50, 3), heavy_b},
        {"all work in the last rows", 120, rows_of(rng, 120, 50, [](i64 i) { return i > 115 ? 30 : 0; }), b},
        {"empty rows between", 90, rows_of(rng, 90, 50, [](i64 i) { return i % 3 ? 0 : 4; }), b},
        {"fewer rows than threads", 5, ref::random_csr(rng, 5, 50, 3), b},
        {"one row", 1, ref::random_csr(rng, 1, 50, 6), b},
        {"no rows", 0, csr{{1}, {}}, b},
        {"every row empty", 30, rows_of(rng, 30, 50, [](i64) { return 0; }), b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        compare_all(c.n, 60, c.a, c.b);
        compare_all(c.n, 60, c.a, c.b, static_cast<i64>(ref::product(c.a, c.b).colidx.size()) + 5);  // room to spare
    }
}

// Faults planted in early, middle and late rows, alone and together, and products one entry
// too large for their room: every thread count reports what one thread reports.
TEST(Threads, FaultsMatchOneThread)
{
    std::mt19937_64 rng(5);
    const csr a0 = ref::random_csr(rng, 160, 40, 3), b0 = ref::random_csr(rng, 40, 30, 3);
    const i64 nnz = static_cast<i64>(ref::product(a0, b0).colidx.size());
    auto entry_of_row = [&](i64 i) { return a0.rowptr[static_cast<std::size_t>(i - 1)]; };  // 1-based
    struct change {
        const char* name;
        std::function<void(csr&, csr&)> apply;
        i64 room;  // of the column passes
    } changes[] = {
        {"none, room one short", [](csr&, csr&) {}, nnz - 1},
        {"none, room far short", [](csr&, csr&) {}, nnz / 3},
        {"none, no room", [](csr&, csr&) {}, 0},
        {"bad row of B early", [&](csr& a, csr&) { a.colidx[static_cast<std::size_t>(entry_of_row(5) - 1)] = 41; }, nnz},
        {"bad row of B late", [&](csr& a, csr&) { a.colidx[static_cast<std::size_t>(entry_of_row(150) - 1)] = 0; }, nnz},
        {"bad rows of B in middle and late",
         [&](csr& a, csr&) {
             a.colidx[static_cast<std::size_t>(entry_of_row(80) - 1)] = -3;
             a.colidx[static_cast<std::size_t>(entry_of_row(150) - 1)] = 99;
         },
         nnz},
        {"row range of A past its colidx, late", [&](csr& a, csr&) { a.rowptr[140] = 100000; }, nnz},
        {"column past m in a B row", [](csr&, csr& b) { b.colidx[b.colidx.size() / 2] = 31; }, nnz},
        {"late fault after the room runs out",
         [&](csr& a, csr&) { a.colidx[static_cast<std::size_t>(entry_of_row(150) - 1)] = 41; }, nnz / 2},
        {"late fault with room for all before it",
         [&](csr& a, csr&) { a.colidx[static_cast<std::size_t>(entry_of_row(150) - 1)] = 41; }, nnz},
        {"early fault, little room", [&](csr& a, csr&) { a.colidx[static_cast<std::size_t>(entry_of_row(3) - 1)] = 41; },
         5},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        csr a = a0, b = b0;
        c.apply(a, b);
        compare_all(160, 30, a, b, c.room);
    }
}

// Room exactly as large as the entries before a fault, and one less, in every block position.
TEST(Threads, TooManyAgainstALaterFault)
{
    std::mt19937_64 rng(9);
    const csr a0 = ref::random_csr(rng, 64, 20, 2), b = ref::random_csr(rng, 20, 25, 3);
    for (i64 bad_row : {2, 20, 33, 47, 63}) {
        csr a = a0;
        const i64 p = a.rowptr[static_cast<std::size_t>(bad_row - 1)];
        if (p >= a.rowptr[static_cast<std::size_t>(bad_row)]) continue;  // empty row
        a.colidx[static_cast<std::size_t>(p - 1)] = 21;
        // the entries the rows before the fault have
        csr head{std::vector<i64>(a.rowptr.begin(), a.rowptr.begin() + bad_row), a.colidx};
        const i64 before = static_cast<i64>(ref::product(head, b).colidx.size());
        for (i64 room : {before - 1, before, before + 1}) {
            SCOPED_TRACE("bad row " + std::to_string(bad_row) + ", room " + std::to_string(room));
            if (room >= 0) compare_all(64, 25, a, b, room);
        }
    }
}

// Both scalings on 1..16 threads, every element its own range or not: bit for bit the one-thread
// C, and the one-thread fault of a short vector or output.
TEST(Threads, ScalingsMatchOneThread)
{
    const i64 saved = spk::scale_threads_from;
    spk::scale_threads_from = 1;
    std::mt19937_64 rng(41);
    const struct {
        const char* name;
        i64 m, n, v_len, c_len;  // v and C shorter than they must be in the faulty cases
    } cases[] = {
        {"tall", 997, 3, -1, -1}, {"wide", 3, 701, -1, -1}, {"one column", 5000, 1, -1, -1},
        {"one row", 1, 4000, -1, -1}, {"fewer elements than threads", 2, 3, -1, -1}, {"empty", 0, 40, -1, -1},
        {"square", 120, 120, -1, -1}, {"short vector", 50, 60, 10, -1}, {"short output", 50, 60, -1, 2999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a(static_cast<std::size_t>(c.m * c.n));
        for (double& x : a) x = static_cast<double>(rng() % 1000) / 7.0 - 50;
        for (int rows = 0; rows < 2; rows++) {
            const i64 len = rows ? c.m : c.n;
            std::vector<double> v(static_cast<std::size_t>(c.v_len >= 0 ? c.v_len : len));
            for (double& x : v) x = static_cast<double>(rng() % 100) / 3.0 - 10;
            const auto run = [&](int threads, std::vector<double>& out) {
                out.assign(static_cast<std::size_t>(c.c_len >= 0 ? c.c_len : c.m * c.n), -7);
                const spk::dense_in ad{in(a, 1), c.m, c.n};
                const spk::value_in vv = in(v, 2);
                const spk::value_out co{out.data(), static_cast<i64>(out.size()), 3};
                return rows ? spk::scale_rows(ad, vv, co, {threads}) : spk::scale_columns(ad, vv, co, {threads});
            };
            std::vector<double> one, many;
            const status s1 = run(1, one);
            for (int t : {2, 3, 4, 7, 16}) {
                SCOPED_TRACE((rows ? "rows, threads " : "columns, threads ") + std::to_string(t));
                const status st = run(t, many);
                EXPECT_EQ(st.code, s1.code);
                EXPECT_EQ(st.why.kind, s1.why.kind);
                EXPECT_EQ(st.why.input, s1.why.input);
                EXPECT_TRUE(same_bits(many, one));
            }
        }
    }
    spk::scale_threads_from = saved;
}

// Span labels on 1..16 threads: grids in order, with empty rows and blocks, spans that overlap
// within a row, across rows and across the threads' blocks, and spans outside the labels early
// and late: the one-thread labels and fault, bit for bit.
TEST(Threads, SpanLabelsMatchOneThread)
{
    const i64 saved = spk::labels_threads_from;
    spk::labels_threads_from = 1;
    std::mt19937_64 rng(43);
    constexpr i64 rows = 150, nblk = 4;
    // blkptr (rows x (nblk+1), column-major) of rows laid out one after another, 0..5 a block
    const auto in_order = [&] {
        std::vector<i64> p(static_cast<std::size_t>(rows * (nblk + 1)));
        i64 at = 1;
        for (i64 i = 0; i < rows; i++)
            for (i64 c = 0; c <= nblk; c++) {
                if (c > 0) at += static_cast<i64>(rng() % 6) * (i % 7 != 3);
                p[static_cast<std::size_t>(c * rows + i)] = at;
            }
        return p;
    };
    const auto at = [](std::vector<i64>& p, i64 i, i64 c) -> i64& { return p[static_cast<std::size_t>(c * rows + i)]; };
    const struct {
        const char* name;
        std::function<void(std::vector<i64>&)> change;
        i64 shorter;  // labels this many fewer than the grid spans
    } cases[] = {
        {"in order", [](std::vector<i64>&) {}, 0},
        {"labels past the last span", [](std::vector<i64>&) {}, -9},
        {"a span of a late row reaches back into an early one", [&](std::vector<i64>& p) { at(p, 140, 1) = 3; }, 0},
        {"two rows span the same entries", [&](std::vector<i64>& p) {
             for (i64 c = 0; c <= nblk; c++) at(p, 90, c) = at(p, 20, c);
         }, 0},
        {"blocks overlap within a row", [&](std::vector<i64>& p) { at(p, 60, 2) = at(p, 60, 1) > 1 ? at(p, 60, 1) - 1 : 1; }, 0},
        {"the last span past the labels", [](std::vector<i64>&) {}, 3},
        {"a span before the first label, late", [&](std::vector<i64>& p) { at(p, 120, 1) = 0; }, 0},
        {"spans outside early and late", [&](std::vector<i64>& p) { at(p, 10, 2) = -5, at(p, 130, 3) = 100000; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> p = in_order();
        const i64 len = at(p, rows - 1, nblk) - 1 - c.shorter;
        c.change(p);
        const auto run = [&](int threads, std::vector<i64>& labels) {
            labels.assign(static_cast<std::size_t>(len), 0);
            return spk::label_spans({in(p, 1), rows, nblk, {}}, {labels.data(), len, 2}, {threads});
        };
        std::vector<i64> one, many;
        const status s1 = run(1, one);
        for (int t : {2, 3, 5, 8, 16}) {
            SCOPED_TRACE("threads " + std::to_string(t));
            const status st = run(t, many);
            EXPECT_EQ(st.code, s1.code);
            EXPECT_EQ(st.why.kind, s1.why.kind);
            EXPECT_EQ(st.why.at, s1.why.at);
            EXPECT_EQ(st.why.lo, s1.why.lo);
            if (s1) {
                EXPECT_EQ(many, one);
            }
        }
    }
    spk::labels_threads_from = saved;
}

// Row gathers on 1..16 threads, two index columns and 0, 1 or 3 states, lists with repeats and
// empty rows: the one-thread result, and the one-thread fault of a row outside its arrays or a
// result past its room, early or late in the list.
TEST(Threads, RowGathersMatchOneThread)
{
    const i64 saved = spk::gather_threads_from;
    spk::gather_threads_from = 1;
    std::mt19937_64 rng(47);
    constexpr i64 rows = 80, k = 2, n = 300;
    std::vector<i64> rowptr{1};
    for (i64 i = 0; i < rows; i++) rowptr.push_back(rowptr.back() + static_cast<i64>(rng() % 7) * (i % 9 != 4));
    const i64 e = rowptr.back() - 1;
    std::vector<i64> colidx(static_cast<std::size_t>(k * e));
    for (i64& c : colidx) c = static_cast<i64>(rng() % 1000);
    std::vector<i64> list(static_cast<std::size_t>(n));
    for (i64& r : list) r = static_cast<i64>(rng() % rows) + 1;
    i64 total = 0;
    for (i64 r : list) total += rowptr[static_cast<std::size_t>(r)] - rowptr[static_cast<std::size_t>(r - 1)];
    const auto row_at = [&](i64 j) { return list[static_cast<std::size_t>(j)]; };
    const struct {
        const char* name;
        i64 states, room;  // room: entries of the result
        std::function<void(std::vector<i64>&, i64&)> change;  // of rowptr, and the vals entries
    } cases[] = {
        {"no states", 0, total, [](std::vector<i64>&, i64&) {}},
        {"one state", 1, total, [](std::vector<i64>&, i64&) {}},
        {"three states, room to spare", 3, total + 7, [](std::vector<i64>&, i64&) {}},
        {"room one short", 1, total - 1, [](std::vector<i64>&, i64&) {}},
        {"room far short", 3, total / 3, [](std::vector<i64>&, i64&) {}},
        {"a late row past colidx", 1, total,
         [&](std::vector<i64>& p, i64&) { p[static_cast<std::size_t>(row_at(280))] = e + 50; }},
        {"an early and a late row outside", 0, total,
         [&](std::vector<i64>& p, i64&) {
             p[static_cast<std::size_t>(row_at(20) - 1)] = 0, p[static_cast<std::size_t>(row_at(290))] = e + 9;
         }},
        {"values short for the last rows", 3, total, [&](std::vector<i64>&, i64& ev) { ev = e - 4; }},
        // the list's first row ends before it begins, at the extremes: empty, its length not overflowed
        {"a row of extreme decreasing pointers", 1, total,
         [&](std::vector<i64>& p, i64&) {
             p[static_cast<std::size_t>(row_at(0) - 1)] = INT64_MAX, p[static_cast<std::size_t>(row_at(0))] = INT64_MIN + 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> p = rowptr;
        i64 ev = e;
        c.change(p, ev);
        std::vector<double> vals(static_cast<std::size_t>(c.states * ev));
        for (double& x : vals) x = static_cast<double>(rng() % 1000) / 8.0;
        const auto run = [&](int threads, std::vector<i64>& rp, std::vector<i64>& ci, std::vector<double>& x) {
            rp.assign(n + 1, -7), ci.assign(static_cast<std::size_t>(k * c.room), -7);
            x.assign(static_cast<std::size_t>(c.states * c.room), -7);
            const spk::tensor_in src{in(p, 1), in(colidx, 2), e, in(vals, 3), c.states};
            const spk::tensor_out dst{{rp.data(), n + 1, 4}, {ci.data(), k * c.room, 5}, c.room,
                                      {x.data(), c.states * c.room, 6}, c.states};
            return spk::gather_rows(src, in(list, 7), n, dst, {threads});
        };
        std::vector<i64> rp1, ci1, rp, ci;
        std::vector<double> x1, x;
        const status s1 = run(1, rp1, ci1, x1);
        for (int t : {2, 3, 6, 16}) {
            SCOPED_TRACE("threads " + std::to_string(t));
            const status st = run(t, rp, ci, x);
            EXPECT_EQ(st.code, s1.code);
            EXPECT_EQ(st.why.kind, s1.why.kind);
            EXPECT_EQ(st.why.input, s1.why.input);
            EXPECT_EQ(st.why.other, s1.why.other);
            EXPECT_EQ(st.why.at, s1.why.at);
            if (s1) {
                EXPECT_EQ(rp, rp1);
                EXPECT_EQ(ci, ci1);
                EXPECT_TRUE(same_bits(x, x1));
            }
        }
    }
    spk::gather_threads_from = saved;
}

// A's values by product term on 1..16 threads, per state and summed by blocks of states, with
// and without C's columns: the one-thread terms, and the one-thread fault of an entry of A
// outside B, a B row outside its columns or a list of terms past its room.
TEST(Threads, TermValuesMatchOneThread)
{
    const i64 saved = spk::vals_threads_from;
    spk::vals_threads_from = 1;
    std::mt19937_64 rng(53);
    constexpr i64 S = 3, n = 120;
    const csr a0 = ref::random_csr(rng, n, 40, 3), b0 = ref::random_csr(rng, 40, 30, 4);
    std::vector<double> av(a0.colidx.size() * S);
    for (double& x : av) x = static_cast<double>(rng() % 1000) / 16.0 - 20;
    i64 terms = 0;
    for (i64 k : a0.colidx) terms += b0.rowptr[static_cast<std::size_t>(k)] - b0.rowptr[static_cast<std::size_t>(k - 1)];
    const struct {
        const char* name;
        i64 out_rows, block, room;
        std::function<void(csr&, csr&)> change;
    } cases[] = {
        {"per state", S, 1, terms, [](csr&, csr&) {}},
        {"summed, blocks of 2", 1, 2, terms, [](csr&, csr&) {}},
        {"room to spare", S, 1, terms + 5, [](csr&, csr&) {}},
        {"room one short", 1, 3, terms - 1, [](csr&, csr&) {}},
        {"room far short", S, 1, terms / 4, [](csr&, csr&) {}},
        {"an entry of A outside B, late", S, 1, terms, [](csr& a, csr&) { a.colidx[a.colidx.size() - 5] = 41; }},
        {"entries outside B early and late", 1, 1, terms,
         [](csr& a, csr&) { a.colidx[7] = 0, a.colidx[a.colidx.size() - 2] = 99; }},
        {"a B row outside its columns", S, 1, terms, [](csr&, csr& b) { b.rowptr[30] = 100000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        csr a = a0, b = b0;
        c.change(a, b);
        for (int with_colidx = 0; with_colidx < 2; with_colidx++) {
            const auto run = [&](int threads, std::vector<double>& x, std::vector<i64>& j) {
                x.assign(static_cast<std::size_t>(c.room * c.out_rows), -7), j.assign(static_cast<std::size_t>(c.room), -7);
                const spk::tensor_in at{in(a.rowptr, 3), in(a.colidx, 4), static_cast<i64>(a.colidx.size()), in(av, 5), S};
                const spk::tensor_in bt{in(b.rowptr, 6), in(b.colidx, 7), static_cast<i64>(b.colidx.size()), {}, 0};
                const spk::term_layout how{{c.block, 8}, {c.out_rows, 9}};
                const spk::value_out tx{x.data(), static_cast<i64>(x.size()), 1};
                return with_colidx ? spk::expand_vals_colidx(n, how, at, bt, tx, {j.data(), c.room, 2}, {threads})
                                   : spk::expand_vals(n, how, at, bt, tx, {threads});
            };
            std::vector<double> x1, x;
            std::vector<i64> j1, j;
            const status s1 = run(1, x1, j1);
            for (int t : {2, 3, 7, 16}) {
                SCOPED_TRACE((with_colidx ? "with columns, threads " : "threads ") + std::to_string(t));
                const status st = run(t, x, j);
                EXPECT_EQ(st.code, s1.code);
                EXPECT_EQ(st.why.kind, s1.why.kind);
                EXPECT_EQ(st.why.input, s1.why.input);
                EXPECT_EQ(st.why.at, s1.why.at);
                EXPECT_EQ(st.why.value, s1.why.value);
                if (s1) {
                    EXPECT_TRUE(same_bits(x, x1));
                    EXPECT_EQ(j, j1);
                }
            }
        }
    }
    spk::vals_threads_from = saved;
}
