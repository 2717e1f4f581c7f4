// threads.h: running a kernel's row blocks on std::threads, and splitting rows into blocks of
// about equal cost.
//
// A kernel that runs on several threads splits its rows into contiguous blocks, one a worker,
// gives every worker its own scratch (allocated on the calling thread beforehand, so a failure
// is reported the same way whatever the timing), runs them with run_blocks, and merges the
// blocks' results in row order, so the output does not depend on the thread count.
#pragma once

#include <cstdint>
#include <thread>

#include "core/layout.h"

namespace core {

// More workers than this never pay for a row-block kernel; it bounds the per-worker tables.
constexpr int max_workers = 64;

// Workers for a call: opts.threads, at most max_workers and at most one a row.
inline int workers(const run_opts& opts, index rows)
{
    index w = opts.threads < 1 ? 1 : opts.threads;
    if (w > max_workers) w = max_workers;
    if (w > rows) w = rows < 1 ? 1 : rows;
    return static_cast<int>(w);
}

// Rows 1..n in nb contiguous blocks of about equal cost: block k is rows bounds[k] ..
// bounds[k+1]-1, bounds[0] = 1 and bounds[nb] = n+1 (bounds[nb+1] elements). cum[0..n] is the
// running cost: cum[i] the cost of rows 1..i, cum[0] = 0, never decreasing.
void split_rows(const std::uint64_t* cum, index n, int nb, index* bounds);

// work(k) for k = 0..nb-1 (nb <= max_workers): block 0 on the calling thread, the others on
// threads of their own, all joined before returning. A block whose thread cannot be started
// runs on the calling thread afterwards, so every block runs whatever the system allows.
template <class F>
void run_blocks(int nb, const F& work)
{
    std::thread pool[max_workers];
    bool started[max_workers] = {};
    for (int k = 1; k < nb; k++) {
        try {
            pool[k] = std::thread([&work, k] { work(k); });
            started[k] = true;
        } catch (...) {
        }
    }
    if (nb > 0) work(0);
    for (int k = 1; k < nb; k++) {
        if (started[k])
            pool[k].join();
        else
            work(k);
    }
}

}  // namespace core
