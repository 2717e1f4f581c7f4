// bench_peers: the product pattern C = A*B (both symbolic passes) against CSparse, GraphBLAS and
// Eigen on the same inputs, in ns per candidate (one pairing of an entry of A with an entry of
// the B row it selects), and one table of ratios at the end: each peer's median time divided by
// ours, so above 1 we are faster.
//
//   bench_peers [--peers_threads=N] [Google Benchmark flags]
//
// Defaults: --benchmark_repetitions=7 --benchmark_display_aggregates_only=true
// --benchmark_enable_random_interleaving=true (the repetitions of all candidates are shuffled, so
// the machine's other load falls on all of them alike); N = min(8, hardware threads) for the
// multi-threaded GraphBLAS runs. The table at the end takes each candidate's median.
//
// What is timed, per candidate:
//   ours      bond1_rowptr into a fresh std::vector (n+1, zero-filled), then bond1_colidx into a
//             fresh std::vector (nnz, zero-filled), as a host creates its output arrays.
//   CSparse   cs_dl_multiply(B^T, A^T) on pattern-only matrices (x = NULL): CSR of A is CSC of
//             A^T, so the result in CSC is C in CSR, in our order; it grows its own output.
//   GraphBLAS GrB_Matrix_new + GrB_mxm with GxB_ANY_PAIR_BOOL on by-row matrices (iso bool),
//             GxB_SORT left at its default (rows may stay jumbled), then GrB_Matrix_nvals to
//             finish any pending work; at 1 thread and at N threads.
//   Eigen     C = A*B of SparseMatrix<bool, RowMajor, int64_t> (values are all true, ignored).
// Every candidate frees its output inside the timed loop. Building and importing A and B is
// setup, outside the timing. Before any timing, every peer's output on every workload is checked
// against ours: CSparse element for element (0-based against 1-based), GraphBLAS and Eigen row by
// row as sets; a mismatch aborts.
//
// Random rows hold distinct columns (drawn uniformly, duplicates redrawn), sorted: GraphBLAS and
// Eigen require duplicate-free rows, and every candidate gets the very same input.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
extern "C" {  // GraphBLAS.h declares its C API without a linkage block of its own
#include <GraphBLAS.h>
}
#include <suitesparse/cs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/pattern.h"

namespace {

using core::index;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "bench_peers: %s\n", what.c_str());
    std::exit(1);
}

// A compressed-row pattern, 1-based as our kernels take it.
struct csr {
    index rows = 0, cols = 0;
    std::vector<index> rowptr{1}, colidx;
    index nnz() const { return static_cast<index>(colidx.size()); }
};

// ---- The one call site of our kernels (core/pattern.h with core::tensor_in views). ----------
// C = A*B, pattern only, both passes. fresh: into newly allocated, zero-filled std::vectors, as
// a host creates its outputs (rowptr n+1, then colidx nnz); else into c's vectors as they are
// (already large enough: the preallocated variant, to show what the allocation costs).
struct our_c {
    std::vector<index> rowptr, colidx;
};
void ours(const csr& a, const csr& b, our_c& c, bool fresh, int threads = 1)
{
    const core::run_opts opts{threads};
    const core::tensor_in ta{{a.rowptr.data(), static_cast<index>(a.rowptr.size()), 1},
                             {a.colidx.data(), a.nnz(), 2}, a.nnz(), {}, 0};
    const core::tensor_in tb{{b.rowptr.data(), static_cast<index>(b.rowptr.size()), 3},
                             {b.colidx.data(), b.nnz(), 4}, b.nnz(), {}, 0};
    if (fresh) c.rowptr = std::vector<index>(static_cast<std::size_t>(a.rows + 1));
    if (!core::bond1_rowptr(a.rows, b.cols, ta, tb, {c.rowptr.data(), a.rows + 1, 1}, opts)) die("bond1_rowptr failed");
    const index nnz = c.rowptr.back() - 1;
    if (fresh) c.colidx = std::vector<index>(static_cast<std::size_t>(nnz));
    if (!core::bond1_colidx(a.rows, b.cols, ta, tb, {c.colidx.data(), nnz, 1}, opts)) die("bond1_colidx failed");
}
// ----------------------------------------------------------------------------------------------

// rows rows of per_row distinct columns, uniform in 1..cols, sorted.
csr random_csr(index rows, index cols, index per_row, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<index> col(1, cols);
    csr t;
    t.rows = rows;
    t.cols = cols;
    t.colidx.reserve(static_cast<std::size_t>(rows * per_row));
    std::vector<index> row;
    for (index i = 0; i < rows; i++) {
        row.clear();
        while (static_cast<index>(row.size()) < per_row) {
            const index c = col(rng);
            if (std::find(row.begin(), row.end(), c) == row.end()) row.push_back(c);
        }
        std::sort(row.begin(), row.end());
        t.colidx.insert(t.colidx.end(), row.begin(), row.end());
        t.rowptr.push_back(t.nnz() + 1);
    }
    return t;
}

// The 5-point Laplacian of a k-by-k grid: k*k rows and columns, up to 5 entries a row, sorted.
csr laplacian_2d(index k)
{
    csr t;
    t.rows = t.cols = k * k;
    for (index y = 0; y < k; y++)
        for (index x = 0; x < k; x++) {
            const index r = y * k + x + 1;
            if (y > 0) t.colidx.push_back(r - k);
            if (x > 0) t.colidx.push_back(r - 1);
            t.colidx.push_back(r);
            if (x + 1 < k) t.colidx.push_back(r + 1);
            if (y + 1 < k) t.colidx.push_back(r + k);
            t.rowptr.push_back(t.nnz() + 1);
        }
    return t;
}

index candidates(const csr& a, const csr& b)
{
    index c = 0;
    for (index j : a.colidx) c += b.rowptr[static_cast<std::size_t>(j)] - b.rowptr[static_cast<std::size_t>(j - 1)];
    return c;
}

// ---- The peers' copies of A and B, built once per workload. ----------------------------------

// A CSR pattern as a CSC cs_dl of its transpose, 0-based, x = NULL.
struct cs_copy {
    std::vector<cs_long_t> p, i;
    cs_dl m{};
    explicit cs_copy(const csr& t)
    {
        for (index v : t.rowptr) p.push_back(v - 1);
        for (index v : t.colidx) i.push_back(v - 1);
        m.nzmax = t.nnz();
        m.m = t.cols;
        m.n = t.rows;
        m.p = p.data();
        m.i = i.data();
        m.x = nullptr;
        m.nz = -1;
    }
};

void grb_ok(GrB_Info info, const char* what)
{
    if (info != GrB_SUCCESS && info != GrB_NO_VALUE) die(std::string(what) + " failed, GrB_Info " + std::to_string(info));
}

// An iso bool GraphBLAS matrix by row, imported from a copy of the pattern (GraphBLAS owns it).
GrB_Matrix grb_import(const csr& t)
{
    const std::size_t np = t.rowptr.size(), nz = std::max<std::size_t>(t.colidx.size(), 1);
    auto* ap = static_cast<GrB_Index*>(std::malloc(np * sizeof(GrB_Index)));
    auto* aj = static_cast<GrB_Index*>(std::malloc(nz * sizeof(GrB_Index)));
    auto* ax = static_cast<bool*>(std::malloc(sizeof(bool)));
    if (!ap || !aj || !ax) die("out of memory");
    for (std::size_t k = 0; k < np; k++) ap[k] = static_cast<GrB_Index>(t.rowptr[k] - 1);
    for (std::size_t k = 0; k < t.colidx.size(); k++) aj[k] = static_cast<GrB_Index>(t.colidx[k] - 1);
    *ax = true;
    GrB_Matrix m = nullptr;
    void* vx = ax;
    grb_ok(GxB_Matrix_import_CSR(&m, GrB_BOOL, static_cast<GrB_Index>(t.rows), static_cast<GrB_Index>(t.cols), &ap,
                                 &aj, &vx, np * sizeof(GrB_Index), nz * sizeof(GrB_Index), sizeof(bool), true, false,
                                 nullptr),
           "GxB_Matrix_import_CSR");
    return m;
}

using eigen_pattern = Eigen::SparseMatrix<bool, Eigen::RowMajor, std::int64_t>;

eigen_pattern eigen_copy(const csr& t)
{
    std::vector<std::int64_t> outer, inner;
    for (index v : t.rowptr) outer.push_back(v - 1);
    for (index v : t.colidx) inner.push_back(v - 1);
    std::vector<char> vals(t.colidx.size() + 1, 1);
    return Eigen::Map<const eigen_pattern>(t.rows, t.cols, t.nnz(), outer.data(), inner.data(),
                                           reinterpret_cast<const bool*>(vals.data()));
}

struct workload {
    std::string name, label;
    csr a, b;
    index cand = 0, nnz_c = 0;
    std::unique_ptr<cs_copy> cs_at, cs_bt;
    GrB_Matrix grb_a = nullptr, grb_b = nullptr;
    eigen_pattern eig_a, eig_b;
};

int grb_threads = 8;

// ---- The candidates, each one product with its output freed. ---------------------------------

index run_ours(const workload& w)
{
    our_c c;
    ours(w.a, w.b, c, true);
    return static_cast<index>(c.colidx.size());
}

cs_dl* cs_product(const workload& w)
{
    cs_dl* c = cs_dl_multiply(&w.cs_bt->m, &w.cs_at->m);
    if (!c) die("cs_dl_multiply failed");
    return c;
}
index run_csparse(const workload& w)
{
    cs_dl* c = cs_product(w);
    const index nnz = c->p[c->n];
    cs_dl_spfree(c);
    return nnz;
}

GrB_Matrix grb_product(const workload& w)
{
    GrB_Matrix c = nullptr;
    grb_ok(GrB_Matrix_new(&c, GrB_BOOL, static_cast<GrB_Index>(w.a.rows), static_cast<GrB_Index>(w.b.cols)),
           "GrB_Matrix_new");
    grb_ok(GrB_mxm(c, nullptr, nullptr, GxB_ANY_PAIR_BOOL, w.grb_a, w.grb_b, nullptr), "GrB_mxm");
    GrB_Index nv = 0;
    grb_ok(GrB_Matrix_nvals(&nv, c), "GrB_Matrix_nvals");
    return c;
}
index run_grb(const workload& w)
{
    GrB_Matrix c = grb_product(w);
    GrB_Index nv = 0;
    GrB_Matrix_nvals(&nv, c);
    GrB_Matrix_free(&c);
    return static_cast<index>(nv);
}

index run_eigen(const workload& w)
{
    const eigen_pattern c = w.eig_a * w.eig_b;
    return static_cast<index>(c.nonZeros());
}

// ---- The checks, once per workload before any timing. ----------------------------------------

// Row i's columns, 0-based, sorted: the set to compare.
std::vector<std::vector<index>> row_sets(index n, const std::vector<index>& rowptr, const std::vector<index>& colidx,
                                         index base)
{
    std::vector<std::vector<index>> s(static_cast<std::size_t>(n));
    for (index i = 0; i < n; i++) {
        auto& r = s[static_cast<std::size_t>(i)];
        for (index p = rowptr[static_cast<std::size_t>(i)]; p < rowptr[static_cast<std::size_t>(i + 1)]; p++)
            r.push_back(colidx[static_cast<std::size_t>(p - base)] - base);
        std::sort(r.begin(), r.end());
    }
    return s;
}

// Returns nnz(C).
index check(const workload& w)
{
    our_c c;
    ours(w.a, w.b, c, true);
    const index n = w.a.rows;
    const auto want = row_sets(n, c.rowptr, c.colidx, 1);
    const auto fail = [&](const char* peer, const std::string& why) {
        die(std::string(peer) + " differs from ours on " + w.name + ": " + why);
    };
    for (const auto& r : want)
        if (std::adjacent_find(r.begin(), r.end()) != r.end()) fail("ours", "a column twice in a row");
    our_c cn;  // ours at N threads: bit for bit the same
    ours(w.a, w.b, cn, true, grb_threads);
    if (cn.rowptr != c.rowptr || cn.colidx != c.colidx) fail("ours at N threads", "not the same arrays");

    // CSparse: element for element, same order.
    {
        cs_dl* cs = cs_product(w);
        if (cs->n != n || cs->m != w.b.cols) fail("CSparse", "dimensions");
        for (index i = 0; i <= n; i++)
            if (cs->p[i] + 1 != c.rowptr[static_cast<std::size_t>(i)])
                fail("CSparse", "row pointer " + std::to_string(i + 1));
        for (std::size_t k = 0; k < c.colidx.size(); k++)
            if (cs->i[k] + 1 != c.colidx[k]) fail("CSparse", "column index " + std::to_string(k + 1));
        cs_dl_spfree(cs);
    }
    // GraphBLAS: row by row as sets, at N threads.
    {
        GxB_Global_Option_set_INT32(GxB_GLOBAL_NTHREADS, grb_threads);
        GrB_Matrix g = grb_product(w);
        GrB_Index nv = 0;
        grb_ok(GrB_Matrix_nvals(&nv, g), "GrB_Matrix_nvals");
        if (static_cast<index>(nv) != static_cast<index>(c.colidx.size())) fail("GraphBLAS", "entry count");
        std::vector<GrB_Index> I(nv), J(nv);
        GrB_Index got = nv;
        grb_ok(GrB_Matrix_extractTuples_BOOL(I.data(), J.data(), nullptr, &got, g), "GrB_Matrix_extractTuples");
        GrB_Matrix_free(&g);
        std::vector<index> rp(static_cast<std::size_t>(n + 1), 0), ci(nv);
        for (GrB_Index k = 0; k < got; k++) rp[I[k] + 1]++;
        for (index i = 0; i < n; i++) rp[static_cast<std::size_t>(i + 1)] += rp[static_cast<std::size_t>(i)];
        std::vector<index> at(rp.begin(), rp.end() - 1);
        for (GrB_Index k = 0; k < got; k++) ci[static_cast<std::size_t>(at[I[k]]++)] = static_cast<index>(J[k]);
        if (row_sets(n, rp, ci, 0) != want) fail("GraphBLAS", "a row's set of columns");
    }
    // Eigen: row by row as sets.
    {
        const eigen_pattern e = w.eig_a * w.eig_b;
        if (e.nonZeros() != static_cast<index>(c.colidx.size())) fail("Eigen", "entry count");
        std::vector<index> rp(e.outerIndexPtr(), e.outerIndexPtr() + n + 1);
        std::vector<index> ci(e.innerIndexPtr(), e.innerIndexPtr() + e.nonZeros());
        if (row_sets(n, rp, ci, 0) != want) fail("Eigen", "a row's set of columns");
    }
    return static_cast<index>(c.colidx.size());
}

// ---- Registration and the ratio table. ------------------------------------------------------

std::vector<std::unique_ptr<workload>> workloads;

workload& add(std::string name, std::string label, csr a, csr b)
{
    auto w = std::make_unique<workload>();
    w->name = std::move(name);
    w->label = std::move(label);
    w->a = std::move(a);
    w->b = std::move(b);
    w->cand = candidates(w->a, w->b);
    w->cs_at = std::make_unique<cs_copy>(w->a);
    w->cs_bt = std::make_unique<cs_copy>(w->b);
    w->grb_a = grb_import(w->a);
    w->grb_b = grb_import(w->b);
    w->eig_a = eigen_copy(w->a);
    w->eig_b = eigen_copy(w->b);
    std::fprintf(stderr, "checking %s ...\n", w->name.c_str());
    w->nnz_c = check(*w);
    workloads.push_back(std::move(w));
    return *workloads.back();
}

// 0 is ours, the reference; 5 is ours into preallocated output, for the allocation's share;
// 6 is ours at N threads.
const char* const peer_names[] = {"ours", "CSparse", "GrB-1t", "GrB-Nt", "Eigen", "ours-prealloc", "ours-Nt"};
constexpr int n_peers = 7;

void bench(benchmark::State& state, const workload* w, int peer)
{
    if (peer == 2) GxB_Global_Option_set_INT32(GxB_GLOBAL_NTHREADS, 1);
    if (peer == 3) GxB_Global_Option_set_INT32(GxB_GLOBAL_NTHREADS, grb_threads);
    our_c pre;
    if (peer == 5) ours(w->a, w->b, pre, true);
    for (auto _ : state) {
        index nnz = 0;
        switch (peer) {
        case 0: nnz = run_ours(*w); break;
        case 1: nnz = run_csparse(*w); break;
        case 2:
        case 3: nnz = run_grb(*w); break;
        case 4: nnz = run_eigen(*w); break;
        case 6: {
            our_c c;
            ours(w->a, w->b, c, true, grb_threads);
            nnz = static_cast<index>(c.colidx.size());
            benchmark::DoNotOptimize(c.colidx.data());
            break;
        }
        default:
            ours(w->a, w->b, pre, false);
            nnz = static_cast<index>(pre.colidx.size());
            benchmark::ClobberMemory();
            break;
        }
        benchmark::DoNotOptimize(nnz);
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w->cand) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(w->label);
}

// Shows what the console reporter shows and keeps, by name, the median aggregate of the
// repetitions (or, without aggregates, the median of the repetitions it was shown).
class median_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double sec = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto& s = by_name_[r.run_name.function_name];
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                s.median = sec;
                s.reps = static_cast<std::size_t>(r.repetitions);
            } else if (r.run_type == Run::RT_Iteration) {
                s.runs.push_back(sec);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Median over the repetitions, or 0 when the benchmark did not run.
    double median(const std::string& name) const
    {
        auto it = by_name_.find(name);
        if (it == by_name_.end()) return 0;
        if (it->second.median > 0) return it->second.median;
        std::vector<double> v = it->second.runs;
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    }
    std::size_t reps(const std::string& name) const
    {
        auto it = by_name_.find(name);
        if (it == by_name_.end()) return 0;
        return it->second.median > 0 ? it->second.reps : it->second.runs.size();
    }

private:
    struct seen {
        double median = 0;
        std::size_t reps = 0;
        std::vector<double> runs;
    };
    std::map<std::string, seen> by_name_;
};

std::string bench_name(const workload& w, int peer) { return w.name + "/" + peer_names[peer]; }

void print_table(const median_reporter& rep)
{
    std::printf("\nC = A*B pattern: peer median time / our median time (> 1: we are faster); "
                "GrB-Nt at %d threads\n",
                grb_threads);
    std::printf("%-11s %8s %8s %8s %7s %7s %7s %7s %7s %6s %7s %7s %4s\n", "workload", "cand", "nnz(C)", "ours ms",
                "ns/cand", "CSparse", "GrB-1t", "GrB-Nt", "Eigen", "alloc", "1t/Nt", "GrB/Nt", "reps");
    // W1, W2, W3, then W1's scaling series by n, with W1 itself at n = 200k.
    std::vector<std::pair<std::string, const workload*>> rows;
    for (const auto& w : workloads) {
        if (w->name == "W1 n=400k") rows.emplace_back("W1 n=200k", workloads.front().get());
        rows.emplace_back(w->name, w.get());
    }
    for (const auto& [row, w] : rows) {
        const double t0 = rep.median(bench_name(*w, 0));
        if (t0 <= 0) continue;
        std::printf("%-11s %7.2fM %7.2fM %8.2f %7.2f", row.c_str(), w->cand * 1e-6, w->nnz_c * 1e-6, t0 * 1e3,
                    t0 * 1e9 / static_cast<double>(w->cand));
        for (int p = 1; p < 5; p++) {
            const double t = rep.median(bench_name(*w, p));
            if (t > 0)
                std::printf(" %7.2f", t / t0);
            else
                std::printf(" %7s", "-");
        }
        const double tp = rep.median(bench_name(*w, 5));
        if (tp > 0)
            std::printf(" %5.0f%%", 100 * (t0 - tp) / t0);
        else
            std::printf(" %6s", "-");
        // ours at N threads: our own speed-up, and GraphBLAS at N threads against it
        const double tn = rep.median(bench_name(*w, 6)), tg = rep.median(bench_name(*w, 3));
        if (tn > 0)
            std::printf(" %7.2f %7.2f", t0 / tn, tg > 0 ? tg / tn : 0.0);
        else
            std::printf(" %7s %7s", "-", "-");
        std::printf(" %4zu\n", rep.reps(bench_name(*w, 0)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Our defaults first, so that flags on the command line win; --peers_threads is ours.
    std::vector<char*> args{argv[0]};
    static char reps[] = "--benchmark_repetitions=7";
    static char aggr[] = "--benchmark_display_aggregates_only=true";
    static char mix[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(reps);
    args.push_back(aggr);
    args.push_back(mix);
    const unsigned hw = std::thread::hardware_concurrency();
    grb_threads = static_cast<int>(std::min(8u, hw ? hw : 1u));
    for (int k = 1; k < argc; k++) {
        if (std::strncmp(argv[k], "--peers_threads=", 16) == 0)
            grb_threads = std::max(1, std::atoi(argv[k] + 16));
        else
            args.push_back(argv[k]);
    }
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;

    grb_ok(GrB_init(GrB_NONBLOCKING), "GrB_init");
    GxB_Global_Option_set_INT32(GxB_FORMAT, GxB_BY_ROW);
    GxB_Global_Option_set_INT32(GxB_BURBLE, 0);

    // W1: 200 000 x 200 000, 8 random a row, times the same shape; W2: 700 x 700 Laplacian
    // squared; W3: 20 000 x 2 000 with 50 a row times 2 000 x 2 000 with 50 a row; and W1's
    // scaling series (n = 200k is W1 itself).
    add("W1", "rand 200k x8 * 200k x8", random_csr(200000, 200000, 8, 1), random_csr(200000, 200000, 8, 2));
    const csr lap = laplacian_2d(700);
    add("W2", "laplacian 700^2 squared", lap, lap);
    add("W3", "rand 20k x50 * 2k x50", random_csr(20000, 2000, 50, 3), random_csr(2000, 2000, 50, 4));
    for (core::index n : {25000, 50000, 100000, 400000}) {
        const std::string k = std::to_string(n / 1000) + "k";
        add("W1 n=" + k, "rand " + k + " x8 * " + k + " x8", random_csr(n, n, 8, 10 + static_cast<std::uint64_t>(n)),
            random_csr(n, n, 8, 11 + static_cast<std::uint64_t>(n)));
    }
    for (auto& w : workloads)
        for (int p = 0; p < n_peers; p++) {
            auto* b = benchmark::RegisterBenchmark(bench_name(*w, p).c_str(), bench, w.get(), p);
            b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
        }

    median_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    print_table(rep);

    for (auto& w : workloads) {
        GrB_Matrix_free(&w->grb_a);
        GrB_Matrix_free(&w->grb_b);
    }
    GrB_finalize();
    benchmark::Shutdown();
    return 0;
}
