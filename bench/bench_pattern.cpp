// bench_pattern: both symbolic passes of C = A*B, checked and unchecked, in ns per candidate.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/pattern.h"
#include "workloads.h"
#include "fastest.h"

namespace {

using bench::csr;
using core::index;

struct product {
    csr a, b;
    index candidates, nnz;
};

core::index_in in(const std::vector<index>& v) { return {v.data(), static_cast<index>(v.size())}; }

index nnz_of(const csr& a, const csr& b)
{
    std::vector<index> rp(a.rowptr.size());
    core::bond1_rowptr(a.rows, b.cols, in(a.rowptr), in(a.colidx), in(b.rowptr), in(b.colidx),
                       {rp.data(), static_cast<index>(rp.size())});
    return rp.back() - 1;
}

const product& workload(int which)
{
    static const product random = [] {
        product p{bench::random_csr(200000, 200000, 8, 1), bench::random_csr(200000, 200000, 8, 2), 0, 0};
        p.candidates = bench::candidates(p.a, p.b);
        p.nnz = nnz_of(p.a, p.b);
        return p;
    }();
    static const product laplace = [] {
        product p{bench::laplacian_2d(700), bench::laplacian_2d(700), 0, 0};
        p.candidates = bench::candidates(p.a, p.b);
        p.nnz = nnz_of(p.a, p.b);
        return p;
    }();
    return which == 0 ? random : laplace;
}

using pass = core::status (*)(index, index, core::index_in, core::index_in, core::index_in,
                              core::index_in, core::index_out);

void run(benchmark::State& state, pass kernel, bool colidx_pass)
{
    const product& w = workload(static_cast<int>(state.range(0)));
    std::vector<index> outv(static_cast<std::size_t>(colidx_pass ? w.nnz : w.a.rows + 1));
    for (auto _ : state) {
        core::status s = kernel(w.a.rows, w.b.cols, in(w.a.rowptr), in(w.a.colidx), in(w.b.rowptr),
                                in(w.b.colidx), {outv.data(), static_cast<index>(outv.size())});
        if (!s) state.SkipWithError("kernel failed");
        benchmark::DoNotOptimize(outv.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w.candidates) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == 0 ? "random 200000x8 * 200000x8" : "laplacian 700x700 squared");
}

void rowptr_checked(benchmark::State& s) { run(s, core::bond1_rowptr, false); }
void rowptr_unchecked(benchmark::State& s) { run(s, core::bond1_rowptr_unchecked, false); }
void colidx_checked(benchmark::State& s) { run(s, core::bond1_colidx, true); }
void colidx_unchecked(benchmark::State& s) { run(s, core::bond1_colidx_unchecked, true); }

}  // namespace

// The machine's other load only ever adds time, so the fastest of the repetitions is the figure
// to compare; run with --benchmark_enable_random_interleaving=true so that both twins see the
// same conditions.
#define PASS(f)                                                                                  \
    BENCHMARK(f)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly() \
        ->ComputeStatistics("min", bench::fastest)
PASS(rowptr_checked);
PASS(rowptr_unchecked);
PASS(colidx_checked);
PASS(colidx_unchecked);

BENCHMARK_MAIN();
