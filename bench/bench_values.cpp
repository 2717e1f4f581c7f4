// bench_values: A's values by product term of the random product, in ns per term.
//
// Also in bytes written per second against memcpy writing the same number of bytes in the same run.
//
// Run with --benchmark_enable_random_interleaving=true: the machine's other load only ever adds
// time, so every figure is the fastest of the repetitions, and interleaving lets the kernels and
// memcpy see the same conditions. The summary at the end sets each kernel against memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "core/values.h"
#include "fastest.h"
#include "workloads.h"

namespace {

using bench::csr;
using spk::index;

constexpr index block = 4;      // states per state block
constexpr index max_states = 16;

struct product {
    csr a, b;
    index terms;
};

// 200 000 rows of A with 8 entries, each selecting a random row of a 200 000 x 200 000 B with 8.
const product& workload()
{
    static const product p = [] {
        product w{bench::random_csr(200000, 200000, 8, 1), bench::random_csr(200000, 200000, 8, 2), 0};
        w.terms = bench::candidates(w.a, w.b);
        return w;
    }();
    return p;
}

// A's values for `states` states, made once per count.
const std::vector<double>& vals_a(index states)
{
    static std::map<index, std::vector<double>> made;
    auto& v = made[states];
    if (v.empty()) {
        std::mt19937_64 rng(static_cast<std::uint64_t>(states));
        std::uniform_real_distribution<double> x(-1, 1);
        v.resize(static_cast<std::size_t>(states) * workload().a.colidx.size());
        for (double& e : v) e = x(rng);
    }
    return v;
}

// The outputs of every run and the source of memcpy, each as large as the largest output and
// written through once, so that no timed run faults in a page.
struct pools {
    std::vector<double> term_vals;
    std::vector<index> term_colidx;
    std::vector<char> source;
};
pools& pool()
{
    static pools p = [] {
        const std::size_t terms = static_cast<std::size_t>(workload().terms);
        return pools{std::vector<double>(terms * (max_states + 1)), std::vector<index>(terms),
                     std::vector<char>(terms * (max_states + 1) * sizeof(double), 1)};
    }();
    return p;
}

index out_rows(index states, bool sum) { return sum || states == 1 ? 1 : states; }

void set_counters(benchmark::State& state, index terms, double bytes)
{
    using benchmark::Counter;
    state.counters["ns_per_term"] =
        Counter(static_cast<double>(terms) * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["GB_per_s"] = Counter(bytes * 1e-9, Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = bytes;  // what the summary matches kernels and memcpy by
    state.counters["terms"] = static_cast<double>(terms);
}

// Args: states, sum_states.
void kernel(benchmark::State& state, bool with_colidx)
{
    const product& w = workload();
    const index states = state.range(0);
    const bool sum = state.range(1) != 0;
    const index rows = out_rows(states, sum);
    const std::vector<double>& va = vals_a(states);
    pools& p = pool();
    const spk::tensor_in a{{w.a.rowptr.data(), static_cast<index>(w.a.rowptr.size())},
                            {w.a.colidx.data(), static_cast<index>(w.a.colidx.size())},
                            static_cast<index>(w.a.colidx.size()),
                            {va.data(), static_cast<index>(va.size())},
                            states};
    const spk::tensor_in b{{w.b.rowptr.data(), static_cast<index>(w.b.rowptr.size())},
                            {w.b.colidx.data(), static_cast<index>(w.b.colidx.size())},
                            static_cast<index>(w.b.colidx.size()),
                            {},
                            0};
    const spk::term_layout how{{block}, {rows}};
    const spk::value_out term_vals{p.term_vals.data(), rows * w.terms};
    const spk::index_out term_colidx{p.term_colidx.data(), w.terms};
    for (auto _ : state) {
        const spk::status s = with_colidx ? spk::expand_vals_colidx(w.a.rows(), how, a, b, term_vals, term_colidx)
                                           : spk::expand_vals(w.a.rows(), how, a, b, term_vals);
        if (!s) state.SkipWithError("kernel failed");
        benchmark::ClobberMemory();
    }
    set_counters(state, w.terms, 8.0 * static_cast<double>(w.terms * (rows + (with_colidx ? 1 : 0))));
}

// Args: rows of term_vals, with term_colidx: the same bytes as the kernel writes, in one memcpy.
void copy(benchmark::State& state)
{
    const index terms = workload().terms;
    const std::size_t bytes = 8 * static_cast<std::size_t>(terms * (state.range(0) + state.range(1)));
    pools& p = pool();
    for (auto _ : state) {
        std::memcpy(p.term_vals.data(), p.source.data(), bytes);
        benchmark::ClobberMemory();
    }
    set_counters(state, terms, static_cast<double>(bytes));
}

// Every kernel: ns per term, and the bytes it writes against memcpy of the same bytes.
void print_table(const bench::best_runs& best)
{
    const std::map<double, double> memcpy_sec = bench::memcpy_seconds(best);
    std::printf("\n%-28s %10s %12s %14s %10s\n", "kernel (states/sum)", "ns/term", "GB/s written",
                "memcpy GB/s", "of memcpy");
    for (const auto& [name, b] : best) {
        if (name.rfind("copy", 0) == 0) continue;
        const auto [gbs, mgbs] = bench::rates_of(b, memcpy_sec);
        std::printf("%-28s %10.2f %12.2f %14.2f %9.0f%%\n", name.c_str(), b.sec / b.counter("terms") * 1e9, gbs,
                    mgbs, mgbs > 0 ? 100 * gbs / mgbs : 0.0);
    }
}


}  // namespace

BENCHMARK_CAPTURE(kernel, vals, false)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"states", "sum"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", bench::fastest);
BENCHMARK_CAPTURE(kernel, vals_colidx, true)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"states", "sum"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", bench::fastest);
BENCHMARK(copy)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"rows", "colidx"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", bench::fastest);

int main(int argc, char** argv) { return bench::main_with_table(argc, argv, print_table); }
