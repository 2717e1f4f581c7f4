// bench_grid: both grid passes of C = A*B, growing tag against per-row clearing, in ns per candidate.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/pattern.h"
#include "workloads.h"
#include "fastest.h"

namespace {

using bench::csr;
using core::index;

// The random product of workloads.h with each row of B cut into nblk blocks of (nearly) equal
// length: grid[rows*(nblk+1)], column-major.
struct product {
    csr a, b;
    index nblk = 4;
    std::vector<index> grid;
    index candidates = 0, nnz = 0;
};

core::index_in in(const std::vector<index>& v) { return {v.data(), static_cast<index>(v.size())}; }

std::vector<index> split_rows(const csr& b, index nblk)
{
    std::vector<index> grid(static_cast<std::size_t>(b.rows * (nblk + 1)));
    for (index j = 0; j < b.rows; j++) {
        const index first = b.rowptr[static_cast<std::size_t>(j)];
        const index len = b.rowptr[static_cast<std::size_t>(j + 1)] - first;
        for (index c = 0; c <= nblk; c++)
            grid[static_cast<std::size_t>(c * b.rows + j)] = first + c * len / nblk;
    }
    return grid;
}

const product& workload()
{
    static const product p = [] {
        product w;
        w.a = bench::random_csr(200000, 200000, 8, 1);
        w.b = bench::random_csr(200000, 200000, 8, 2);
        w.grid = split_rows(w.b, w.nblk);
        w.candidates = bench::candidates(w.a, w.b);  // every entry of a B row is in one block
        std::vector<index> c(static_cast<std::size_t>(w.a.rows * (w.nblk + 1)));
        core::bond1_rowptr_grid(w.a.rows, w.b.cols, w.nblk, in(w.a.rowptr), in(w.a.colidx), in(w.grid),
                                w.b.rows, in(w.b.colidx), {c.data(), static_cast<index>(c.size())});
        w.nnz = c.back() - 1;
        return w;
    }();
    return p;
}

using pass = decltype(&core::bond1_rowptr_grid);

void run(benchmark::State& state, pass kernel, bool colidx_pass)
{
    const product& w = workload();
    std::vector<index> outv(static_cast<std::size_t>(colidx_pass ? w.nnz : w.a.rows * (w.nblk + 1)));
    for (auto _ : state) {
        const core::status s = kernel(w.a.rows, w.b.cols, w.nblk, in(w.a.rowptr), in(w.a.colidx), in(w.grid),
                                      w.b.rows, in(w.b.colidx), {outv.data(), static_cast<index>(outv.size())});
        if (!s) state.SkipWithError("kernel failed");
        benchmark::DoNotOptimize(outv.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w.candidates) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("random 200000x8 * 200000x8, 4 blocks a row of B");
}

void rowptr_grid(benchmark::State& s) { run(s, core::bond1_rowptr_grid, false); }
void colidx_grid(benchmark::State& s) { run(s, core::bond1_colidx_grid, true); }
void rowptr_grid_cleared(benchmark::State& s) { run(s, core::bond1_rowptr_grid_cleared, false); }
void colidx_grid_cleared(benchmark::State& s) { run(s, core::bond1_colidx_grid_cleared, true); }


}  // namespace

// The machine's other load only ever adds time, so the fastest of the repetitions is the figure
// to compare. A cleared pass writes m slots for each of the 200000 rows, 320 GB a call, so it
// runs once per repetition.
BENCHMARK(rowptr_grid)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly()
    ->ComputeStatistics("min", bench::fastest);
BENCHMARK(colidx_grid)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly()
    ->ComputeStatistics("min", bench::fastest);
BENCHMARK(rowptr_grid_cleared)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly()->ComputeStatistics("min", bench::fastest);
BENCHMARK(colidx_grid_cleared)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly()->ComputeStatistics("min", bench::fastest);

BENCHMARK_MAIN();
