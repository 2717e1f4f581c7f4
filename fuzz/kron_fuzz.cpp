// kron_fuzz.cpp: fuzz target of R = A*kron(B, C) with values (core/kron, bond2_product's kernel).
//
// Input: mode byte (bits 0-1: how the whole call's outputs are made: 1 at a bound, packed into
// outputs made anew; 2 at a bound, cut in place; 0 and 3 by a host that gives no room, so at R's
// size after the row pointers; bits 2-3: the thread count 1..4; bit 4: B's and C's states read apart from A's), the sizes nrows,
// nj1, nk1, nk2, A (rowptr, colidx e x 2, vals S x any), B and C (rowptr, colidx, vals). The
// views are those the gateway frame builds: nnz the rows of colidx, the states the rows of vals,
// every view stamped with the plug-in's input. The whole call (run_bond2_product) must give the
// status of bond2_product_check and the two passes on one thread, naming the same input at the
// same place, and when accepted their outputs bit for bit on every way and thread count; the
// two passes' outputs are those of a plain loop in the documented order.
#include <algorithm>
#include <map>
#include <utility>

#include "core/kron.h"
#include "fuzz_bytes.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
using dvec = std::vector<double>;

struct matrix {
    vec rowptr, colidx;  // colidx: nnz x cols, column-major
    dvec vals;           // states x any
    index states = 0;
};

matrix read_matrix(fz::reader& r, index cols, index states)
{
    matrix m;
    m.rowptr = r.ints(10);
    const std::size_t nnz = r.len(12);
    m.colidx.resize(nnz * static_cast<std::size_t>(cols));
    for (auto& x : m.colidx) x = r.i();
    m.states = states;
    m.vals.resize(static_cast<std::size_t>(states) * r.len(13));
    for (auto& x : m.vals) x = r.num().d;
    return m;
}

spk::tensor_in view(const matrix& m, index cols, int arg)
{
    spk::tensor_in t{fz::in(m.rowptr, arg), fz::in(m.colidx, arg + 1), static_cast<index>(m.colidx.size()) / cols,
                     fz::in(m.vals, arg + 2), m.states};
    return t;
}

struct result {
    vec rowptr, colidx;
    dvec vals;
};

// The plain loop: row i's T by first discovery of (j1, k2) over A's entries and C's row j2, then
// R's (k1, k2) over T's entries and B's row j1, every sum from 0 in that order. Inputs accepted.
result reference(index nrows, const matrix& a, const matrix& b, const matrix& c)
{
    result r;
    r.rowptr.push_back(1);
    const index S = a.states, E = static_cast<index>(a.colidx.size()) / 2;
    vec k1s, k2s;
    for (index i = 1; i <= nrows; i++) {
        std::map<std::pair<index, index>, std::size_t> tpos, rpos;
        std::vector<std::pair<index, index>> tl, rl;
        dvec tv, rv;
        for (index e = a.rowptr[i - 1]; e < a.rowptr[i]; e++) {
            const index j1 = a.colidx[e - 1], j2 = a.colidx[E + e - 1];
            for (index q = c.rowptr[j2 - 1]; q < c.rowptr[j2]; q++) {
                const auto [it, fresh] = tpos.emplace(std::pair{j1, c.colidx[q - 1]}, tl.size());
                if (fresh) tl.push_back(it->first), tv.resize(tv.size() + S, 0.0);
                for (index s = 0; s < S; s++) tv[it->second * S + s] += a.vals[(e - 1) * S + s] * c.vals[(q - 1) * S + s];
            }
        }
        for (std::size_t t = 0; t < tl.size(); t++)
            for (index q = b.rowptr[tl[t].first - 1]; q < b.rowptr[tl[t].first]; q++) {
                const auto [it, fresh] = rpos.emplace(std::pair{b.colidx[q - 1], tl[t].second}, rl.size());
                if (fresh) rl.push_back(it->first), rv.resize(rv.size() + S, 0.0);
                for (index s = 0; s < S; s++) rv[it->second * S + s] += tv[t * S + s] * b.vals[(q - 1) * S + s];
            }
        for (const auto& k : rl) k1s.push_back(k.first), k2s.push_back(k.second);
        r.vals.insert(r.vals.end(), rv.begin(), rv.end());
        r.rowptr.push_back(r.rowptr.back() + static_cast<index>(rl.size()));
    }
    r.colidx = k1s;
    r.colidx.insert(r.colidx.end(), k2s.begin(), k2s.end());
    return r;
}

// R's outputs as a host makes them for the driver (way 1: packed, 2: cut in place, 3: no room).
struct maker final : spk::product_maker {
    result o;
    std::vector<vec> old_i;  // rooms, readable until the call ends
    std::vector<dvec> old_v;
    int way;  // 1 packed, 2 cut in place, else no room
    explicit maker(int how) : spk::product_maker({.cols = 2}), way(how) {}
    spk::index_out rowptr(index rows) override { return make(o.rowptr, rows, 1); }
    spk::index_out columns(index len) override { return make(o.colidx, 2 * len, 2); }
    spk::value_out values(index states, index len) override { return make(o.vals, states * len, 3); }
    spk::index_out columns_at_bound(index len, bool* had) override
    {
        *had = way == 1 || way == 2;
        return *had ? columns(len) : spk::index_out{};
    }
    spk::value_out values_at_bound(index states, index len, bool* had) override
    {
        *had = way == 1 || way == 2;
        return *had ? values(states, len) : spk::value_out{};
    }
    spk::index_out columns_anew(index len) override
    {
        old_i.push_back(std::move(o.colidx));
        return columns(len);
    }
    spk::value_out values_anew(index states, index len) override
    {
        old_v.push_back(std::move(o.vals));
        return values(states, len);
    }
    void* cut(int k, index rows, index cols) override
    {
        if (k == 2) return o.colidx.resize(static_cast<std::size_t>(rows * cols)), static_cast<void*>(o.colidx.data());
        if (k == 3) return o.vals.resize(static_cast<std::size_t>(rows * cols)), static_cast<void*>(o.vals.data());
        return nullptr;
    }
    bool cuts_in_place() const override { return way == 2; }
    bool failed() const override { return false; }
    template <class T>
    spk::span<T> make(std::vector<T>& v, index n, int arg)
    {
        FZ_CHECK(n >= 0 && n <= 4096);  // the row pointers and R of so small an input
        v.assign(static_cast<std::size_t>(n), T(-7));
        return fz::out(v, arg);
    }
};

bool same_vals(const dvec& x, const dvec& y)
{
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); k++)
        if (!fz::same(x[k], y[k])) return false;
    return true;
}

bool same_status(const spk::status& x, const spk::status& y)
{
    return x.code == y.code && x.why.input == y.why.input && x.why.at == y.why.at && x.why.value == y.why.value;
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    fz::reader r{data, size};
    const std::uint8_t mode = r.byte();
    const int way = mode & 3, threads = 1 + ((mode >> 2) & 3);
    const spk::pair_sizes n{r.i(), r.i(), r.i(), r.i()};
    const index sa = r.byte() % 4, sb = mode & 16 ? r.byte() % 4 : sa, sc = mode & 16 ? r.byte() % 4 : sa;
    const matrix a = read_matrix(r, 2, sa), b = read_matrix(r, 1, sb), c = read_matrix(r, 1, sc);
    // Input positions as bond2_product numbers them.
    const spk::tensor_in ta = view(a, 2, 5), tb = view(b, 1, 8), tc = view(c, 1, 11);

    // The two passes on one thread, as the gateway ran them before the driver.
    spk::status want = spk::bond2_product_check(n, ta, tb, tc);
    result two;
    if (want) {
        two.rowptr.assign(static_cast<std::size_t>(std::max<index>(n.nrows, 0) + 1), -7);
        want = spk::bond2_product_rowptr(n, ta, tb, tc, fz::out(two.rowptr, 1));
    }
    if (want) {
        const index nnz = two.rowptr.back() - 1;
        FZ_CHECK(nnz >= 0 && nnz <= 4096);
        two.colidx.assign(static_cast<std::size_t>(2 * nnz), -7);
        two.vals.assign(static_cast<std::size_t>(a.states * nnz), -7.0);
        want = spk::bond2_product_fill(n, ta, tb, tc, fz::in(two.rowptr, 1), fz::out(two.colidx, 2), fz::out(two.vals, 3));
    }
    if (want.code == spk::status::bad_input) {
        FZ_CHECK(want.why.input >= 5 && want.why.input <= 13);
        FZ_CHECK(want.why.kind != spk::fault::bad_range || (want.why.other >= 5 && want.why.other <= 13));
    }
    if (want) {  // accepted: every row and index in range, so the plain loop may walk it
        const result ref = reference(n.nrows, a, b, c);
        FZ_CHECK(two.rowptr == ref.rowptr && two.colidx == ref.colidx && same_vals(two.vals, ref.vals));
    }

    // The whole call, on one thread and on `threads`, the way the mode asks.
    for (int t : {1, threads}) {
        maker m(way);
        const spk::status s = spk::run_bond2_product(n, ta, tb, tc, m, {t, nullptr});
        FZ_CHECK(same_status(s, want));
        if (want) FZ_CHECK(m.o.rowptr == two.rowptr && m.o.colidx == two.colidx && same_vals(m.o.vals, two.vals));
    }
    return 0;
}

// Small inputs take the threaded walks.
[[maybe_unused]] const bool threaded = [] {
    spk::kron_threads_from = 0;
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return one_input(data, size); }
