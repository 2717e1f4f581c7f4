// bench_grid: both grid passes of C = A*B, in ns per candidate, on 1 to 8 threads.
//
// The output is created in the timed region as a host creates it (zero-filled or uninitialised).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "core/pattern.h"
#include "fastest.h"
#include "tests/support/spans.h"
#include "workloads.h"

namespace {

using bench::csr;
using spk::index;

// The random product of workloads.h with each row of B cut into nblk blocks of (nearly) equal
// length: grid[rows*(nblk+1)], column-major.
struct product {
    csr a, b;
    index m = 200000, nblk = 4;
    std::vector<index> grid;
    index candidates = 0, nnz = 0;
    spk::tensor_in a_view() const
    {
        return {support::in(a.rowptr, 3), support::in(a.colidx, 4), static_cast<index>(a.colidx.size()), {}, 0};
    }
    spk::grid_in b_view() const { return {support::in(grid, 5), b.rows(), nblk, support::in(b.colidx, 6)}; }
};

std::vector<index> split_rows(const csr& b, index nblk)
{
    std::vector<index> grid(static_cast<std::size_t>(b.rows() * (nblk + 1)));
    for (index j = 0; j < b.rows(); j++) {
        const index first = b.rowptr[static_cast<std::size_t>(j)];
        const index len = b.rowptr[static_cast<std::size_t>(j + 1)] - first;
        for (index c = 0; c <= nblk; c++)
            grid[static_cast<std::size_t>(c * b.rows() + j)] = first + c * len / nblk;
    }
    return grid;
}

const product& workload()
{
    static const product p = [] {
        product w;
        w.a = bench::random_csr(200000, w.m, 8, 1);
        w.b = bench::random_csr(200000, w.m, 8, 2);
        w.grid = split_rows(w.b, w.nblk);
        w.candidates = bench::candidates(w.a, w.b);  // every entry of a B row is in one block
        std::vector<index> c(static_cast<std::size_t>(w.a.rows() * (w.nblk + 1)));
        if (!spk::bond1_rowptr_grid(w.a.rows(), w.m, w.a_view(), w.b_view(), support::out(c, 3))) {
            std::fputs("bench_grid: the row pass refused the workload\n", stderr);  // nnz unknown: no run
            std::abort();
        }
        w.nnz = c.back() - 1;
        return w;
    }();
    return p;
}

// Arguments: threads, output (0 calloc, 1 malloc).
void run(benchmark::State& state, bool colidx_pass)
{
    const product& w = workload();
    const spk::run_opts opts{static_cast<int>(state.range(0))};
    const bool zeroed = state.range(1) == 0;
    const index len = colidx_pass ? w.nnz : w.a.rows() * (w.nblk + 1);
    const spk::tensor_in a = w.a_view();
    const spk::grid_in b = w.b_view();
    for (auto _ : state) {
        const std::size_t k = static_cast<std::size_t>(len);
        index* p = static_cast<index*>(zeroed ? std::calloc(k, sizeof(index)) : std::malloc(k * sizeof(index)));
        const spk::index_out c{p, len, colidx_pass ? 7 : 3};
        const spk::status s = colidx_pass ? spk::bond1_colidx_grid(w.a.rows(), w.m, a, b, c, opts)
                                           : spk::bond1_rowptr_grid(w.a.rows(), w.m, a, b, c, opts);
        if (!s) state.SkipWithError("kernel failed");
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        std::free(p);
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w.candidates) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("random 200000x8 * 200000x8, 4 blocks a row of B");
}

void rowptr_grid(benchmark::State& s) { run(s, false); }
void colidx_grid(benchmark::State& s) { run(s, true); }

}  // namespace

// The machine's other load only ever adds time, so the fastest of the repetitions is the figure
// to compare.
BENCHMARK(rowptr_grid)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ReportAggregatesOnly()->ComputeStatistics("min", bench::fastest);
BENCHMARK(colidx_grid)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ReportAggregatesOnly()->ComputeStatistics("min", bench::fastest);

BENCHMARK_MAIN();
