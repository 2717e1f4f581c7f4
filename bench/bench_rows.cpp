// bench_rows: gathers, scalings and span labels, in bytes moved per second against memcpy.
//
// memcpy moves the same number of bytes in the same run.
//
// Run with --benchmark_enable_random_interleaving=true: the machine's other load only ever adds
// time, so every figure is the fastest of the repetitions, and interleaving lets the kernels and
// memcpy see the same conditions. The summary at the end sets each kernel against memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/gather.h"
#include "core/labels.h"
#include "core/scale.h"
#include "fastest.h"

namespace {

using spk::index;

// The gather: a source of 1 000 000 rows of 4..12 entries (8 on average) with 3 index columns
// and up to 4 states, and a list of all its rows, in increasing or in random order.
constexpr index g_rows = 1000000, g_k = 3, g_states = 4;
// The scalings: 2000 x 20 000. The labels: a 100 000 x 9 grid, 8 blocks of 0..16 entries a row.
constexpr index s_m = 2000, s_n = 20000;
constexpr index l_rows = 100000, l_cols = 9;

struct gather_data {
    std::vector<index> rowptr, colidx, sorted, shuffled;
    std::vector<double> vals;
    index nnz = 0;
    std::vector<index> rowptr_out, colidx_out;
    std::vector<double> vals_out;
};

const gather_data& gather_workload()
{
    static const gather_data d = [] {
        gather_data w;
        std::mt19937_64 rng(1);
        std::uniform_int_distribution<index> len(4, 12), col(1, g_rows);
        w.rowptr.push_back(1);
        for (index i = 0; i < g_rows; i++) w.rowptr.push_back(w.rowptr.back() + len(rng));
        w.nnz = w.rowptr.back() - 1;
        w.colidx.resize(static_cast<std::size_t>(w.nnz * g_k));
        for (index& c : w.colidx) c = col(rng);
        w.vals.resize(static_cast<std::size_t>(w.nnz * g_states));
        std::uniform_real_distribution<double> x(-1, 1);
        for (double& v : w.vals) v = x(rng);
        w.sorted.resize(static_cast<std::size_t>(g_rows));
        std::iota(w.sorted.begin(), w.sorted.end(), index{1});
        w.shuffled = w.sorted;
        std::shuffle(w.shuffled.begin(), w.shuffled.end(), rng);
        w.rowptr_out.resize(w.rowptr.size());
        w.colidx_out.resize(w.colidx.size());
        w.vals_out.resize(w.vals.size());
        return w;
    }();
    return d;
}

struct scale_data {
    std::vector<double> a, v, c;
};
const scale_data& scale_workload()
{
    static const scale_data d = [] {
        scale_data w{std::vector<double>(static_cast<std::size_t>(s_m * s_n)),
                     std::vector<double>(static_cast<std::size_t>(std::max(s_m, s_n))),
                     std::vector<double>(static_cast<std::size_t>(s_m * s_n))};
        std::mt19937_64 rng(2);
        std::uniform_real_distribution<double> x(-1, 1);
        for (double& e : w.a) e = x(rng);
        for (double& e : w.v) e = x(rng);
        return w;
    }();
    return d;
}

struct label_data {
    std::vector<index> blkptr, labels;
};
label_data& label_workload()
{
    static label_data d = [] {
        label_data w;
        w.blkptr.resize(static_cast<std::size_t>(l_rows * l_cols));
        std::mt19937_64 rng(3);
        std::uniform_int_distribution<index> len(0, 16);
        index t = 1;
        for (index i = 0; i < l_rows; i++)
            for (index c = 0; c < l_cols; c++) {
                if (c > 0) t += len(rng);
                w.blkptr[static_cast<std::size_t>(c * l_rows + i)] = t;
            }
        w.labels.resize(static_cast<std::size_t>(t - 1));
        return w;
    }();
    return d;
}

// Bytes each workload moves: the gather writes T entries of k indices and S values and n+1
// pointers; a scaling writes C; the labels are written once.
double gather_bytes(index states)
{
    const gather_data& w = gather_workload();
    return 8.0 * static_cast<double>(w.nnz * (g_k + states) + g_rows + 1);
}
double scale_bytes() { return 8.0 * static_cast<double>(s_m * s_n); }
double label_bytes() { return 8.0 * static_cast<double>(label_workload().labels.size()); }

void set_bytes(benchmark::State& state, double bytes)
{
    state.counters["GB_per_s"] = benchmark::Counter(bytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = bytes;  // what the summary matches kernels and memcpy by
}

// The plain row loop the kernels are measured against: the algorithm's loop with block copies,
// no checks and no fetching ahead.
void plain_gather(index n, index e, index k, index s, const index* rowptr, const index* colidx,
                  const double* vals, const index* pick, index* rowptr_out, index* colidx_out,
                  double* vals_out)
{
    index t = 1;
    rowptr_out[0] = 1;
    for (index j = 0; j < n; j++) {
        const index r = pick[j], start = rowptr[r - 1], len = rowptr[r] - start;
        if (len > 0) {
            std::memcpy(vals_out + (t - 1) * s, vals + (start - 1) * s, static_cast<std::size_t>(len * s) * 8);
            for (index c = 0; c < k; c++)
                std::memcpy(colidx_out + c * e + t - 1, colidx + c * e + start - 1, static_cast<std::size_t>(len) * 8);
            t += len;
        }
        rowptr_out[j + 1] = t;
    }
}

// Args: states, random order. which: 0 gather_rows, 1 the plain loop.
void gather(benchmark::State& state, int which)
{
    const gather_data& w = gather_workload();
    gather_data& out = const_cast<gather_data&>(w);
    const index s = state.range(0);
    const std::vector<index>& list = state.range(1) ? w.shuffled : w.sorted;
    const index e = w.nnz;
    const spk::tensor_in src{{w.rowptr.data(), static_cast<index>(w.rowptr.size()), 1},
                              {w.colidx.data(), static_cast<index>(w.colidx.size()), 2}, e,
                              {w.vals.data(), s * e, 3}, s};
    const spk::index_in pick{list.data(), g_rows, 5};
    const spk::tensor_out dst{{out.rowptr_out.data(), static_cast<index>(w.rowptr_out.size()), 1},
                               {out.colidx_out.data(), static_cast<index>(w.colidx_out.size()), 2}, e,
                               {out.vals_out.data(), s * e, 3}, s};
    for (auto _ : state) {
        spk::status st;
        if (which == 0)
            st = spk::gather_rows(src, pick, g_rows, dst);
        else
            plain_gather(g_rows, e, g_k, s, src.rowptr.p, src.colidx.p, src.vals.p, pick.p, dst.rowptr.p,
                         dst.colidx.p, dst.vals.p);
        if (!st) state.SkipWithError("kernel failed");
        benchmark::ClobberMemory();
    }
    set_bytes(state, gather_bytes(s));
}

// which: 0 scale_rows, 1 scale_columns.
void scale(benchmark::State& state, int which)
{
    const scale_data& w = scale_workload();
    const spk::dense_in a{{w.a.data(), s_m * s_n, 1}, s_m, s_n};
    const spk::value_in v{w.v.data(), static_cast<index>(w.v.size()), 2};
    const spk::value_out c{const_cast<double*>(w.c.data()), s_m * s_n, 1};
    for (auto _ : state) {
        const spk::status st = which == 0 ? spk::scale_rows(a, v, c) : spk::scale_columns(a, v, c);
        if (!st) state.SkipWithError("kernel failed");
        benchmark::ClobberMemory();
    }
    set_bytes(state, scale_bytes());
}

void labels(benchmark::State& state)
{
    label_data& w = label_workload();
    const spk::grid_in blk{{w.blkptr.data(), static_cast<index>(w.blkptr.size()), 1}, l_rows, l_cols - 1, {}};
    const spk::index_out out{w.labels.data(), static_cast<index>(w.labels.size()), 2};
    for (auto _ : state) {
        if (!spk::label_spans(blk, out)) state.SkipWithError("kernel failed");
        benchmark::ClobberMemory();
    }
    set_bytes(state, label_bytes());
}

// Arg: 0 the gather's bytes with 1 state, 1 with 4 states, 2 a scaling's, 3 the labels'.
void copy(benchmark::State& state)
{
    const double b = state.range(0) == 0 ? gather_bytes(1)
                     : state.range(0) == 1 ? gather_bytes(g_states)
                     : state.range(0) == 2 ? scale_bytes()
                                            : label_bytes();
    const std::size_t bytes = static_cast<std::size_t>(b);
    static std::vector<char> from, to;
    const std::size_t most = static_cast<std::size_t>(std::max(gather_bytes(g_states), scale_bytes()));
    if (from.size() < most) {
        from.assign(most, 1);
        to.assign(most, 0);
    }
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    set_bytes(state, b);
}

// Every kernel against memcpy of the same bytes, and the gathers against the plain row loop.
void print_table(const bench::best_runs& best)
{
    const std::map<double, double> memcpy_sec = bench::memcpy_seconds(best);
    std::map<std::string, double> plain_sec;  // states/order -> fastest plain loop
    for (const auto& [name, b] : best)
        if (name.rfind("gather/plain/", 0) == 0) plain_sec[name.substr(13)] = b.sec;
    std::printf("\n%-40s %9s %12s %12s %10s %12s\n", "kernel", "ms", "GB/s", "memcpy GB/s", "of memcpy",
                "vs plain");
    for (const auto& [name, b] : best) {
        if (name.rfind("copy", 0) == 0) continue;
        const auto [gbs, mgbs] = bench::rates_of(b, memcpy_sec);
        const std::size_t slash = name.find('/', 7);
        const auto p = name.rfind("gather/", 0) == 0 && slash != std::string::npos
                           ? plain_sec.find(name.substr(slash + 1))
                           : plain_sec.end();
        char vs[32] = "";
        if (p != plain_sec.end()) std::snprintf(vs, sizeof vs, "%.2fx", p->second / b.sec);
        std::printf("%-40s %9.2f %12.2f %12.2f %9.0f%% %12s\n", name.c_str(), b.sec * 1e3, gbs, mgbs,
                    mgbs > 0 ? 100 * gbs / mgbs : 0.0, vs);
    }
}


}  // namespace

#define REPEATED(b) b->Unit(benchmark::kMillisecond)->Repetitions(10)->ComputeStatistics("min", bench::fastest)

REPEATED(BENCHMARK_CAPTURE(gather, rows, 0)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"states", "random"}));
REPEATED(BENCHMARK_CAPTURE(gather, plain, 1)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"states", "random"}));
REPEATED(BENCHMARK_CAPTURE(scale, rows, 0));
REPEATED(BENCHMARK_CAPTURE(scale, columns, 1));
REPEATED(BENCHMARK(labels));
REPEATED(BENCHMARK(copy)->DenseRange(0, 3));

int main(int argc, char** argv) { return bench::main_with_table(argc, argv, print_table); }
