// scratch_test: the scratch rule, and the threaded kernels' worker scratch when an allocation fails.
//
// The rule: counts from extents, overflow, zero fill, injected failures.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>

#include "core/convert.h"
#include "core/mtimes.h"
#include "core/pattern.h"
#include "core/product.h"
#include "core/scratch.h"
#include "tests/support/csc.h"
#include "tests/support/grid_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;

namespace {

// This program's failure-injection hook, counting as the stand-in host's does: arm(k) sets it,
// restarts the count and fails the k-th allocation from then on; k = 0 fails none.
int alloc_count = 0, alloc_fail_at = 0;
bool counted_failure() { return ++alloc_count == alloc_fail_at; }
void arm(int k)
{
    alloc_count = 0;
    alloc_fail_at = k;
    spk::set_scratch_fails(counted_failure);
}

}  // namespace

TEST(Scratch, CountIsTheProductOfExtentsBelowOneCountingAsZero)
{
    struct {
        std::initializer_list<i64> extents;
        i64 count;
    } cases[] = {{{5}, 5}, {{0}, 0}, {{-3}, 0}, {{4, 3}, 12}, {{4, -1}, 0}, {{2, 3, 4}, 24}};
    for (const auto& c : cases) {
        i64 count = -1;
        std::size_t bytes = 0;
        ASSERT_TRUE(spk::scratch_size(c.extents, &count, &bytes));
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(bytes, static_cast<std::size_t>(c.count) * 8);
    }
}

TEST(Scratch, ByteSizeOverflowIsAnAllocationFailure)
{
    i64 count;
    std::size_t bytes;
    EXPECT_FALSE(spk::scratch_size({i64{1} << 61}, &count, &bytes));     // 2^64 bytes
    EXPECT_FALSE(spk::scratch_size({i64{1} << 60}, &count, &bytes));     // 2^63 bytes
    EXPECT_FALSE(spk::scratch_size({i64{1} << 32, i64{1} << 32}, &count, &bytes));
    spk::scratch s;
    EXPECT_FALSE(s.alloc({i64{1} << 62}));
    EXPECT_EQ(s.data(), nullptr);
}

TEST(Scratch, FreshArrayIsZeroFilled)
{
    spk::scratch s;
    ASSERT_TRUE(s.alloc({1000, 3}));
    ASSERT_EQ(s.size(), 3000);
    for (i64 i = 0; i < s.size(); i++) ASSERT_EQ(s.data()[i], 0);
    ASSERT_TRUE(s.alloc({0}));
    EXPECT_EQ(s.size(), 0);
}

// Fresh pages: zero-filled, counted while held, given back by release and by a new allocation,
// failed by the hook like any other allocation.
TEST(Scratch, FreshPagesAreZeroFilledCountedAndGivenBack)
{
    const std::size_t before = spk::fresh_bytes_held();
    {
        spk::scratch s;
        ASSERT_TRUE(s.alloc_fresh(i64{3} << 20));  // 24 MiB, past two huge pages
        ASSERT_EQ(s.size(), i64{3} << 20);
        for (i64 i = 0; i < s.size(); i += 4096) ASSERT_EQ(s.data()[i], 0);
        s.data()[s.size() - 1] = 5;
        ASSERT_TRUE(s.alloc_fresh(1000));  // the first part is released
        for (i64 i = 0; i < s.size(); i++) ASSERT_EQ(s.data()[i], 0);
        ASSERT_TRUE(s.alloc_fresh(0));
        EXPECT_EQ(s.data(), nullptr);
        EXPECT_EQ(spk::fresh_bytes_held(), before);
        ASSERT_TRUE(s.alloc_fresh(1000));
    }
    EXPECT_EQ(spk::fresh_bytes_held(), before) << "the destructor gives them back";
    arm(1);
    spk::scratch s;
    EXPECT_FALSE(s.alloc_fresh(1000));
    EXPECT_EQ(alloc_count, 1);
    EXPECT_EQ(s.data(), nullptr);
    arm(0);
}

TEST(Scratch, InjectedFailureHitsTheKthAllocationAlone)
{
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE("k = " + std::to_string(k));
        arm(k);
        spk::scratch s[4];
        for (int i = 1; i <= 4; i++) {
            spk::scratch& a = s[i - 1];
            EXPECT_EQ(a.alloc({3, i}), i != k) << "allocation " << i;
            EXPECT_EQ(alloc_count, i) << "one question per allocation";
            if (i == k) {
                EXPECT_EQ(a.data(), nullptr);
                EXPECT_EQ(a.size(), 0);
            } else {
                ASSERT_NE(a.data(), nullptr);
                ASSERT_EQ(a.size(), 3 * i);
                for (i64 j = 0; j < a.size(); j++) EXPECT_EQ(a.data()[j], 0);
            }
        }
    }
    arm(0);
}

TEST(Scratch, OnlyAllocationsThatReachTheAllocatorCount)
{
    arm(1);
    spk::scratch s;
    EXPECT_TRUE(s.alloc({0}));            // empty: nothing to allocate
    EXPECT_TRUE(s.alloc({4, -2}));
    EXPECT_FALSE(s.alloc({i64{1} << 62}));  // refused on its size before any allocation
    EXPECT_EQ(alloc_count, 0);
    EXPECT_FALSE(s.alloc({2}));           // the first real one
    EXPECT_EQ(alloc_count, 1);
    EXPECT_TRUE(s.alloc({2}));
    arm(0);
}

TEST(Scratch, FailedReallocationLeavesNothingHeld)
{
    arm(0);
    spk::scratch s;
    ASSERT_TRUE(s.alloc({5}));
    arm(1);
    EXPECT_FALSE(s.alloc({5}));  // the first array is released, not leaked (LeakSanitizer)
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_EQ(s.size(), 0);
    arm(0);
}

TEST(Scratch, NullHookInjectsNothing)
{
    arm(1);
    spk::set_scratch_fails(nullptr);
    spk::scratch s;
    EXPECT_TRUE(s.alloc({2}));  // would be the failing one with the hook set
    EXPECT_EQ(alloc_count, 0) << "the removed hook is not asked";
    arm(0);
}

// The threaded kernels' worker scratch: when the k-th allocation of a call on several threads
// fails, whichever block's it is, the call gives back all its workers had, runs as one block on
// the calling thread and succeeds with the one-thread output, holding what a call on one thread
// holds.
namespace {

// Bytes the allocator has handed out and not taken back (glibc's count; constant where it cannot
// tell, as under a sanitizer's own allocator), and the fresh pages scratch holds beside it.
std::ptrdiff_t held_bytes()
{
    const auto fresh = static_cast<std::ptrdiff_t>(spk::fresh_bytes_held());
#if defined(__GLIBC__)
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<std::ptrdiff_t>(mi.uordblks + mi.hblkhd) + fresh;
#else
    return fresh;
#endif
}

// The most held at any ask of the stop flag: the walks ask it every poll_every candidates, on
// the calling thread, never stopping the call.
int polls = 0;
std::ptrdiff_t held_at_polls = 0;
bool note_held()
{
    polls++;
    held_at_polls = std::max(held_at_polls, held_bytes());
    return false;
}

// The most held at an allocation asked for after the failing one (at every one when none fails):
// what the call holds as it goes on without the failed part.
std::ptrdiff_t held_going_on = 0;
bool counted_failure_noting_held()
{
    if (alloc_count >= alloc_fail_at) held_going_on = std::max(held_going_on, held_bytes());
    return counted_failure();
}

// A product whose walk reaches more than poll_every candidates: A's 200 rows of 8 entries each
// select B's first five rows, each holding columns 1..3000 in an order of its own; B's other rows
// (2000 in all) are empty. Every scratch array is over a kilobyte (cost table, marker, seen), so
// the allocator accounts for each exactly, with no cache of freed small ones; C's 100 000 columns
// make a worker's marker large beside what the allocator may take for itself meanwhile.
struct workload {
    i64 n = 200, m = 100000;
    ref::csr a, b;
    ref::gcsr grid;  // B's rows cut into 3 blocks
    std::vector<double> va, vb;
    std::vector<i64> rowptr_c;  // C's row pointers, for product_vals
    i64 nnz = 0, grid_nnz = 0;  // C's entries, plain and on the grid

    workload()
    {
        std::mt19937_64 rng(17);
        a = ref::random_csr(rng, n, 5, 8);
        b.rowptr = {1};
        std::vector<i64> cols(3000);
        std::iota(cols.begin(), cols.end(), i64{1});
        for (i64 j = 1; j <= 2000; j++) {
            if (j <= 5) {
                std::shuffle(cols.begin(), cols.end(), rng);
                b.colidx.insert(b.colidx.end(), cols.begin(), cols.end());
            }
            b.rowptr.push_back(static_cast<i64>(b.colidx.size()) + 1);
        }
        grid = ref::split_rows(rng, b, 3);
        va.assign(a.colidx.size(), 0.5);
        vb.assign(b.colidx.size(), 0.25);
        rowptr_c.resize(static_cast<std::size_t>(n + 1));
        std::vector<i64> blkptr_c(static_cast<std::size_t>(n * 4));
        if (spk::bond1_rowptr(n, m, ta(), tb(), support::out(rowptr_c, 3)) &&
            spk::bond1_rowptr_grid(n, m, ta(), tg(), support::out(blkptr_c, 3))) {
            nnz = rowptr_c.back() - 1;
            grid_nnz = blkptr_c.back() - 1;
        }
    }
    spk::tensor_in ta() const
    {
        return {support::in(a.rowptr, 3), support::in(a.colidx, 4), static_cast<i64>(a.colidx.size()), support::in(va, 5), 1};
    }
    spk::tensor_in tb() const
    {
        return {support::in(b.rowptr, 6), support::in(b.colidx, 7), static_cast<i64>(b.colidx.size()), support::in(vb, 8), 1};
    }
    spk::grid_in tg() const { return {support::in(grid.blkptr, 5), grid.rows, grid.nblk, support::in(grid.colidx, 6)}; }
};

// A call's outputs, made before it starts so that they do not count in what it holds.
struct outputs {
    std::vector<i64> idx;
    std::vector<double> vals;
};

struct threaded_kernel {
    const char* name;
    i64 len, vals_len;  // of the outputs
    int parts;          // 1: every block after the first stores its columns in a part of its own
    std::function<status(const workload&, outputs&, const spk::run_opts&)> run;
};

std::vector<threaded_kernel> threaded_kernels(const workload& w)
{
    using support::in;
    using support::out;
    return {
        {"bond1_rowptr", w.n + 1, 0, 0,
         [](const workload& x, outputs& o, const spk::run_opts& r) {
             return spk::bond1_rowptr(x.n, x.m, x.ta(), x.tb(), out(o.idx, 3), r);
         }},
        {"bond1_colidx", w.nnz, 0, 1,
         [](const workload& x, outputs& o, const spk::run_opts& r) {
             return spk::bond1_colidx(x.n, x.m, x.ta(), x.tb(), out(o.idx, 7), r);
         }},
        {"bond1_rowptr_grid", w.n * 4, 0, 0,
         [](const workload& x, outputs& o, const spk::run_opts& r) {
             return spk::bond1_rowptr_grid(x.n, x.m, x.ta(), x.tg(), out(o.idx, 3), r);
         }},
        {"bond1_colidx_grid", w.grid_nnz, 0, 1,
         [](const workload& x, outputs& o, const spk::run_opts& r) {
             return spk::bond1_colidx_grid(x.n, x.m, x.ta(), x.tg(), out(o.idx, 7), r);
         }},
        {"product_vals", w.nnz, w.nnz, 0,
         [](const workload& x, outputs& o, const spk::run_opts& r) {
             return spk::product_vals(x.n, x.m, x.ta(), x.tb(), in(x.rowptr_c, 3), out(o.idx, 4), out(o.vals, 5), r);
         }},
    };
}

// What one call did: its status and outputs, the allocations it asked for, what it held at the
// stop flag's asks and after it returned, beyond what was held before.
struct measured {
    status s;
    outputs o;
    int allocations = 0, polls = 0;
    std::ptrdiff_t held_walking = 0, held_going_on = 0, held_after = 0;
};

using call = std::function<status(outputs&, const spk::run_opts&)>;

measured measure(const call& run, i64 len, i64 vals_len, int threads, int fail_at)
{
    measured r{{},
               {std::vector<i64>(static_cast<std::size_t>(len), -7),
                std::vector<double>(static_cast<std::size_t>(vals_len), -7)}};
    spk::stop_flag asks;
    asks.poll = note_held;
    polls = 0;
    arm(fail_at);
    const std::ptrdiff_t before = held_bytes();
    held_at_polls = held_going_on = before;
    spk::set_scratch_fails(counted_failure_noting_held);
    r.s = run(r.o, {threads, &asks});
    r.held_after = held_bytes() - before;
    r.allocations = alloc_count;
    arm(0);
    r.polls = polls;
    r.held_walking = held_at_polls - before;
    r.held_going_on = held_going_on - before;
    return r;
}

measured measure(const threaded_kernel& kn, const workload& w, int threads, int fail_at)
{
    return measure([&](outputs& o, const spk::run_opts& r) { return kn.run(w, o, r); }, kn.len, kn.vals_len, threads, fail_at);
}

// Zero thresholds: every call on several threads splits its rows, whatever its work.
struct split_always {
    i64 pattern = spk::pattern_threads_from, product = spk::product_threads_from;
    i64 mtimes = spk::mtimes_threads_from, to_columns = spk::to_columns_threads_from;
    split_always()
    {
        spk::pattern_threads_from = spk::product_threads_from = 0;
        spk::mtimes_threads_from = spk::to_columns_threads_from = 0;
    }
    ~split_always()
    {
        spk::pattern_threads_from = pattern, spk::product_threads_from = product;
        spk::mtimes_threads_from = mtimes, spk::to_columns_threads_from = to_columns;
    }
};

}  // namespace

TEST(WorkerScratch, AFailedWorkerAllocationFallsBackToOneThreadHoldingNoMore)
{
    const split_always guard;
    const workload w;
    ASSERT_GT(w.nnz, 0);
    constexpr int threads = 3;
    // The allocator's rounding, and a few kB it takes for the arenas of threads started before;
    // a worker's marker is 800 kB.
    constexpr std::ptrdiff_t slack = 16 << 10;
    for (const threaded_kernel& kn : threaded_kernels(w)) {
        SCOPED_TRACE(kn.name);
        const measured one = measure(kn, w, 1, 0);
        ASSERT_TRUE(one.s);
        ASSERT_GE(one.polls, 1) << "the walk asks the flag on the way";
        const measured all = measure(kn, w, threads, 0);
        ASSERT_TRUE(all.s);
        EXPECT_EQ(all.o.idx, one.o.idx);
        EXPECT_EQ(all.o.vals, one.o.vals);
        // the cost table, then a marker and a seen table a worker, and the parts of the blocks after the first
        ASSERT_EQ(all.allocations, 1 + 2 * threads + kn.parts * (threads - 1)) << "the call splits its rows";
        for (int k = 1; k <= all.allocations; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            const measured r = measure(kn, w, threads, k);
            ASSERT_TRUE(r.s) << "the call goes on as one block";
            EXPECT_EQ(r.o.idx, one.o.idx);
            EXPECT_EQ(r.o.vals, one.o.vals);
            EXPECT_EQ(r.allocations, k + 2) << "the one block allocates its own marker and seen table, which succeed";
            ASSERT_GE(r.polls, 1);
            EXPECT_NEAR(r.held_walking, one.held_walking, slack) << "the workers' scratch was given back before the walk";
            EXPECT_NEAR(r.held_after, 0, slack) << "nothing is left held";
        }
    }
}

// One walk on threads: the plan's two tables, then a marker and a seen table a worker. Whichever
// fails, the call goes on as one block (without the tables: one block from the start) and gives
// the one-thread output, holding nothing after; moved in place or packed (the pack allocates
// nothing).
TEST(WorkerScratch, AFailedAllocationOfTheOneWalkFallsBackToOneThread)
{
    const split_always guard;
    const workload w;
    spk::walk_plan plan;
    ASSERT_TRUE(spk::product_bound(w.n, w.m, w.ta(), w.tb(), {}, &plan));
    constexpr int threads = 3;
    constexpr std::ptrdiff_t slack = 16 << 10;
    const struct {
        const char* name;
        bool values, packed;
    } walks[] = {{"product_all", true, false}, {"pattern_all", false, false}, {"product_walk, pack_shares", true, true},
                 {"pattern_walk, pack_shares", false, true}};
    for (const auto& wk : walks) {
        SCOPED_TRACE(wk.name);
        const bool values = wk.values, packed = wk.packed;
        const threaded_kernel kn{"one walk", plan.bound, values ? plan.bound : 0, 0,
                                 [values, packed](const workload& x, outputs& o, const spk::run_opts& r) {
                                     std::vector<i64> rowptr(static_cast<std::size_t>(x.n + 1));
                                     i64 nnz = 0;
                                     status s;
                                     if (packed) {
                                         spk::walk_shares got;
                                         s = values ? spk::product_walk(x.n, x.m, x.ta(), x.tb(), {support::out(rowptr, 3),
                                                                         support::out(o.idx, 4), support::out(o.vals, 5)}, r, &got)
                                                    : spk::pattern_walk(x.n, x.m, x.ta(), x.tb(), {support::out(rowptr, 3),
                                                                         support::out(o.idx, 4), {}}, r, &got);
                                         if (s) {
                                             std::vector<i64> colidx(static_cast<std::size_t>(got.nnz));
                                             std::vector<double> vals(values ? colidx.size() : 0);
                                             spk::pack_shares(got, values ? 1 : 0, o.idx.data(), o.vals.data(),
                                                              {support::out(rowptr, 3), support::out(colidx, 4), support::out(vals, 5)}, r);
                                             std::copy(colidx.begin(), colidx.end(), o.idx.begin());
                                             std::copy(vals.begin(), vals.end(), o.vals.begin());
                                         }
                                         nnz = got.nnz;
                                     } else {
                                         s = values ? spk::product_all(x.n, x.m, x.ta(), x.tb(), {support::out(rowptr, 3),
                                                                        support::out(o.idx, 4), support::out(o.vals, 5)}, r, &nnz)
                                                    : spk::pattern_all(x.n, x.m, x.ta(), x.tb(), {support::out(rowptr, 3),
                                                                        support::out(o.idx, 4), {}}, r, &nnz);
                                     }
                                     o.idx.resize(static_cast<std::size_t>(nnz));  // the room past C is no part of it
                                     o.vals.resize(values ? static_cast<std::size_t>(nnz) : 0);
                                     o.idx.insert(o.idx.end(), rowptr.begin(), rowptr.end());
                                     return s;
                                 }};
        const measured one = measure(kn, w, 1, 0);
        ASSERT_TRUE(one.s);
        const measured all = measure(kn, w, threads, 0);
        ASSERT_TRUE(all.s);
        EXPECT_EQ(all.o.idx, one.o.idx);
        EXPECT_EQ(all.o.vals, one.o.vals);
        ASSERT_EQ(all.allocations, 2 + 2 * threads) << "the call splits its rows";
        for (int k = 1; k <= all.allocations; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            const measured r = measure(kn, w, threads, k);
            ASSERT_TRUE(r.s) << "the call goes on as one block";
            EXPECT_EQ(r.o.idx, one.o.idx);
            EXPECT_EQ(r.o.vals, one.o.vals);
            EXPECT_NEAR(r.held_after, 0, slack) << "nothing is left held";
        }
    }
}

// The kernels on the host's own matrices that run on threads: the sparse and the full product,
// and sparse matrices from the layout. Each splits its columns or rows by their cost (the cost
// table), then allocates the workers' scratch and its per-block tables; a failure of any of those
// leaves the call one block, on the calling thread, with the one-thread output.
namespace {

using support::csc;

// rows x cols with up to `per` entries a column at random rows, values that cancel in sums.
csc random_csc(std::mt19937_64& rng, i64 rows, i64 cols, int per)
{
    static const double vals[] = {1, -1, 0.5, 3};
    csc m{rows, cols, {0}, {}, {}};
    std::uniform_int_distribution<i64> row(0, rows - 1);
    for (i64 j = 0; j < cols; j++) {
        std::vector<i64> r(static_cast<std::size_t>(per));
        for (i64& i : r) i = row(rng);
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
        for (i64 i : r) m.rowidx.push_back(i), m.x.push_back(vals[rng() % 4]);
        m.colptr.push_back(static_cast<i64>(m.rowidx.size()));
    }
    return m;
}

// S sparse results of `cols` columns with room for `room` entries each, in one index and one
// value array: result s's column pointers and then its rows in idx, its values in vals.
struct csc_slots {
    i64 states = 1, cols = 0, room = 0;
    i64 stride() const { return cols + 1 + room; }
    i64 idx_len() const { return states * stride(); }
    i64 vals_len() const { return states * room; }
    std::vector<spk::csc_out> views(outputs& o) const
    {
        std::vector<spk::csc_out> c;
        for (i64 s = 0; s < states; s++) {
            i64* at = o.idx.data() + s * stride();
            c.push_back({at, at + cols + 1, o.vals.data() + s * room, room, 1});
        }
        return c;
    }
    // Each result's column pointers, rows and values, without the room past its entries.
    outputs kept(const outputs& o) const
    {
        outputs k;
        for (i64 s = 0; s < states; s++) {
            const i64* at = o.idx.data() + s * stride();
            const i64 nnz = at[cols];
            k.idx.insert(k.idx.end(), at, at + cols + 1 + nnz);
            k.vals.insert(k.vals.end(), o.vals.begin() + s * room, o.vals.begin() + s * room + nnz);
        }
        return k;
    }
};

// A's 20 000 rows make every worker's scratch of a sparse product over 100 kB (its list of rows
// and its sums), far past what the allocator's rounding may hide; three states of one pattern
// make each operand's values a copy of their own. The layout's 5000 columns make its per-block
// tables as large.
struct host_workload {
    std::vector<csc> a, b;    // A_s: 20 000 x 300, B_s: 300 x 400, s = 1..3, of state 1's pattern
    std::vector<i64> colptr;  // C's column pointers by the pattern (mtimes_count)
    std::vector<double> bf;   // a full B: 300 x 20
    i64 R = 2000, K = 5000;   // the layout: R rows, K columns, 2 states
    std::vector<i64> rowptr, colidx;
    std::vector<double> vals;  // vals[e*2 + s]
    csc_slots product1, product3, columns2, pattern;

    host_workload()
    {
        std::mt19937_64 rng(29);
        a.push_back(random_csc(rng, 20000, 300, 6)), b.push_back(random_csc(rng, 300, 400, 5));
        for (int s = 1; s < 3; s++) {
            a.push_back(a[0]), b.push_back(b[0]);
            for (double& x : a[s].x) x = x * (s + 1) - s;
            for (double& x : b[s].x) x = s - x;
        }
        bf.resize(300 * 20);
        for (std::size_t e = 0; e < bf.size(); e++) bf[e] = e % 7 == 0 ? 0.0 : static_cast<double>(e % 5) - 2;
        rowptr = {1};
        for (i64 i = 0; i < R; i++) {
            for (int e = static_cast<int>(rng() % 13); e > 0; e--) {
                colidx.push_back(static_cast<i64>(rng() % 600) * 8 + 1);  // rows repeat a column now and then
                vals.push_back(static_cast<double>(static_cast<int>(rng() % 5) - 2));
                vals.push_back(static_cast<double>(rng() % 3));
            }
            rowptr.push_back(static_cast<i64>(colidx.size()) + 1);
        }
        colptr.resize(static_cast<std::size_t>(b[0].cols + 1));
        EXPECT_TRUE(spk::mtimes_count(a[0].in(1), b[0].in(2), colptr.data()));
        product1 = {1, b[0].cols, colptr.back()};
        product3 = {3, b[0].cols, colptr.back()};
        i64 reached = 0;
        EXPECT_TRUE(spk::reached_entries(layout(2), K, &reached));
        columns2 = {2, K, reached};
        pattern = {1, K, reached};
    }
    spk::tensor_in layout(i64 states) const
    {
        using support::in;
        return {in(rowptr, 1), in(colidx, 2), static_cast<i64>(colidx.size()), states > 0 ? in(vals, 3) : spk::value_in{},
                states};
    }
};

// A threaded kernel on host matrices: its call with its outputs carved out of o (idx_len and
// vals_len elements), and the part of them that is its result. before_split: the allocations it
// makes before it splits its work, the same ones on every thread count (the states' unions).
struct host_kernel {
    const char* name;
    int before_split;
    i64 idx_len, vals_len;
    call run;
    std::function<outputs(const outputs&)> kept;
};

std::vector<host_kernel> host_kernels(const host_workload& w)
{
    const auto sparse_product = [&w](i64 S) {
        const csc_slots* slots = S == 1 ? &w.product1 : &w.product3;
        return call([&w, S, slots](outputs& o, const spk::run_opts& r) {
            const std::vector<spk::csc_out> c = slots->views(o);
            const spk::csc_in a[3] = {w.a[0].in(1), w.a[1].in(1), w.a[2].in(1)};
            const spk::csc_in b[3] = {w.b[0].in(2), w.b[1].in(2), w.b[2].in(2)};
            return spk::mtimes_sparse(a, b, S, w.colptr.data(), c.data(), r);
        });
    };
    const auto to_columns = [&w](i64 S) {
        const csc_slots* slots = S > 0 ? &w.columns2 : &w.pattern;
        return call([&w, S, slots](outputs& o, const spk::run_opts& r) {
            const std::vector<spk::csc_out> c = slots->views(o);
            return spk::columns_of_rows(w.layout(S), w.K, c.data(), r);
        });
    };
    const auto kept = [](const csc_slots& slots) { return [p = &slots](const outputs& o) { return p->kept(o); }; };
    const i64 full_len = w.a[0].rows * 20;
    return {
        {"mtimes_sparse", 0, w.product1.idx_len(), w.product1.vals_len(), sparse_product(1), kept(w.product1)},
        // each operand's values of every state, beside a row table
        {"mtimes_sparse, 3 states", 4, w.product3.idx_len(), w.product3.vals_len(), sparse_product(3), kept(w.product3)},
        {"mtimes_full", 0, 0, full_len,
         [&w, full_len](outputs& o, const spk::run_opts& r) {
             const spk::csc_in bf{300, 20, nullptr, nullptr, w.bf.data(), nullptr, 300 * 20, 2};
             std::fill(o.vals.begin(), o.vals.end(), 0.0);  // C is zero on entry
             return spk::mtimes_full(w.a[0].in(1), bf, {o.vals.data(), full_len, 3}, r);
         },
         [](const outputs& o) { return o; }},
        {"columns_of_rows, 2 states", 0, w.columns2.idx_len(), w.columns2.vals_len(), to_columns(2), kept(w.columns2)},
        {"columns_of_rows, pattern", 0, w.pattern.idx_len(), w.pattern.vals_len(), to_columns(0), kept(w.pattern)},
    };
}

// Bit for bit, values included.
void expect_identical(const outputs& got, const outputs& want)
{
    EXPECT_EQ(got.idx, want.idx);
    ASSERT_EQ(got.vals.size(), want.vals.size());
    EXPECT_EQ(0, std::memcmp(got.vals.data(), want.vals.data(), got.vals.size() * sizeof(double)));
}

}  // namespace

// For every k, the k-th allocation of a call on three threads fails: the call gives the
// one-thread output, holding no more as it goes on than a call on one thread holds and nothing
// after; or, for an allocation made before the split, which the call on one thread makes too,
// the status that call gets from the same failure.
TEST(WorkerScratch, AFailedAllocationOfAHostMatrixKernelFallsBackToOneThread)
{
    const split_always guard;
    const host_workload w;
    constexpr int threads = 3;
    constexpr std::ptrdiff_t slack = 16 << 10;
    for (const host_kernel& kn : host_kernels(w)) {
        SCOPED_TRACE(kn.name);
        const auto run = [&kn](int t, int fail_at) { return measure(kn.run, kn.idx_len, kn.vals_len, t, fail_at); };
        const measured one = run(1, 0);
        ASSERT_TRUE(one.s);
        const outputs want = kn.kept(one.o);
        const measured all = run(threads, 0);
        ASSERT_TRUE(all.s);
        expect_identical(kn.kept(all.o), want);
        ASSERT_GT(all.allocations, one.allocations) << "the call splits its work";
        ASSERT_GE(one.allocations, kn.before_split);
        for (int k = 1; k <= all.allocations; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            const measured r = run(threads, k);
            if (k <= kn.before_split) {
                const measured alone = run(1, k);
                EXPECT_EQ(r.s.code, alone.s.code) << "the same allocation on one thread";
                EXPECT_EQ(r.s.code, status::out_of_memory);
            } else {
                ASSERT_TRUE(r.s) << "the call goes on as one block";
                expect_identical(kn.kept(r.o), want);
                EXPECT_LE(r.held_going_on, one.held_going_on + slack) << "the workers' scratch was given back first";
            }
            EXPECT_NEAR(r.held_after, 0, slack) << "nothing is left held";
        }
    }
}
