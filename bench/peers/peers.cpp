// bench_peers: C = A*B against CSparse, GraphBLAS, Eigen and scipy on the same inputs: the
// pattern (both symbolic passes) and the numeric product (pattern and values), each call timed
// with its outputs in fresh memory and in warm memory (bench/memory.h), and tables at the end:
// every candidate's median, worst and fastest call, and each peer's median time divided by ours,
// so above 1 we are faster.
//
//   bench_peers [--peers_threads=N] [--peers_thread_series=1,2,4,...] [Google Benchmark flags]
//
// Defaults: --benchmark_repetitions=7 --benchmark_display_aggregates_only=true
// --benchmark_enable_random_interleaving=true (the repetitions of all candidates are shuffled, so
// the machine's other load falls on all of them alike); each repetition is one call. N =
// min(8, hardware threads) for the multi-threaded runs of ours and GraphBLAS; ours also runs at
// each count of the series (default 1 and N). Every table is printed with the date, the cores and
// the load average at the start and the end of the runs it shows.
//
// The memory: one process-wide state of glibc's malloc, from which ours and every peer take their
// outputs and scratch alike (bench/memory.h). First every candidate runs in fresh memory (every
// large block a new mapping, first touched by the call, as in a new process: how the host makes
// the arrays it hands a call); then in warm memory (every block from a heap that keeps all that
// is freed), each timed call right after an untimed call of the same runner, whose blocks it gets
// back, touched. scipy runs in a python subprocess under the same settings, after the others of
// each mode (its check's product is its untimed call).
//
// What is timed, per candidate:
//   ours      pattern: the pair bond1_rowptr, then bond1_colidx, and the one walk pattern_all
//             (what bond1_pattern runs); numeric: the one walk product_all (what bond1_product
//             runs); on threads the walk leaves each block in its share of the room and packs it
//             into outputs made at nnz(C) (product_walk, pack_shares), as the .oct modules do.
//             Every output is made by the call (operator new), left untouched, huge pages asked
//             for before the first touch, as the host paths create theirs; the one walk's colidx
//             and vals are made at the bound of nnz(C) (product_bound) and only C's entries are
//             written.
//   CSparse   cs_dl_multiply(B^T, A^T): CSR of A is CSC of A^T, so the result in CSC is C in
//             CSR, in our order; pattern-only matrices (x = NULL) or with values; it grows its
//             own output.
//   GraphBLAS GrB_Matrix_new + GrB_mxm on by-row matrices, GxB_SORT left at its default (rows
//             may stay jumbled), then GrB_Matrix_nvals to finish any pending work; pattern:
//             GxB_ANY_PAIR_BOOL on iso bool matrices; numeric: PLUS_TIMES on FP64; at 1 thread
//             and at N threads. Its own pool of small freed blocks is off in fresh memory, at its
//             defaults in warm.
//   Eigen     C = A*B of SparseMatrix<bool, RowMajor, int64_t> (pattern; values all true) and of
//             SparseMatrix<double, RowMajor, int64_t> (numeric).
//   scipy     numeric only: A @ B of csr_matrix, by scipy_product.py in python3 (a subprocess run
//             after the others, on a copy of the same matrices; skipped without python3-scipy).
// Every candidate frees its output inside the timed call. Building and importing A and B is
// setup, outside the timing. Before any timing, every peer's output on every workload is checked
// against ours: CSparse element for element (0-based against 1-based), the others row by row as
// sets; values to 1e-12 of the largest magnitude; a mismatch aborts.
//
// Random rows hold distinct columns (drawn uniformly, duplicates redrawn), sorted: GraphBLAS and
// Eigen require duplicate-free rows, and every candidate gets the very same input. Values are
// uniform in [-1, 1).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
extern "C" {  // GraphBLAS.h declares its C API without a linkage block of its own
#include <GraphBLAS.h>
}
#include <suitesparse/cs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/memory.h"
#include "core/pattern.h"
#include "core/product.h"
#include "gateway/pages.h"

#ifndef PEERS_SCIPY_SCRIPT
#define PEERS_SCIPY_SCRIPT "scipy_product.py"
#endif

namespace {

using spk::index;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "bench_peers: %s\n", what.c_str());
    std::exit(1);
}

// A compressed-row matrix, 1-based as our kernels take it; vals empty for a pattern.
struct csr {
    index rows = 0, cols = 0;
    std::vector<index> rowptr{1}, colidx;
    std::vector<double> vals;
    index nnz() const { return static_cast<index>(colidx.size()); }
};

// An output as the host paths create theirs: fresh memory, left untouched, with huge pages asked
// for before the kernel's first touch.
template <class T>
class fresh_array {
public:
    fresh_array() = default;
    explicit fresh_array(std::size_t n)
        : p_(static_cast<T*>(::operator new(std::max<std::size_t>(n, 1) * sizeof(T), std::nothrow))), n_(n)
    {
        if (!p_) die("out of memory");
        gw::huge_pages(p_, n * sizeof(T));
    }
    fresh_array(fresh_array&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    fresh_array& operator=(fresh_array&& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~fresh_array() { ::operator delete(p_); }
    T* data() const { return p_; }
    std::size_t size() const { return n_; }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

// ---- The call sites of our kernels (core/pattern.h, core/product.h). -------------------------
// C = A*B into new outputs (rowptr n+1, then colidx and vals), made as a host creates them.
struct our_c {
    fresh_array<index> rowptr, colidx;
    fresh_array<double> vals;
    index nnz = 0;
};

spk::tensor_in view(const csr& t, int first_arg)
{
    const bool values = !t.vals.empty();
    return {{t.rowptr.data(), static_cast<index>(t.rowptr.size()), first_arg},
            {t.colidx.data(), t.nnz(), first_arg + 1},
            t.nnz(),
            {t.vals.data(), values ? t.nnz() : 0, first_arg + 2},
            values ? 1 : 0};
}

void ours(const csr& a, const csr& b, our_c& c, bool numeric, int threads, bool walk = false)
{
    const spk::run_opts opts{threads};
    const spk::tensor_in ta = view(a, 3), tb = view(b, 6);
    const std::size_t rows = static_cast<std::size_t>(a.rows + 1);
    c.rowptr = fresh_array<index>(rows);
    if (numeric || walk) {  // one walk into outputs made at the bound, as bond1_product and bond1_pattern run it
        spk::walk_plan plan;
        if (!spk::product_bound(a.rows, b.cols, ta, tb, opts, &plan)) die("product_bound failed");
        const std::size_t bound = static_cast<std::size_t>(plan.bound);
        if (threads > 1) {  // as the .oct modules on threads: the room walked, then packed into exact outputs
            fresh_array<index> room_j(bound);
            fresh_array<double> room_x(numeric ? bound : 0);
            const spk::index_out rowptr_c{c.rowptr.data(), a.rows + 1, 3}, colidx_r{room_j.data(), plan.bound, 3};
            spk::walk_shares got;
            const spk::status done = numeric ? spk::product_walk(a.rows, b.cols, ta, tb, {rowptr_c, colidx_r,
                                                          {room_x.data(), plan.bound, 3}}, opts, &got, &plan)
                                      : spk::pattern_walk(a.rows, b.cols, ta, tb, {rowptr_c, colidx_r, {}}, opts, &got, &plan);
            if (!done) die(numeric ? "product_walk failed" : "pattern_walk failed");
            c.nnz = got.nnz;
            c.colidx = fresh_array<index>(static_cast<std::size_t>(got.nnz));
            if (numeric) c.vals = fresh_array<double>(static_cast<std::size_t>(got.nnz));
            spk::pack_shares(got, numeric ? 1 : 0, room_j.data(), room_x.data(),
                             {rowptr_c, {c.colidx.data(), got.nnz, 3}, {c.vals.data(), numeric ? got.nnz : 0, 3}}, opts);
            return;
        }
        c.colidx = fresh_array<index>(bound);
        if (numeric) c.vals = fresh_array<double>(bound);
        const spk::index_out rowptr_c{c.rowptr.data(), a.rows + 1, 3}, colidx_c{c.colidx.data(), plan.bound, 3};
        const spk::status done = numeric ? spk::product_all(a.rows, b.cols, ta, tb, {rowptr_c, colidx_c,
                                                      {c.vals.data(), plan.bound, 3}}, opts, &c.nnz, &plan)
                                  : spk::pattern_all(a.rows, b.cols, ta, tb, {rowptr_c, colidx_c, {}}, opts, &c.nnz, &plan);
        if (!done) die(numeric ? "product_all failed" : "pattern_all failed");
        return;
    }
    if (!spk::bond1_rowptr(a.rows, b.cols, ta, tb, {c.rowptr.data(), a.rows + 1, 3}, opts)) die("bond1_rowptr failed");
    c.nnz = c.rowptr.data()[a.rows] - 1;
    c.colidx = fresh_array<index>(static_cast<std::size_t>(c.nnz));
    if (!spk::bond1_colidx(a.rows, b.cols, ta, tb, {c.colidx.data(), c.nnz, 3}, opts)) die("bond1_colidx failed");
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

// t with a value for every entry, uniform in [-1, 1).
csr with_values(csr t, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> v(-1.0, 1.0);
    t.vals.resize(t.colidx.size());
    for (double& x : t.vals) x = v(rng);
    return t;
}

index candidates(const csr& a, const csr& b)
{
    index c = 0;
    for (index j : a.colidx) c += b.rowptr[static_cast<std::size_t>(j)] - b.rowptr[static_cast<std::size_t>(j - 1)];
    return c;
}

// ---- The peers' copies of A and B, built once per workload. ----------------------------------

// A CSR matrix as a CSC cs_dl of its transpose, 0-based; x = NULL for the pattern.
struct cs_copy {
    std::vector<cs_long_t> p, i;
    std::vector<double> x;
    cs_dl pattern{}, numeric{};
    explicit cs_copy(const csr& t) : x(t.vals)
    {
        for (index v : t.rowptr) p.push_back(v - 1);
        for (index v : t.colidx) i.push_back(v - 1);
        pattern.nzmax = t.nnz();
        pattern.m = t.cols;
        pattern.n = t.rows;
        pattern.p = p.data();
        pattern.i = i.data();
        pattern.x = nullptr;
        pattern.nz = -1;
        numeric = pattern;
        numeric.x = x.data();
    }
};

void grb_ok(GrB_Info info, const char* what)
{
    if (info != GrB_SUCCESS && info != GrB_NO_VALUE) die(std::string(what) + " failed, GrB_Info " + std::to_string(info));
}

// A GraphBLAS matrix by row, imported from a copy of t (GraphBLAS owns it): iso bool for the
// pattern, FP64 with t's values for the numeric product.
GrB_Matrix grb_import(const csr& t, bool numeric)
{
    const std::size_t np = t.rowptr.size(), nz = std::max<std::size_t>(t.colidx.size(), 1);
    const std::size_t xsize = numeric ? nz * sizeof(double) : sizeof(bool);
    auto* ap = static_cast<GrB_Index*>(std::malloc(np * sizeof(GrB_Index)));
    auto* aj = static_cast<GrB_Index*>(std::malloc(nz * sizeof(GrB_Index)));
    void* ax = std::malloc(xsize);
    if (!ap || !aj || !ax) die("out of memory");
    for (std::size_t k = 0; k < np; k++) ap[k] = static_cast<GrB_Index>(t.rowptr[k] - 1);
    for (std::size_t k = 0; k < t.colidx.size(); k++) aj[k] = static_cast<GrB_Index>(t.colidx[k] - 1);
    if (numeric)
        std::copy(t.vals.begin(), t.vals.end(), static_cast<double*>(ax));
    else
        *static_cast<bool*>(ax) = true;
    GrB_Matrix m = nullptr;
    grb_ok(GxB_Matrix_import_CSR(&m, numeric ? GrB_FP64 : GrB_BOOL, static_cast<GrB_Index>(t.rows),
                                 static_cast<GrB_Index>(t.cols), &ap, &aj, &ax, np * sizeof(GrB_Index),
                                 nz * sizeof(GrB_Index), xsize, !numeric, false, nullptr),
           "GxB_Matrix_import_CSR");
    return m;
}

using eigen_pattern = Eigen::SparseMatrix<bool, Eigen::RowMajor, std::int64_t>;
using eigen_numeric = Eigen::SparseMatrix<double, Eigen::RowMajor, std::int64_t>;

template <class M>
M eigen_copy(const csr& t)
{
    using scalar = typename M::Scalar;
    std::vector<std::int64_t> outer, inner;
    for (index v : t.rowptr) outer.push_back(v - 1);
    for (index v : t.colidx) inner.push_back(v - 1);
    std::unique_ptr<scalar[]> vals(new scalar[t.colidx.size() + 1]);
    std::fill(vals.get(), vals.get() + t.colidx.size() + 1, scalar(1));
    if constexpr (std::is_same_v<scalar, double>) std::copy(t.vals.begin(), t.vals.end(), vals.get());
    return Eigen::Map<const M>(t.rows, t.cols, t.nnz(), outer.data(), inner.data(), vals.get());
}

struct workload {
    std::string name, label;
    bool numeric = false;  // also the numeric products (A and B carry values)
    csr a, b;
    index cand = 0, nnz_c = 0;
    std::unique_ptr<cs_copy> cs_at, cs_bt;
    GrB_Matrix grb_a = nullptr, grb_b = nullptr, grb_xa = nullptr, grb_xb = nullptr;
    eigen_pattern eig_a, eig_b;
    eigen_numeric eig_xa, eig_xb;
};

int peer_threads = 8;
int hardware_threads = 1;
std::vector<int> thread_series;  // ours: 1, N and the counts asked for, ascending

// ---- The candidates, each one product with its output freed. ---------------------------------

enum class peer { ours, ours_walk, csparse, grb_1t, grb_nt, eigen };

cs_dl* cs_product(const workload& w, bool numeric)
{
    cs_dl* c = numeric ? cs_dl_multiply(&w.cs_bt->numeric, &w.cs_at->numeric)
                       : cs_dl_multiply(&w.cs_bt->pattern, &w.cs_at->pattern);
    if (!c) die("cs_dl_multiply failed");
    return c;
}

GrB_Matrix grb_product(const workload& w, bool numeric)
{
    GrB_Matrix c = nullptr;
    grb_ok(GrB_Matrix_new(&c, numeric ? GrB_FP64 : GrB_BOOL, static_cast<GrB_Index>(w.a.rows),
                          static_cast<GrB_Index>(w.b.cols)),
           "GrB_Matrix_new");
    if (numeric)
        grb_ok(GrB_mxm(c, nullptr, nullptr, GrB_PLUS_TIMES_SEMIRING_FP64, w.grb_xa, w.grb_xb, nullptr), "GrB_mxm");
    else
        grb_ok(GrB_mxm(c, nullptr, nullptr, GxB_ANY_PAIR_BOOL, w.grb_a, w.grb_b, nullptr), "GrB_mxm");
    GrB_Index nv = 0;
    grb_ok(GrB_Matrix_nvals(&nv, c), "GrB_Matrix_nvals");
    return c;
}

index run_peer(const workload& w, peer p, bool numeric, int threads)
{
    switch (p) {
    case peer::ours:
    case peer::ours_walk: {
        our_c c;
        ours(w.a, w.b, c, numeric, threads, p == peer::ours_walk);
        benchmark::DoNotOptimize(c.colidx.data());
        return c.nnz;
    }
    case peer::csparse: {
        cs_dl* c = cs_product(w, numeric);
        const index nnz = c->p[c->n];
        cs_dl_spfree(c);
        return nnz;
    }
    case peer::grb_1t:
    case peer::grb_nt: {
        GxB_Global_Option_set_INT32(GxB_GLOBAL_NTHREADS, threads);
        GrB_Matrix c = grb_product(w, numeric);
        GrB_Index nv = 0;
        GrB_Matrix_nvals(&nv, c);
        GrB_Matrix_free(&c);
        return static_cast<index>(nv);
    }
    case peer::eigen:
        if (numeric) {
            const eigen_numeric c = w.eig_xa * w.eig_xb;
            return static_cast<index>(c.nonZeros());
        } else {
            const eigen_pattern c = w.eig_a * w.eig_b;
            return static_cast<index>(c.nonZeros());
        }
    }
    return 0;
}

// ---- The checks, once per workload before any timing. ----------------------------------------

// A product's rows as sets to compare: every row's entries (0-based column, value; value 0 for a
// pattern) sorted by column, the rows one after another from start[i]. Flat, so that a check
// leaves no scatter of small blocks in the heap, whose free room would serve later large blocks
// from recycled memory (bench/memory.h).
struct row_sets {
    std::vector<std::size_t> start;
    std::vector<std::pair<index, double>> entries;
    std::size_t rows() const { return start.size() - 1; }
};

template <class P, class I>
row_sets rows_of(index n, const P* rowptr, const I* colidx, const double* vals, index base)
{
    row_sets s;
    s.start.reserve(static_cast<std::size_t>(n + 1));
    s.start.push_back(0);
    s.entries.reserve(static_cast<std::size_t>(static_cast<index>(rowptr[n]) - static_cast<index>(rowptr[0])));
    for (index i = 0; i < n; i++) {
        for (index p = static_cast<index>(rowptr[i]); p < static_cast<index>(rowptr[i + 1]); p++)
            s.entries.emplace_back(static_cast<index>(colidx[p - base]) - base, vals ? vals[p - base] : 0.0);
        std::sort(s.entries.begin() + static_cast<std::ptrdiff_t>(s.start.back()), s.entries.end());
        s.start.push_back(s.entries.size());
    }
    return s;
}

// What differs between two products' row sets: empty when the columns are the same and every
// value is within 1e-12 of the largest magnitude.
std::string compare(const row_sets& want, const row_sets& got)
{
    if (want.rows() != got.rows()) return "number of rows";
    double scale = 1;
    for (const auto& e : want.entries) scale = std::max(scale, std::abs(e.second));
    for (std::size_t i = 0; i < want.rows(); i++) {
        if (want.start[i + 1] - want.start[i] != got.start[i + 1] - got.start[i]) return "entries of row " + std::to_string(i + 1);
        for (std::size_t k = want.start[i], g = got.start[i]; k < want.start[i + 1]; k++, g++) {
            if (want.entries[k].first != got.entries[g].first) return "a column of row " + std::to_string(i + 1);
            if (std::abs(want.entries[k].second - got.entries[g].second) > 1e-12 * scale)
                return "a value of row " + std::to_string(i + 1);
        }
    }
    return {};
}

// Checks every peer's product (pattern, or numeric) against ours. Returns nnz(C).
index check(const workload& w, bool numeric)
{
    const char* kind = numeric ? "numeric" : "pattern";
    const auto fail = [&](const std::string& peer, const std::string& why) {
        die(peer + " differs from ours on " + w.name + " (" + kind + "): " + why);
    };
    our_c c;
    ours(w.a, w.b, c, numeric, 1);
    const index n = w.a.rows;
    const double* our_vals = numeric ? c.vals.data() : nullptr;
    const row_sets want = rows_of(n, c.rowptr.data(), c.colidx.data(), our_vals, 1);
    for (std::size_t i = 0; i < want.rows(); i++)
        for (std::size_t k = want.start[i] + 1; k < want.start[i + 1]; k++)
            if (want.entries[k].first == want.entries[k - 1].first) fail("ours", "a column twice in a row");
    const auto same = [](const auto& x, const auto& y, index k) {
        return std::memcmp(x.data(), y.data(), static_cast<std::size_t>(k) * sizeof(*x.data())) == 0;
    };
    for (int t : thread_series)  // ours at t threads, the pattern also in one walk: bit for bit the same
        for (bool walk : {false, true}) {
            if (walk && numeric) continue;
            our_c ct;
            ours(w.a, w.b, ct, numeric, t, walk);
            if (ct.nnz != c.nnz || !same(ct.rowptr, c.rowptr, n + 1) || !same(ct.colidx, c.colidx, c.nnz) ||
                (numeric && !same(ct.vals, c.vals, c.nnz)))
                fail(std::string(walk ? "ours in one walk" : "ours") + " at " + std::to_string(t) + " threads",
                     "not the same arrays");
        }
    if (numeric) {  // the one walk against the pattern pass then the numeric pass
        const spk::tensor_in ta = view(w.a, 3), tb = view(w.b, 6);
        std::vector<index> rp(static_cast<std::size_t>(n + 1)), cj(static_cast<std::size_t>(c.nnz));
        std::vector<double> cx(static_cast<std::size_t>(c.nnz));
        if (!spk::bond1_rowptr(n, w.b.cols, ta, tb, {rp.data(), n + 1, 3}) ||
            !spk::product_vals(n, w.b.cols, ta, tb, {rp.data(), n + 1, 3}, {cj.data(), c.nnz, 3}, {cx.data(), c.nnz, 3}))
            die("the two passes failed on " + w.name);
        if (!same(rp, c.rowptr, n + 1) || !same(cj, c.colidx, c.nnz) || !same(cx, c.vals, c.nnz))
            fail("ours in two passes", "not the same arrays");
    }

    // CSparse: the pattern element for element, in the same order.
    {
        cs_dl* cs = cs_product(w, numeric);
        if (cs->n != n || cs->m != w.b.cols) fail("CSparse", "dimensions");
        for (index i = 0; i <= n; i++)
            if (cs->p[i] + 1 != c.rowptr.data()[i]) fail("CSparse", "row pointer " + std::to_string(i + 1));
        for (index k = 0; k < c.nnz; k++)
            if (cs->i[k] + 1 != c.colidx.data()[k]) fail("CSparse", "column index " + std::to_string(k + 1));
        const std::string why = compare(want, rows_of(n, cs->p, cs->i, numeric ? cs->x : nullptr, 0));
        if (!why.empty()) fail("CSparse", why);
        cs_dl_spfree(cs);
    }
    // GraphBLAS, at N threads.
    {
        GxB_Global_Option_set_INT32(GxB_GLOBAL_NTHREADS, peer_threads);
        GrB_Matrix g = grb_product(w, numeric);
        GrB_Index nv = 0;
        grb_ok(GrB_Matrix_nvals(&nv, g), "GrB_Matrix_nvals");
        if (static_cast<index>(nv) != c.nnz) fail("GraphBLAS", "entry count");
        std::vector<GrB_Index> I(nv), J(nv);
        std::vector<double> X(numeric ? nv : 0);
        GrB_Index got = nv;
        if (numeric)
            grb_ok(GrB_Matrix_extractTuples_FP64(I.data(), J.data(), X.data(), &got, g), "GrB_Matrix_extractTuples");
        else
            grb_ok(GrB_Matrix_extractTuples_BOOL(I.data(), J.data(), nullptr, &got, g), "GrB_Matrix_extractTuples");
        GrB_Matrix_free(&g);
        std::vector<index> rp(static_cast<std::size_t>(n + 1), 0), ci(nv);
        std::vector<double> x(nv);
        for (GrB_Index k = 0; k < got; k++) rp[I[k] + 1]++;
        for (index i = 0; i < n; i++) rp[static_cast<std::size_t>(i + 1)] += rp[static_cast<std::size_t>(i)];
        std::vector<index> at(rp.begin(), rp.end() - 1);
        for (GrB_Index k = 0; k < got; k++) {
            const auto e = static_cast<std::size_t>(at[I[k]]++);
            ci[e] = static_cast<index>(J[k]);
            if (numeric) x[e] = X[k];
        }
        const std::string why = compare(want, rows_of(n, rp.data(), ci.data(), numeric ? x.data() : nullptr, 0));
        if (!why.empty()) fail("GraphBLAS", why);
    }
    // Eigen.
    {
        std::string why;
        if (numeric) {
            const eigen_numeric e = w.eig_xa * w.eig_xb;
            if (e.nonZeros() != c.nnz) fail("Eigen", "entry count");
            why = compare(want, rows_of(n, e.outerIndexPtr(), e.innerIndexPtr(), e.valuePtr(), 0));
        } else {
            const eigen_pattern e = w.eig_a * w.eig_b;
            if (e.nonZeros() != c.nnz) fail("Eigen", "entry count");
            why = compare(want, rows_of(n, e.outerIndexPtr(), e.innerIndexPtr(), nullptr, 0));
        }
        if (!why.empty()) fail("Eigen", why);
    }
    return c.nnz;
}

// ---- scipy, in python3, after the other candidates. ------------------------------------------

void write_csr(std::FILE* f, index rows, index cols, index nnz, const index* rowptr, const index* colidx,
               const double* vals)
{
    const index head[3] = {rows, cols, nnz};
    const auto n = static_cast<std::size_t>(nnz);
    if (std::fwrite(head, sizeof(index), 3, f) != 3 ||
        std::fwrite(rowptr, sizeof(index), static_cast<std::size_t>(rows + 1), f) != static_cast<std::size_t>(rows + 1) ||
        std::fwrite(colidx, sizeof(index), n, f) != n || std::fwrite(vals, sizeof(double), n, f) != n)
        die("cannot write the matrices for scipy");
}

// The python3 that has scipy: Debian's (where python3-scipy installs it) before the one on the
// PATH, which may be another installation; empty when neither has it.
std::string scipy_python()
{
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(py) + " -c 'import scipy.sparse' >/dev/null 2>&1").c_str()) == 0) return py;
    return {};
}

// One runner's calls: the median, the worst and the fastest, in seconds, over reps calls (reps 0:
// it did not run).
struct timing {
    double median = 0, worst = 0, fastest = 0;
    std::size_t reps = 0;
};

// scipy's timing of w's numeric product over reps calls, in python under the settings of memory m
// (A, B and our C handed over in a temporary file, which scipy_product.py checks its C against
// first); reps 0 when it failed.
timing scipy_timing(const std::string& python, const workload& w, int reps, bench::memory m)
{
    char path[] = "/tmp/bench_peers_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) die("cannot create a temporary file");
    std::FILE* f = fdopen(fd, "wb");
    if (!f) die("cannot open the temporary file");
    our_c c;
    ours(w.a, w.b, c, true, 1);
    write_csr(f, w.a.rows, w.a.cols, w.a.nnz(), w.a.rowptr.data(), w.a.colidx.data(), w.a.vals.data());
    write_csr(f, w.b.rows, w.b.cols, w.b.nnz(), w.b.rowptr.data(), w.b.colidx.data(), w.b.vals.data());
    write_csr(f, w.a.rows, w.b.cols, c.nnz, c.rowptr.data(), c.colidx.data(), c.vals.data());
    std::fclose(f);
    c = our_c{};

    const std::string cmd = bench::memory_env(m) + python + " '" + PEERS_SCIPY_SCRIPT + "' " + std::to_string(reps) + " " + path;
    std::FILE* p = popen(cmd.c_str(), "r");
    char line[256] = {};
    const bool read = p && std::fgets(line, sizeof line, p);
    if (p) pclose(p);
    std::remove(path);
    line[std::strcspn(line, "\n")] = '\0';
    timing t;
    long long nnz = 0;
    if (read && std::strncmp(line, "mismatch", 8) == 0) die("scipy differs from ours on " + w.name + ": " + line);
    if (!read || std::sscanf(line, "ok %lf %lf %lf %lld", &t.median, &t.worst, &t.fastest, &nnz) != 4) {
        std::fprintf(stderr, "bench_peers: scipy on %s: %s\n", w.name.c_str(), read ? line : "no answer");
        return {};
    }
    if (nnz != w.nnz_c) die("scipy differs from ours on " + w.name + ": entry count");
    t.reps = static_cast<std::size_t>(reps);
    return t;
}

// ---- Registration and the tables. ------------------------------------------------------------

std::vector<std::unique_ptr<workload>> workloads;

workload& add(std::string name, std::string label, csr a, csr b, bool numeric)
{
    auto w = std::make_unique<workload>();
    w->name = std::move(name);
    w->label = std::move(label);
    w->numeric = numeric;
    w->a = with_values(std::move(a), 1001);
    w->b = with_values(std::move(b), 1002);
    w->cand = candidates(w->a, w->b);
    w->cs_at = std::make_unique<cs_copy>(w->a);
    w->cs_bt = std::make_unique<cs_copy>(w->b);
    w->grb_a = grb_import(w->a, false);
    w->grb_b = grb_import(w->b, false);
    w->eig_a = eigen_copy<eigen_pattern>(w->a);
    w->eig_b = eigen_copy<eigen_pattern>(w->b);
    if (numeric) {
        w->grb_xa = grb_import(w->a, true);
        w->grb_xb = grb_import(w->b, true);
        w->eig_xa = eigen_copy<eigen_numeric>(w->a);
        w->eig_xb = eigen_copy<eigen_numeric>(w->b);
    }
    std::fprintf(stderr, "checking %s ...\n", w->name.c_str());
    w->nnz_c = check(*w, false);
    if (numeric && check(*w, true) != w->nnz_c) die("numeric and pattern products differ on " + w->name);
    workloads.push_back(std::move(w));
    return *workloads.back();
}

std::string bench_name(bench::memory m, const workload& w, bool numeric, const std::string& who)
{
    return std::string(bench::name(m)) + "/" + w.name + (numeric ? "/numeric/" : "/pattern/") + who;
}
// Ours at t threads: "ours" the pair (pattern) or bond1_product (numeric), "walk" the pattern in
// one walk.
std::string ours_name(int threads, const char* mine = "ours")
{
    std::string name = mine;
    name += '-';
    name += std::to_string(threads);
    name += 't';
    return name;
}

// A runner of one product: its name in the tables, what runs, on how many threads.
struct runner {
    std::string who;
    peer p;
    int threads;
};

// The runners of the pattern or of the numeric product (scipy apart).
std::vector<runner> runners(bool numeric)
{
    std::vector<runner> r;
    for (int t : thread_series) r.push_back({ours_name(t), peer::ours, t});
    if (!numeric)
        for (int t : thread_series) r.push_back({ours_name(t, "walk"), peer::ours_walk, t});
    r.push_back({"CSparse", peer::csparse, 1});
    r.push_back({"GrB-1t", peer::grb_1t, 1});
    r.push_back({"GrB-Nt", peer::grb_nt, peer_threads});
    r.push_back({"Eigen", peer::eigen, 1});
    return r;
}

// Each repetition one call; in warm memory after an untimed call of the same runner, whose freed
// blocks, touched, the timed call gets back.
void bench(benchmark::State& state, const workload* w, bool numeric, runner r, bench::memory m)
{
    if (m == bench::memory::warm) benchmark::DoNotOptimize(run_peer(*w, r.p, numeric, r.threads));
    for (auto _ : state) {
        const index nnz = run_peer(*w, r.p, numeric, r.threads);
        benchmark::DoNotOptimize(nnz);
    }
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(w->cand) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(w->label);
}

// Every runner on every workload, one call each (a repetition is one call), named for memory m.
void register_all(bench::memory m)
{
    for (auto& w : workloads)
        for (bool numeric : {false, true}) {
            if (numeric && !w->numeric) continue;
            for (const runner& r : runners(numeric)) {
                auto* b = benchmark::RegisterBenchmark(bench_name(m, *w, numeric, r.who).c_str(), bench, w.get(), numeric, r, m);
                b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
                b->ComputeStatistics("worst", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
                b->ComputeStatistics("fastest", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
            }
        }
}

// Shows what the console reporter shows and keeps, by name, the timing of every benchmark: its
// aggregates (median, worst, fastest), or without them (one repetition) the calls it was shown.
class timing_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double sec = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto& s = by_name_[r.run_name.function_name];
            if (r.run_type == Run::RT_Aggregate) {
                s.t.reps = static_cast<std::size_t>(r.repetitions);
                if (r.aggregate_name == "median") s.t.median = sec;
                if (r.aggregate_name == "worst") s.t.worst = sec;
                if (r.aggregate_name == "fastest") s.t.fastest = sec;
            } else if (r.run_type == Run::RT_Iteration) {
                s.runs.push_back(sec);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void add(const std::string& name, const timing& t) { by_name_[name].t = t; }
    // The timing of a benchmark (reps 0 when it did not run).
    timing get(const std::string& name) const
    {
        auto it = by_name_.find(name);
        if (it == by_name_.end()) return {};
        if (it->second.t.median > 0) return it->second.t;
        std::vector<double> v = it->second.runs;
        if (v.empty()) return {};
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        return {v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2, v.back(), v.front(), v.size()};
    }

private:
    struct seen {
        timing t;
        std::vector<double> runs;
    };
    std::map<std::string, seen> by_name_;
};

// The date and the load average (/proc/loadavg) now.
std::string conditions()
{
    char date[64] = "?";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    char load[128] = "?";
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        float l1 = 0, l5 = 0, l15 = 0;
        if (std::fscanf(f, "%f %f %f", &l1, &l5, &l15) == 3) std::snprintf(load, sizeof load, "%.2f %.2f %.2f", l1, l5, l15);
        std::fclose(f);
    }
    return std::string(date) + " (load average " + load + ")";
}

// When the runs of each memory began and ended.
struct span {
    std::string from, to;
};
std::map<bench::memory, span> spans;

void print_conditions(bench::memory m)
{
    const span& s = spans[m];
    std::printf("%s memory: runs from %s to %s; cores (std::thread::hardware_concurrency): %d\n", bench::name(m),
                s.from.c_str(), s.to.c_str(), hardware_threads);
}

void print_ratio(double t, double t0)
{
    if (t > 0)
        std::printf(" %7.2f", t / t0);
    else
        std::printf(" %7s", "-");
}

const char* product_title(bool numeric, const char* mine)
{
    return numeric ? "with values (numeric), bond1_product"
                   : std::strcmp(mine, "walk") == 0 ? "pattern, in one walk (bond1_pattern)"
                                                    : "pattern, the pair (bond1_rowptr, bond1_colidx)";
}

// A row per workload in memory m: ours on one thread, each peer's median over ours, ours on N
// threads against ours and against GraphBLAS on N threads.
void print_ratios(const timing_reporter& rep, bench::memory m, bool numeric, const char* mine)
{
    std::printf("\nC = A*B %s, %s memory: peer median time / our median time (> 1: we are faster); GrB-Nt and 1t/Nt at %d threads\n",
                product_title(numeric, mine), bench::name(m), peer_threads);
    print_conditions(m);
    std::printf("%-11s %8s %8s %8s %7s %7s %7s %7s %7s", "workload", "cand", "nnz(C)", "ours ms", "ns/cand", "CSparse",
                "GrB-1t", "GrB-Nt", "Eigen");
    if (numeric) std::printf(" %7s", "scipy");
    std::printf(" %7s %7s %4s\n", "1t/Nt", "GrB/Nt", "reps");
    // W1, W2, W3, then W1's scaling series by n, with W1 itself at n = 200k.
    std::vector<std::pair<std::string, const workload*>> rows;
    for (const auto& w : workloads) {
        if (numeric && !w->numeric) continue;
        if (w->name == "W1 n=400k") rows.emplace_back("W1 n=200k", workloads.front().get());
        rows.emplace_back(w->name, w.get());
    }
    for (const auto& entry : rows) {
        const std::string& row = entry.first;
        const workload* w = entry.second;  // a plain local: the lambda below captures it
        const auto med = [&](const std::string& who) { return rep.get(bench_name(m, *w, numeric, who)).median; };
        const double t0 = med(ours_name(1, mine));
        if (t0 <= 0) continue;
        std::printf("%-11s %7.2fM %7.2fM %8.2f %7.2f", row.c_str(), w->cand * 1e-6, w->nnz_c * 1e-6, t0 * 1e3,
                    t0 * 1e9 / static_cast<double>(w->cand));
        for (const char* who : {"CSparse", "GrB-1t", "GrB-Nt", "Eigen"}) print_ratio(med(who), t0);
        if (numeric) print_ratio(med("scipy"), t0);
        const double tn = med(ours_name(peer_threads, mine)), tg = med("GrB-Nt");
        if (tn > 0)
            std::printf(" %7.2f %7.2f", t0 / tn, tg > 0 ? tg / tn : 0.0);
        else
            std::printf(" %7s %7s", "-", "-");
        std::printf(" %4zu\n", rep.get(bench_name(m, *w, numeric, ours_name(1, mine))).reps);
    }
}

// A row per runner on W1, W2, W3: its median, worst and fastest call in fresh and in warm memory,
// and what fresh memory costs it (fresh median / warm median).
void print_times(const timing_reporter& rep, bool numeric, const char* mine)
{
    std::printf("\nC = A*B %s: ms a call, median / worst / fastest of the repetitions, in fresh and in warm memory\n",
                product_title(numeric, mine));
    for (bench::memory m : {bench::memory::fresh, bench::memory::warm}) print_conditions(m);
    std::printf("%-11s %-9s %9s %8s %8s %9s %8s %8s %6s %4s\n", "workload", "runner", "fresh med", "worst", "fastest",
                "warm med", "worst", "fastest", "f/w", "reps");
    std::vector<std::string> who = {ours_name(1, mine), "CSparse", "GrB-1t", "Eigen"};
    if (numeric) who.push_back("scipy");
    who.push_back(ours_name(peer_threads, mine));
    who.push_back("GrB-Nt");
    for (const auto& w : workloads) {
        if (!w->numeric) continue;
        for (const std::string& r : who) {
            const timing f = rep.get(bench_name(bench::memory::fresh, *w, numeric, r));
            const timing h = rep.get(bench_name(bench::memory::warm, *w, numeric, r));
            if (f.reps == 0 && h.reps == 0) continue;
            std::printf("%-11s %-9s", w->name.c_str(), r.c_str());
            for (const timing& t : {f, h})
                if (t.reps > 0)
                    std::printf(" %9.2f %8.2f %8.2f", t.median * 1e3, t.worst * 1e3, t.fastest * 1e3);
                else
                    std::printf(" %9s %8s %8s", "-", "-", "-");
            if (f.reps > 0 && h.reps > 0)
                std::printf(" %6.2f", f.median / h.median);
            else
                std::printf(" %6s", "-");
            std::printf(" %4zu\n", std::max(f.reps, h.reps));
        }
    }
}

// Ours over the thread series in memory m: the time on one thread and the speed-up at each count;
// GraphBLAS on 1 and N threads beside it.
void print_threads(const timing_reporter& rep, bench::memory m)
{
    std::printf("\nOur threads, %s memory: median ms on 1 thread, speed-up over it at t threads; GraphBLAS at 1 and %d threads\n",
                bench::name(m), peer_threads);
    print_conditions(m);
    std::printf("%-11s %-8s %8s", "workload", "product", "1t ms");
    for (int t : thread_series)
        if (t > 1) std::printf(" %6dt", t);
    std::printf(" %9s %9s\n", "GrB-1t ms", "GrB-Nt ms");
    const struct {
        bool numeric;
        const char *mine, *product;
    } products[] = {{false, "ours", "pair"}, {false, "walk", "walk"}, {true, "ours", "numeric"}};
    for (const auto& pr : products)
        for (const auto& w : workloads) {
            const bool numeric = pr.numeric;
            if (numeric && !w->numeric) continue;
            const auto med = [&](const std::string& who) { return rep.get(bench_name(m, *w, numeric, who)).median; };
            const double t0 = med(ours_name(1, pr.mine));
            if (t0 <= 0) continue;
            std::printf("%-11s %-8s %8.2f", w->name.c_str(), pr.product, t0 * 1e3);
            for (int t : thread_series) {
                if (t == 1) continue;
                const double tt = med(ours_name(t, pr.mine));
                if (tt > 0)
                    std::printf(" %7.2f", t0 / tt);
                else
                    std::printf(" %7s", "-");
            }
            std::printf(" %9.2f %9.2f\n", med("GrB-1t") * 1e3, med("GrB-Nt") * 1e3);
        }
}

// GraphBLAS's own pool of freed small blocks: off in fresh memory (its every block then comes
// from malloc, as everyone's), at its defaults in warm.
void grb_memory(bench::memory m)
{
    if (m == bench::memory::fresh) {
        std::int64_t none[64] = {};
        grb_ok(GxB_Global_Option_set(GxB_MEMORY_POOL, none), "GxB_MEMORY_POOL");
    } else {
        grb_ok(GxB_Global_Option_set(GxB_MEMORY_POOL, nullptr), "GxB_MEMORY_POOL");
    }
}

// Memory m for the runs to come: glibc's malloc (bench/memory.h) and GraphBLAS's pool.
void set_memory(bench::memory m)
{
    if (!bench::use_memory(m)) die(std::string("glibc refused a malloc setting of ") + bench::name(m) + " memory");
    grb_memory(m);
}


// What malloc holds now, on stderr.
void print_held(const char* when)
{
    const bench::memory_held h = bench::held();
    std::fprintf(stderr, "%s: heap %.1f MB (%.1f MB of it free), blocks mapped on their own %.0f MB\n", when, h.heap * 1e-6,
                 h.heap_free * 1e-6, h.mapped * 1e-6);
}

// "1,2,4" as thread counts, each at least 1.
std::vector<int> counts(const char* list)
{
    std::vector<int> v;
    for (const char* p = list; *p;) {
        v.push_back(std::max(1, std::atoi(p)));
        p = std::strchr(p, ',');
        if (!p) break;
        p++;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is allocated or any thread made: every arena setting holds from the start.
    if (!bench::use_memory(bench::memory::fresh)) die("glibc refused a malloc setting of fresh memory");
    // Our defaults first, so that flags on the command line win; --peers_threads and
    // --peers_thread_series are ours.
    std::vector<char*> args{argv[0]};
    static char reps_flag[] = "--benchmark_repetitions=7";
    static char aggr[] = "--benchmark_display_aggregates_only=true";
    static char mix[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(reps_flag);
    args.push_back(aggr);
    args.push_back(mix);
    const unsigned hw = std::thread::hardware_concurrency();
    hardware_threads = static_cast<int>(hw ? hw : 1u);
    peer_threads = std::min(8, hardware_threads);
    int reps = 7;
    for (int k = 1; k < argc; k++) {
        if (std::strncmp(argv[k], "--peers_threads=", 16) == 0) {
            peer_threads = std::max(1, std::atoi(argv[k] + 16));
            continue;
        }
        if (std::strncmp(argv[k], "--peers_thread_series=", 22) == 0) {
            thread_series = counts(argv[k] + 22);
            continue;
        }
        if (std::strncmp(argv[k], "--benchmark_repetitions=", 24) == 0) reps = std::max(1, std::atoi(argv[k] + 24));
        args.push_back(argv[k]);
    }
    thread_series.push_back(1);
    thread_series.push_back(peer_threads);
    std::sort(thread_series.begin(), thread_series.end());
    thread_series.erase(std::unique(thread_series.begin(), thread_series.end()), thread_series.end());
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;

    grb_ok(GrB_init(GrB_NONBLOCKING), "GrB_init");
    GxB_Global_Option_set_INT32(GxB_FORMAT, GxB_BY_ROW);
    GxB_Global_Option_set_INT32(GxB_BURBLE, 0);
    set_memory(bench::memory::fresh);

    // W1: 200 000 x 200 000, 8 random a row, times the same shape; W2: 700 x 700 Laplacian
    // squared; W3: 20 000 x 2 000 with 50 a row times 2 000 x 2 000 with 50 a row (these three
    // also with values); and W1's scaling series (n = 200k is W1 itself), pattern only.
    add("W1", "rand 200k x8 * 200k x8", random_csr(200000, 200000, 8, 1), random_csr(200000, 200000, 8, 2), true);
    const csr lap = laplacian_2d(700);
    add("W2", "laplacian 700^2 squared", lap, lap, true);
    add("W3", "rand 20k x50 * 2k x50", random_csr(20000, 2000, 50, 3), random_csr(2000, 2000, 50, 4), true);
    for (spk::index n : {25000, 50000, 100000, 400000}) {
        const std::string k = std::to_string(n / 1000) + "k";
        add("W1 n=" + k, "rand " + k + " x8 * " + k + " x8", random_csr(n, n, 8, 10 + static_cast<std::uint64_t>(n)),
            random_csr(n, n, 8, 11 + static_cast<std::uint64_t>(n)), false);
    }

    // Fresh memory first (nothing recycled yet), then warm: its heap, once grown, is kept.
    timing_reporter rep;
    const std::string python = scipy_python();
    for (bench::memory m : {bench::memory::fresh, bench::memory::warm}) {
        if (m == bench::memory::warm) set_memory(m);
        print_held((std::string(bench::name(m)) + " memory, before the runs").c_str());
        spans[m].from = conditions();
        register_all(m);
        benchmark::RunSpecifiedBenchmarks(&rep);
        benchmark::ClearRegisteredBenchmarks();
        if (!python.empty()) {
            std::fprintf(stderr, "scipy (%s), %s memory: %d runs of A @ B per workload ...\n", python.c_str(), bench::name(m), reps);
            for (const auto& w : workloads)  // beside ours, where ours ran (--benchmark_filter)
                if (w->numeric && rep.get(bench_name(m, *w, true, ours_name(1))).reps > 0)
                    rep.add(bench_name(m, *w, true, "scipy"), scipy_timing(python, *w, reps, m));
        }
        spans[m].to = conditions();
        print_held((std::string(bench::name(m)) + " memory, after the runs").c_str());
        if (m == bench::memory::fresh && bench::held().heap_free > 16e6)
            std::fprintf(stderr, "bench_peers: more than 16 MB free in the heap: some large blocks of the fresh runs may have been recycled\n");
    }

    for (bench::memory m : {bench::memory::fresh, bench::memory::warm}) {
        print_ratios(rep, m, false, "ours");
        print_ratios(rep, m, false, "walk");
        print_ratios(rep, m, true, "ours");
    }
    if (python.empty()) std::printf("scipy: skipped (python3 with scipy is not installed: apt-get install python3-scipy)\n");
    print_times(rep, false, "walk");
    print_times(rep, true, "ours");
    for (bench::memory m : {bench::memory::fresh, bench::memory::warm}) print_threads(rep, m);

    for (auto& w : workloads)
        for (GrB_Matrix* m : {&w->grb_a, &w->grb_b, &w->grb_xa, &w->grb_xb})
            if (*m) GrB_Matrix_free(m);
    GrB_finalize();
    benchmark::Shutdown();
    return 0;
}
