// bench_pattern: both symbolic passes of C = A*B, in ns per candidate, against the plain marker
// loop that trusts its input (tests/support): the ratio is what the input checks cost.
//
// Run with --benchmark_enable_random_interleaving=true: the machine's other load only ever adds
// time, so every figure is the fastest of the repetitions, and interleaving lets the kernels and
// the plain loop see the same conditions. The summary at the end sets each pass against it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/pattern.h"
#include "fastest.h"
#include "tests/support/spans.h"
#include "workloads.h"

namespace {

using bench::csr;
using core::index;

struct product {
    csr a, b;
    index m, candidates, nnz;
};

core::tensor_in view(const csr& t, int rowptr_arg, int colidx_arg)
{
    return {support::in(t.rowptr, rowptr_arg), support::in(t.colidx, colidx_arg),
            static_cast<index>(t.colidx.size()), {}, 0};
}

product make(csr a, csr b, index m)
{
    product p{std::move(a), std::move(b), m, 0, 0};
    p.candidates = bench::candidates(p.a, p.b);
    std::vector<index> rowptr(p.a.rowptr.size());
    ref::marker_rowptr(m, p.a, p.b, rowptr.data());
    p.nnz = rowptr.back() - 1;
    return p;
}

const product& workload(int which)
{
    static const product random =
        make(bench::random_csr(200000, 200000, 8, 1), bench::random_csr(200000, 200000, 8, 2), 200000);
    static const product laplace = make(bench::laplacian_2d(700), bench::laplacian_2d(700), 700 * 700);
    return which == 0 ? random : laplace;
}

const char* const labels[] = {"random 200000x8 * 200000x8", "laplacian 700x700 squared"};

// pass: 0 row pointers, 1 column indices; checked: the kernel, else the plain marker loop.
void run(benchmark::State& state, int pass, bool checked)
{
    const product& w = workload(static_cast<int>(state.range(0)));
    std::vector<index> outv(static_cast<std::size_t>(pass ? w.nnz : w.a.rows() + 1));
    const core::tensor_in a = view(w.a, 3, 4), b = view(w.b, 5, 6);
    const core::index_out c = support::out(outv, pass ? 7 : 3);
    for (auto _ : state) {
        core::status s;
        if (checked)
            s = pass ? core::bond1_colidx(w.a.rows(), w.m, a, b, c) : core::bond1_rowptr(w.a.rows(), w.m, a, b, c);
        else if (pass)
            ref::marker_colidx(w.m, w.a, w.b, outv.data());
        else
            ref::marker_rowptr(w.m, w.a, w.b, outv.data());
        if (!s) state.SkipWithError("kernel failed");
        benchmark::DoNotOptimize(outv.data());
        benchmark::ClobberMemory();
    }
    state.counters["candidates"] = static_cast<double>(w.candidates);
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w.candidates) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(labels[state.range(0)]);
}

void rowptr_checked(benchmark::State& s) { run(s, 0, true); }
void rowptr_unchecked(benchmark::State& s) { run(s, 0, false); }
void colidx_checked(benchmark::State& s) { run(s, 1, true); }
void colidx_unchecked(benchmark::State& s) { run(s, 1, false); }

void print_table(const bench::best_runs& best)
{
    std::printf("\nfastest runs, ns per candidate\n%-28s %-8s %9s %9s %7s\n", "workload", "pass", "checked",
                "unchecked", "ratio");
    for (int w = 0; w < 2; w++)
        for (const char* pass : {"rowptr", "colidx"}) {
            char checked[40], unchecked[40];
            std::snprintf(checked, sizeof checked, "%s_checked/%d", pass, w);
            std::snprintf(unchecked, sizeof unchecked, "%s_unchecked/%d", pass, w);
            const auto c = best.find(checked), u = best.find(unchecked);
            if (c == best.end() || u == best.end()) continue;
            const double cand = c->second.counter("candidates");
            std::printf("%-28s %-8s %9.2f %9.2f %7.3f\n", labels[w], pass, c->second.sec * 1e9 / cand,
                        u->second.sec * 1e9 / cand, c->second.sec / u->second.sec);
        }
}

}  // namespace

#define PASS(f) \
    BENCHMARK(f)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("min", bench::fastest)
PASS(rowptr_checked);
PASS(rowptr_unchecked);
PASS(colidx_checked);
PASS(colidx_unchecked);

int main(int argc, char** argv) { return bench::main_with_table(argc, argv, print_table); }
