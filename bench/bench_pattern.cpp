// bench_pattern: both symbolic passes of C = A*B, in ns per candidate, on 1 to 8 threads.
//
// Set against the plain marker loop that trusts its input (tests/support): the ratio is what the
// input checks cost.
//
// The output is created in the timed region, as a host creates it: zero-filled (calloc), or
// uninitialised (malloc) where the kernel writes every element; its first-touch page faults
// are part of the work.
//
// Run with --benchmark_enable_random_interleaving=true: the machine's other load only ever adds
// time, so every figure is the fastest of the repetitions, and interleaving lets the kernels and
// the plain loop see the same conditions. The summary at the end sets each pass against it and
// against itself on one thread.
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

struct product {
    csr a, b;
    index m, candidates, nnz;
};

spk::tensor_in view(const csr& t, int rowptr_arg, int colidx_arg)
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

constexpr int n_workloads = 3;
const char* const labels[n_workloads] = {"W1 random 200000x8 * 200000x8", "W2 laplacian 700x700 squared",
                                         "W3 20000x2000x50 * 2000x2000x50"};

const product& workload(int which)
{
    static const product random =
        make(bench::random_csr(200000, 200000, 8, 1), bench::random_csr(200000, 200000, 8, 2), 200000);
    static const product laplace = make(bench::laplacian_2d(700), bench::laplacian_2d(700), 700 * 700);
    static const product dense_rows =
        make(bench::random_csr(20000, 2000, 50, 3), bench::random_csr(2000, 2000, 50, 4), 2000);
    const product* w[n_workloads] = {&random, &laplace, &dense_rows};
    return *w[which];
}

// An output as the host creates it: zero-filled, or uninitialised.
struct host_array {
    index* p;
    host_array(index n, bool zeroed)
    {
        const std::size_t k = static_cast<std::size_t>(n > 0 ? n : 1);
        p = static_cast<index*>(zeroed ? std::calloc(k, sizeof(index)) : std::malloc(k * sizeof(index)));
    }
    ~host_array() { std::free(p); }
};

// Arguments: workload, threads, output (0 calloc, 1 malloc). pass: 0 row pointers, 1 column
// indices; checked: the kernel, else the plain marker loop.
void run(benchmark::State& state, int pass, bool checked)
{
    const product& w = workload(static_cast<int>(state.range(0)));
    const spk::run_opts opts{static_cast<int>(state.range(1))};
    const bool zeroed = state.range(2) == 0;
    const index len = pass ? w.nnz : w.a.rows() + 1;
    const spk::tensor_in a = view(w.a, 3, 4), b = view(w.b, 5, 6);
    for (auto _ : state) {
        host_array outv(len, zeroed);
        const spk::index_out c{outv.p, len, pass ? 7 : 3};
        spk::status s;
        if (checked)
            s = pass ? spk::bond1_colidx(w.a.rows(), w.m, a, b, c, opts)
                     : spk::bond1_rowptr(w.a.rows(), w.m, a, b, c, opts);
        else if (pass)
            ref::marker_colidx(w.m, w.a, w.b, outv.p);
        else
            ref::marker_rowptr(w.m, w.a, w.b, outv.p);
        if (!s) state.SkipWithError("kernel failed");
        benchmark::DoNotOptimize(outv.p);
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

const int thread_counts[] = {1, 2, 4, 8};

double ns(const bench::best_runs& best, const char* fn, int w, int threads, int out)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s/%d/%d/%d", fn, w, threads, out);
    const auto it = best.find(name);
    return it == best.end() ? 0 : it->second.sec * 1e9 / it->second.counter("candidates");
}

void print_table(const bench::best_runs& best)
{
    for (int out = 0; out < 2; out++) {
        std::printf("\nfastest runs, ns per candidate, output %s\n%-32s %-7s %9s %6s", out ? "malloc" : "calloc",
                    "workload", "pass", "unchecked", "ratio");
        for (int t : thread_counts) std::printf(" %6dT", t);
        std::printf("  speedup at 8T\n");
        for (int w = 0; w < n_workloads; w++)
            for (const char* pass : {"rowptr", "colidx", "pair"}) {
                auto get = [&](const char* kind, int t) {
                    char fn[40];
                    if (pass[0] != 'p') {
                        std::snprintf(fn, sizeof fn, "%s_%s", pass, kind);
                        return ns(best, fn, w, t, out);
                    }
                    std::snprintf(fn, sizeof fn, "rowptr_%s", kind);
                    const double r = ns(best, fn, w, t, out);
                    std::snprintf(fn, sizeof fn, "colidx_%s", kind);
                    const double c = ns(best, fn, w, t, out);
                    return r > 0 && c > 0 ? r + c : 0;
                };
                const double u = get("unchecked", 1), one = get("checked", 1);
                std::printf("%-32s %-7s %9.2f %6.3f", labels[w], pass, u, u > 0 ? one / u : 0);
                for (int t : thread_counts) std::printf(" %7.2f", get("checked", t));
                const double eight = get("checked", 8);
                std::printf("  %6.2fx\n", eight > 0 ? one / eight : 0);
            }
    }
}

}  // namespace

const std::vector<std::int64_t> all_threads{1, 2, 4, 8}, one_thread{1};

#define PASS(f, threads)                                                                         \
    BENCHMARK(f)                                                                                 \
        ->ArgsProduct({{0, 1, 2}, threads, {0, 1}})                                              \
        ->Unit(benchmark::kMillisecond)                                                          \
        ->UseRealTime()                                                                          \
        ->Repetitions(7)                                                                         \
        ->ComputeStatistics("min", bench::fastest)
PASS(rowptr_checked, all_threads);
PASS(colidx_checked, all_threads);
PASS(rowptr_unchecked, one_thread);
PASS(colidx_unchecked, one_thread);

int main(int argc, char** argv) { return bench::main_with_table(argc, argv, print_table); }
