// bench_multifactor: the three multi-factor pattern kernels in ns per candidate.
//
// Also the marker tables each phase allocates, measured at the allocator.
//
// Workload: 50 000 rows of A with 6 entries each, nj = nk = 64, B of 64 rows with 4 sorted
// columns each. A candidate is one (entry of a phase's left operand, entry of the B row it
// scans) pairing, summed over the phases. Run with --benchmark_enable_random_interleaving=true;
// the machine's other load only ever adds time, so the figure is the fastest repetition.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/multifactor.h"
#include "core/scratch.h"
#include "tests/support/multifactor_reference.h"
#include "tests/support/spans.h"
#include "fastest.h"

// The kernels' scratch comes from calloc: while `tracking`, every calloc block and its release
// is recorded, so the benchmark reports the tables as the allocator saw them. Not under the
// address sanitizer, which owns calloc itself.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void __libc_free(void*);
namespace {
bool tracking = false;
struct block {
    void* p;
    size_t bytes;
};
block live[8];                 // blocks alive now
size_t live_bytes = 0, peak_bytes = 0;
std::vector<size_t> sizes;     // every block, in order of allocation
}  // namespace
extern "C" void* calloc(size_t n, size_t s)
{
    void* p = __libc_calloc(n, s);
    if (tracking && p) {
        for (block& b : live)
            if (!b.p) {
                b = {p, n * s};
                break;
            }
        live_bytes += n * s;
        peak_bytes = std::max(peak_bytes, live_bytes);
        sizes.push_back(n * s);
    }
    return p;
}
extern "C" void free(void* p)
{
    if (tracking && p)
        for (block& b : live)
            if (b.p == p) {
                live_bytes -= b.bytes;
                b = {nullptr, 0};
            }
    __libc_free(p);
}
#define TRACKED 1
#endif

namespace {

using spk::index;
using mfref::tensor;

struct workload {
    index nrows, nj, nk, e;
    std::vector<index> a_rowptr, a_colidx, b_rowptr, b_colidx;
    std::vector<index> t1_rowptr, t2_rowptr, t_rowptr;  // intermediates of the sorted kernels
    index nnz_t1, nnz_t2, nnz_r;
    index candidates;
    std::vector<index> tc_rowptr;  // bond2 intermediate, C = B
    index tc_nnz, rc_nnz, tc_candidates;
};

index scanned(const tensor& left, const mfref::csr& b, std::size_t J, bool sorted)
{
    index c = 0;
    for (const auto& row : left)
        for (const auto& x : row)
            for (index q = b.rowptr[static_cast<std::size_t>(x[J] - 1)]; q < b.rowptr[static_cast<std::size_t>(x[J])]; q++)
                c += !sorted || b.colidx[static_cast<std::size_t>(q - 1)] >= x[J + 1];
    return c;
}

index nnz_of(const tensor& t) { return mfref::rowptr_of(t).back() - 1; }

// K = 2 for the pair kernels, 3 for the triple kernel.
const workload& load(int K)
{
    static workload w[2];
    workload& x = w[K - 2];
    if (!x.a_rowptr.empty()) return x;
    std::mt19937_64 rng(K);
    x.nrows = 50000, x.nj = 64, x.nk = 64;
    const mfref::csr b = [&] {
        mfref::csr m{{1}, {}};
        for (index i = 0; i < 64; i++) {
            std::vector<index> all(64);
            for (index c = 0; c < 64; c++) all[static_cast<std::size_t>(c)] = c + 1;
            std::shuffle(all.begin(), all.end(), rng);
            all.resize(4);
            std::sort(all.begin(), all.end());
            m.colidx.insert(m.colidx.end(), all.begin(), all.end());
            m.rowptr.push_back(static_cast<index>(m.colidx.size()) + 1);
        }
        return m;
    }();
    x.b_rowptr = b.rowptr, x.b_colidx = b.colidx;
    tensor a(static_cast<std::size_t>(x.nrows));
    std::uniform_int_distribution<index> j(1, 64);
    for (auto& row : a)
        for (int k = 0; k < 6; k++) row.push_back(K == 2 ? mfref::tuple{j(rng), j(rng)} : mfref::tuple{j(rng), j(rng), j(rng)});
    x.a_rowptr = mfref::rowptr_of(a);
    x.a_colidx = mfref::colidx_of(a, static_cast<std::size_t>(K));
    x.e = static_cast<index>(x.a_rowptr.back() - 1);
    if (K == 2) {
        const tensor t = mfref::step(a, b, 1, false), r = mfref::step(t, b, 0, true);
        x.t_rowptr = mfref::rowptr_of(t), x.nnz_t1 = nnz_of(t), x.nnz_r = nnz_of(r);
        x.candidates = scanned(a, b, 1, false) + scanned(t, b, 0, true);
        const tensor rc = mfref::step(t, b, 0, false);
        x.tc_rowptr = x.t_rowptr, x.tc_nnz = x.nnz_t1, x.rc_nnz = nnz_of(rc);
        x.tc_candidates = scanned(a, b, 1, false) + scanned(t, b, 0, false);
    } else {
        const tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
        const tensor r = mfref::step(t2, b, 0, true);
        x.t1_rowptr = mfref::rowptr_of(t1), x.t2_rowptr = mfref::rowptr_of(t2);
        x.nnz_t1 = nnz_of(t1), x.nnz_t2 = nnz_of(t2), x.nnz_r = nnz_of(r);
        x.candidates = scanned(a, b, 2, false) + scanned(t1, b, 1, true) + scanned(t2, b, 0, true);
    }
    return x;
}

using support::in;
using support::out;

spk::tensor_in a_of(const workload& w) { return {in(w.a_rowptr), in(w.a_colidx), w.e, {}}; }
spk::tensor_in b_of(const workload& w) { return {in(w.b_rowptr), in(w.b_colidx), static_cast<index>(w.b_colidx.size()), {}}; }

// Runs `kernel` under the benchmark, then once more with the allocator tracked, and reports the
// tables against the sizes the extents give.
template <class Kernel>
void run(benchmark::State& state, index candidates, std::vector<std::vector<index>> extents, Kernel kernel)
{
    for (auto _ : state) {
        if (!kernel()) state.SkipWithError("kernel failed");
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(candidates) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::size_t expect_peak = 0;
    std::vector<std::size_t> expect;
    for (const auto& ext : extents) {
        index count;
        std::size_t bytes = 0;
        if (ext.size() == 2) spk::scratch_size({ext[0], ext[1]}, &count, &bytes);
        else spk::scratch_size({ext[0], ext[1], ext[2]}, &count, &bytes);
        expect.push_back(bytes);
        expect_peak = std::max(expect_peak, bytes);
    }
    state.counters["peak_table_KiB"] = static_cast<double>(expect_peak) / 1024;
#ifdef TRACKED
    sizes.clear();
    live_bytes = peak_bytes = 0;
    tracking = true;
    const bool ok = kernel();
    tracking = false;
    char label[200];
    int len = std::snprintf(label, sizeof label, "%s", ok ? "tables KiB:" : "failed");
    for (std::size_t k = 0; k < sizes.size() && len < 150; k++)
        len += std::snprintf(label + len, sizeof label - static_cast<std::size_t>(len), " %zu", sizes[k] / 1024);
    const bool match = sizes == std::vector<size_t>(expect.begin(), expect.end()) && peak_bytes == expect_peak;
    std::snprintf(label + len, sizeof label - static_cast<std::size_t>(len), "%s",
                  match ? " = 8*extents, one at a time" : " DIFFER from 8*extents");
    state.counters["peak_scratch_KiB"] = static_cast<double>(peak_bytes) / 1024;
    state.SetLabel(label);
#endif
}

void bond2(benchmark::State& state)
{
    const workload& w = load(2);
    std::vector<index> r(static_cast<std::size_t>(w.rc_nnz * 2)), t(static_cast<std::size_t>(w.tc_nnz * 2));
    run(state, w.tc_candidates, {{w.nj, w.nk}, {w.nk, w.nk}}, [&] {
        return static_cast<bool>(spk::contract_pair_pattern({w.nrows, w.nj, w.nk, w.nk}, a_of(w), b_of(w), b_of(w),
                                                             {in(w.tc_rowptr), out(t), w.tc_nnz}, {out(r), w.rc_nnz}));
    });
}

void outer2(benchmark::State& state)
{
    const workload& w = load(2);
    std::vector<index> r(static_cast<std::size_t>(w.nnz_r * 3)), t(static_cast<std::size_t>(w.nnz_t1 * 2));
    run(state, w.candidates, {{w.nj, w.nk}, {w.nk, w.nk}}, [&] {
        return static_cast<bool>(spk::sorted_pair_pattern({w.nrows, w.nj, w.nk}, a_of(w), b_of(w),
                                                           {in(w.t_rowptr), out(t), w.nnz_t1}, {out(r), w.nnz_r}));
    });
}

void outer3(benchmark::State& state)
{
    const workload& w = load(3);
    std::vector<index> r(static_cast<std::size_t>(w.nnz_r * 4)), t2(static_cast<std::size_t>(w.nnz_t2 * 3)),
        t1(static_cast<std::size_t>(w.nnz_t1 * 3));
    run(state, w.candidates, {{w.nj, w.nj, w.nk}, {w.nj, w.nk, w.nk}, {w.nk, w.nk, w.nk}}, [&] {
        return static_cast<bool>(spk::sorted_triple_pattern({w.nrows, w.nj, w.nk}, a_of(w), b_of(w),
                                                             {in(w.t1_rowptr), out(t1), w.nnz_t1},
                                                             {in(w.t2_rowptr), out(t2), w.nnz_t2}, {out(r), w.nnz_r}));
    });
}

}  // namespace

#define KERNEL(f)                                                                                 \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly()->ComputeStatistics( \
        "min", bench::fastest)
KERNEL(bond2);
KERNEL(outer2);
KERNEL(outer3);

BENCHMARK_MAIN();
