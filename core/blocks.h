// blocks.h: the row-block engine every threaded kernel runs on.
//
// A threaded kernel splits its rows by their running cost (split_by_cost), has every worker's
// scratch allocated on the calling thread before any worker starts (row_blocks::alloc, so a
// failure is reported the same way whatever the timing), walks every block (row_blocks::run) and
// merges the blocks' results in row order, so the output does not depend on the thread count.
// When a worker's scratch cannot be had, all the workers' scratch is released and the call runs
// as one block on the calling thread, which allocates its own: a call that fits in memory on
// one thread never fails for having asked for more. Block 0 runs on the calling thread and may
// ask the host whether to stop; the others read the flag it sets (stop_check).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "layout.h"
#include "scratch.h"

namespace spk {

// More workers than this never pay for a row-block kernel; it bounds the per-worker tables.
constexpr int max_workers = 64;

// Workers for a call: opts.threads, at most max_workers and at most one a row.
inline int workers(const run_opts& opts, index rows)
{
    index nw = opts.threads < 1 ? 1 : opts.threads;
    if (nw > max_workers) nw = max_workers;
    if (nw > rows) nw = rows < 1 ? 1 : rows;
    return static_cast<int>(nw);
}

// The work below which a threaded kernel runs on the calling thread whatever opts.threads asks:
// less does not pay for starting threads (bench_pattern).
constexpr index threads_pay_from = index{1} << 18;

// x + y, or UINT64_MAX where that overflows: a running cost saturates rather than wraps.
inline std::uint64_t add_sat(std::uint64_t x, std::uint64_t y) { return x + y < x ? UINT64_MAX : x + y; }

// cost[0..n]: the running lengths of rows 1..n of ptr[n+1] (cost[0] = 0; a row whose end is
// below its start counts 0), saturating. Unsigned: the difference of two arbitrary pointers
// does not fit an index.
inline void running_lengths(const index* ptr, index n, std::uint64_t* cost)
{
    cost[0] = 0;
    for (index i = 1; i <= n; i++) {
        const std::uint64_t len =
            ptr[i] > ptr[i - 1] ? static_cast<std::uint64_t>(ptr[i]) - static_cast<std::uint64_t>(ptr[i - 1]) : 0;
        cost[i] = add_sat(cost[i - 1], len);
    }
}

// Rows 1..n in nb contiguous blocks of about equal cost: block k is rows bounds[k] ..
// bounds[k+1]-1, bounds[0] = 1 and bounds[nb] = n+1 (bounds[nb+1] elements). cum[0..n] is the
// running cost: cum[i] the cost of rows 1..i, cum[0] = 0, never decreasing.
void split_rows(const std::uint64_t* cum, index n, int nb, index* bounds);

// fn(k) on a thread of its own for k = 1..nb-1; started[k]: whether its thread could be started.
template <class F>
void start_threads(int nb, std::thread* pool, bool* started, const F& fn)
{
    for (int k = 1; k < nb; k++) {
        try {
            pool[k] = std::thread([&fn, k] { fn(k); });
            started[k] = true;
        } catch (...) {
        }
    }
}

// work(k) for k = 0..nb-1 (nb <= max_workers): block 0 on the calling thread, the others on
// threads of their own, all joined before returning. A block whose thread cannot be started
// runs on the calling thread afterwards, so every block runs whatever the system allows.
template <class F>
void run_blocks(int nb, const F& work)
{
    std::thread pool[max_workers];
    bool started[max_workers] = {};
    start_threads(nb, pool, started, work);
    if (nb > 0) work(0);
    for (int k = 1; k < nb; k++) {
        if (started[k])
            pool[k].join();
        else
            work(k);
    }
}

// step(k, s) for the blocks k of a call, steps s = first..last-1, on threads started once: block 0
// on the calling thread, the others on threads of their own. Step s+1 begins when every block has
// ended step s and then(s) has run on the calling thread alone; then(s) returns how many blocks go
// on (block 0 up to it; at most those before, 0 ends the call), so the calling thread can merge
// the blocks' results or give their work to block 0 between steps. A block whose thread cannot be
// started runs its steps on the calling thread. All threads are joined before returning.
template <class Step, class Then>
void run_steps(int nb, int first, int last, const Step& step, const Then& then)
{
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0, released = first, active = nb;  // guarded by mu
    auto worker = [&](int k) {
        for (int s = first; s < last; s++) {
            step(k, s);
            if (s + 1 == last) return;
            std::unique_lock<std::mutex> lock(mu);
            arrived++;
            cv.notify_all();
            cv.wait(lock, [&] { return released > s; });
            if (k >= active) return;
        }
    };
    std::thread pool[max_workers];
    bool started[max_workers] = {};
    start_threads(nb, pool, started, worker);
    for (int s = first; s < last && active > 0; s++) {
        int threads = 0;  // the blocks on threads of their own that run this step
        for (int k = 0; k < active; k++) {
            if (!started[k]) step(k, s);
            threads += started[k];
        }
        if (s + 1 == last) break;
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return arrived == threads; });
        arrived = 0;
        active = std::min(active, then(s));
        released = s + 1;
        cv.notify_all();
    }
    for (int k = 1; k < nb; k++)
        if (started[k]) pool[k].join();
}

// How a call's rows 1..n are split: nb blocks, block k rows bounds[k] .. bounds[k+1]-1.
struct row_split {
    int nb = 1;
    index bounds[max_workers + 1] = {};
};

// Rows 1..n as one block.
inline row_split one_block(index n)
{
    row_split s;
    s.bounds[0] = 1;
    s.bounds[1] = n + 1;
    return s;
}

// Rows 1..n in one block a worker of opts, of about equal cost: running_cost(cum, nw) writes
// cum[i], the cost of rows 1..i, for i = 1..n (cum[0] = 0; it may share the counting among nw
// threads). One block when fewer than two workers are asked for, the cost table cannot be had
// or the total is below `from`: less work does not pay for starting threads. A split into
// blocks is recorded as the threads used (opts.report).
template <class Cost>
row_split split_by_cost(index n, const run_opts& opts, index from, const Cost& running_cost)
{
    row_split s = one_block(n);
    const int nw = workers(opts, n);
    if (nw < 2) return s;
    scratch cum_s;
    if (!cum_s.alloc({n + 1})) return s;
    std::uint64_t* cum = reinterpret_cast<std::uint64_t*>(cum_s.data());  // cum[n+1], zero-filled
    running_cost(cum, nw);
    if (cum[n] < static_cast<std::uint64_t>(std::max<index>(from, 0))) return s;
    s.nb = nw;
    split_rows(cum, n, nw, s.bounds);
    report_threads(opts, s.nb);
    return s;
}

// Block k of a call: rows first .. last-1.
struct row_block {
    int k = 0;
    index first = 1, last = 1;
    bool on_caller() const { return k == 0; }  // block 0 runs on the calling thread
};

// How a walk asks whether its call is to stop: once every poll_every candidates, the calling
// thread's block asking the host (stop_requested), the others reading the flag it sets.
class stop_check {
public:
    stop_check() = default;  // nobody to ask: never stops
    stop_check(const run_opts& opts, bool caller) : opts_(&opts), caller_(caller) {}

    // Spends k candidates of the budget; true when it ran out and the call is to stop.
    bool spend(index k)
    {
        if ((budget_ -= k) >= 0) return false;
        budget_ = poll_every;
        return opts_ && stop_requested(*opts_, caller_);
    }

private:
    const run_opts* opts_ = nullptr;
    bool caller_ = true;
    index budget_ = poll_every;  // candidates left before the flag is asked again
};

// f(lo, hi) over lo .. hi-1 of 0 .. n-1 in pieces of about poll_every units (cost a unit of work),
// stop asked after each; false when it asks to stop. For the plain loops of a kernel that can run long.
template <class F>
bool each_piece(index n, index cost, stop_check& stop, const F& f)
{
    const index piece = std::max<index>(poll_every / std::max<index>(cost, 1), 1);
    for (index lo = 0; lo < n; lo += piece) {
        const index hi = n - lo > piece ? lo + piece : n;
        f(lo, hi);
        if (stop.spend((hi - lo) * std::max<index>(cost, 1))) return false;
    }
    return true;
}

// The scratch of blocks that need none of their own.
struct no_scratch {
    void release() {}
};

// The blocks of a call and their workers' scratch. Scratch is default-constructible and has
// release(), which gives back all it holds.
template <class Scratch>
class row_blocks {
public:
    explicit row_blocks(const row_split& split) : split_(split) {}
    row_blocks(const row_blocks&) = delete;
    row_blocks& operator=(const row_blocks&) = delete;

    // The split, given before any scratch is allocated, when it is made after the blocks.
    void assign(const row_split& split) { split_ = split; }

    int count() const { return split_.nb; }
    row_block block(int k) const { return {k, split_.bounds[k], split_.bounds[k + 1]}; }

    // Every block's scratch, by get(block, scratch) on the calling thread before any block runs.
    // When one fails, the scratch of every block is released and the call goes on as one block,
    // its rows all on the calling thread, whose scratch get allocates anew; false when that
    // fails too.
    template <class Get>
    [[nodiscard]] bool alloc(const Get& get)
    {
        for (int k = 0; k < count(); k++) {
            if (get(block(k), scratch_[k])) continue;
            for (int j = 0; j <= k; j++) scratch_[j].release();
            if (count() == 1) return false;
            return one_block_only(get);
        }
        return true;
    }

    // Gives up the blocks when something the call needs beside their scratch cannot be had for
    // them all: every block's scratch released, the call one block whose scratch get allocates
    // anew; false when that fails.
    template <class Get>
    [[nodiscard]] bool one_block_only(const Get& get)
    {
        for (int k = 0; k < count(); k++) scratch_[k].release();
        split_ = one_block(split_.bounds[split_.nb] - 1);
        return get(block(0), scratch_[0]);
    }

    // walk(block, scratch) for every block, each on its thread (run_blocks), all joined before
    // it returns. The status of the first block that failed, which is where the walk in one
    // piece would have stopped; ok when none did. ended(k) is block k's.
    template <class Walk>
    status run(const Walk& walk)
    {
        run_blocks(count(), [&](int k) { ended_[k] = walk(block(k), scratch_[k]); });
        for (int k = 0; k < count(); k++)
            if (!ended_[k]) return ended_[k];
        return {};
    }
    const status& ended(int k) const { return ended_[k]; }

    // walk(block, scratch) for block k alone (run_steps runs the blocks), and after every block
    // has run, the status of the first that failed.
    template <class Walk>
    void run_one(int k, const Walk& walk)
    {
        ended_[k] = walk(block(k), scratch_[k]);
    }
    status first_failure() const
    {
        for (int k = 0; k < count(); k++)
            if (!ended_[k]) return ended_[k];
        return {};
    }

private:
    row_split split_;
    Scratch scratch_[max_workers];
    status ended_[max_workers];
};

}  // namespace spk
