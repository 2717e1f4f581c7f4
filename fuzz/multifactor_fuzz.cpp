// multifactor_fuzz.cpp: fuzz target of the multi-factor patterns.
//
// contract_pair_pattern, sorted_pair_pattern and sorted_triple_pattern.
//
// Input: mode byte (mode % 3: the kernel; bit 2: the intermediates' row pointers from the
// reference; bit 3: aColidx of e rows and a byte's count of columns, else e and a free-length
// aColidx cut to whole columns), the sizes, A, B (and C), the intermediates' row pointers and the
// nnz values. The views are consistent, as the gateway frame builds them: aColidx e x K with
// e = its rows, each output exactly nnz x K, every view stamped with the plug-in's input. With
// the reference's row pointers every result is compared with the plain reference; otherwise an
// accepted call is checked for what holds for any input: every tuple written from the front and
// in range. A refused call must name one of the plug-in's inputs.
#include <algorithm>
#include <optional>

#include "core/multifactor.h"
#include "fuzz_bytes.h"
#include "tests/support/multifactor_reference.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
using mfref::tensor;

index rows_of(const vec& p) { return p.empty() ? 0 : static_cast<index>(p.size()) - 1; }

// Every row of the matrix inside colidx, every column in 1..ncols (the kernels check all rows).
bool matrix_ok(const mfref::csr& b, index ncols, bool* sorted)
{
    *sorted = true;
    for (index j = 1; j <= rows_of(b.rowptr); j++) {
        const index qa = b.rowptr[j - 1], qe = b.rowptr[j];
        if (qe <= qa) continue;
        if (qa < 1 || qe - 1 > static_cast<index>(b.colidx.size())) return false;
        for (index q = qa; q < qe; q++) {
            if (b.colidx[q - 1] < 1 || b.colidx[q - 1] > ncols) return false;
            if (q > qa && b.colidx[q - 1] < b.colidx[q - 2]) *sorted = false;
        }
    }
    return true;
}

// A as a tensor of K-tuples, when its rows lie in aColidx (e x K) and every index c is within hi[c].
std::optional<tensor> left(index nrows, const vec& ap, const vec& aj, index e, std::size_t K, const vec& hi)
{
    if (nrows < 0 || nrows > 64 || ap.size() < static_cast<std::size_t>(nrows) + 1 || e < 0 ||
        static_cast<index>(aj.size()) / std::max<index>(e, 1) < static_cast<index>(K))
        return {};
    tensor a(static_cast<std::size_t>(nrows));
    for (index i = 1; i <= nrows; i++) {
        const index pa = ap[i - 1], pe = ap[i];
        if (pe <= pa) continue;
        if (pa < 1 || pe - 1 > e) return {};
        for (index p = pa; p < pe; p++) {
            mfref::tuple x;
            for (std::size_t c = 0; c < K; c++) {
                x.push_back(aj[c * e + p - 1]);
                if (x[c] < 1 || x[c] > hi[c]) return {};
            }
            a[i - 1].push_back(x);
        }
    }
    return a;
}

index count(const tensor& t)
{
    index n = 0;
    for (const auto& row : t) n += static_cast<index>(row.size());
    return n;
}

// An output of ld rows and K columns (in an array of at least ld*K) compared with the reference:
// its tuples from the front, zeros after.
void expect_tuples(const vec& o, index ld, std::size_t K, const tensor& want)
{
    const vec w = mfref::colidx_of(want, K, ld - count(want));
    FZ_CHECK(std::equal(w.begin(), w.end(), o.begin()));
    FZ_CHECK(std::all_of(o.begin() + static_cast<std::ptrdiff_t>(w.size()), o.end(), [](index x) { return x == 0; }));
}

// An output whatever the row pointers: tuples written from the front, each index c in 1..hi[c]
// (a 0 bound: not checked, the rank); untouched zeros after.
void expect_in_range(const vec& o, index ld, std::size_t K, const vec& hi)
{
    bool ended = false;
    for (index p = 0; p < ld; p++) {
        const bool zero = o[p + (K - 1) * ld] == 0;
        ended = ended || zero;
        for (std::size_t c = 0; c < K; c++) {
            const index x = o[p + c * ld];
            if (ended) FZ_CHECK(x == 0);
            else if (hi[c] > 0) FZ_CHECK(x >= 1 && x <= hi[c]);
        }
    }
}

// An output as the gateway creates it: nnz rows (a count, 0..40 here) of K columns.
struct output {
    index nnz;
    vec v;
};

output read_output(fz::reader& r, std::size_t K)
{
    const index nnz = (r.i() % 41 + 41) % 41;
    return {nnz, vec(static_cast<std::size_t>(nnz) * K, 0)};
}

spk::tensor_in view(const vec& rowptr, const vec& colidx, index nnz, int arg)
{
    spk::tensor_in t{fz::in(rowptr), fz::in(colidx), nnz, {}};
    t.rowptr.arg = arg;
    t.colidx.arg = arg + 1;
    return t;
}

spk::tuples_out result(output& o, int arg)
{
    spk::tuples_out t{fz::out(o.v), o.nnz};
    t.colidx.arg = arg;
    return t;
}

spk::stage_out stage(const vec& rowptr, output& o, int rowptr_arg, int nnz_arg)
{
    spk::stage_out t{fz::in(rowptr), fz::out(o.v), o.nnz};
    t.rowptr.arg = rowptr_arg;
    t.colidx.arg = nnz_arg;
    return t;
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    fz::reader r{data, size};
    const std::uint8_t mode = r.byte();
    const int kernel = mode % 3;
    const bool exact_t = mode & 4, by_shape = mode & 8;
    const std::size_t K = kernel == 2 ? 3 : 2;
    const index nrows = r.i(), nj = r.i(), nk = r.i(), nk2 = kernel == 0 ? r.i() : nk;
    const vec ap = r.ints(11);
    index e;
    vec aj;
    if (by_shape) {  // e x (any count of columns)
        e = r.byte() % 12;
        aj.resize(static_cast<std::size_t>(e) * (r.byte() % 5));
        for (auto& x : aj) x = r.i();
    } else {  // whole columns of e rows
        e = (r.i() % 37 + 37) % 37;
        aj = r.ints(36);
        aj.resize(e > 0 ? static_cast<std::size_t>(e) * (aj.size() / static_cast<std::size_t>(e)) : 0);
    }
    const mfref::csr b{r.ints(10), r.ints(20)};
    const mfref::csr c = kernel == 0 ? mfref::csr{r.ints(10), r.ints(20)} : mfref::csr{};

    // The reference, when A, B and C are in range and the tables small.
    bool b_sorted = true, c_sorted = true;
    const index rows_b = rows_of(b.rowptr), rows_c = rows_of(c.rowptr);
    const bool mats = matrix_ok(b, nk, &b_sorted) && (kernel != 0 || matrix_ok(c, nk2, &c_sorted));
    const index ext = kernel == 2 ? 12 : 40;  // table extents the reference walks in no time
    const bool small = nj <= ext && nk <= ext && nk2 <= ext;
    std::optional<tensor> a;
    if (mats && small) {
        if (kernel == 0) a = left(nrows, ap, aj, e, 2, {std::min(nj, rows_b), rows_c});
        else a = left(nrows, ap, aj, e, K, kernel == 1 ? vec{std::min(nj, rows_b), rows_b} : vec{std::min(nj, rows_b), std::min(nj, rows_b), rows_b});
    }
    tensor t1, t2, res;  // contract_pair and sorted_pair: t1 is T
    if (a) {
        if (kernel == 0) {
            t1 = mfref::step(*a, c, 1, false);
            res = mfref::step(t1, b, 0, false);
        } else if (kernel == 1) {
            t1 = mfref::step(*a, b, 1, false);
            res = mfref::step(t1, b, 0, true);
        } else {
            t1 = mfref::step(*a, b, 2, false);
            t2 = mfref::step(t1, b, 1, true);
            res = mfref::step(t2, b, 0, true);
        }
    }
    const bool exact = a && exact_t && b_sorted;  // unsorted rows of B give tuples no reference has
    const vec t1p = exact ? mfref::rowptr_of(t1) : r.ints(11);
    const vec t2p = kernel == 2 ? (exact ? mfref::rowptr_of(t2) : r.ints(11)) : vec{};
    output ro = read_output(r, K + (kernel > 0));
    output t1o = read_output(r, K), t2o = kernel == 2 ? read_output(r, 3) : output{};

    // Input positions as bond2_colidx, outer2_pattern and outer3_pattern number them.
    const auto mat = [](const mfref::csr& m, int arg) {
        return view(m.rowptr, m.colidx, static_cast<index>(m.colidx.size()), arg);
    };
    spk::status s;
    if (kernel == 0)
        s = spk::contract_pair_pattern({nrows, nj, nk, nk2}, view(ap, aj, e, 5), mat(b, 7), mat(c, 9),
                                        stage(t1p, t1o, 13, 12), result(ro, 11));
    else if (kernel == 1)
        s = spk::sorted_pair_pattern({nrows, nj, nk}, view(ap, aj, e, 4), mat(b, 6), stage(t1p, t1o, 10, 9),
                                      result(ro, 8));
    else
        s = spk::sorted_triple_pattern({nrows, nj, nk}, view(ap, aj, e, 4), mat(b, 6), stage(t1p, t1o, 12, 10),
                                        stage(t2p, t2o, 11, 9), result(ro, 8));

    if (s.code == spk::status::bad_input) {
        const int last = kernel == 0 ? 13 : kernel == 1 ? 10 : 12;
        FZ_CHECK(s.why.input >= 4 && s.why.input <= last);
        FZ_CHECK(s.why.kind != spk::fault::bad_range || (s.why.other >= 4 && s.why.other <= last));
    }
    if (exact && ro.nnz >= count(res) && t1o.nnz >= count(t1) && (kernel != 2 || t2o.nnz >= count(t2)))
        FZ_CHECK(s);
    if (!s) return 0;

    if (exact) {
        expect_tuples(t1o.v, t1o.nnz, K, t1);
        if (kernel == 2) expect_tuples(t2o.v, t2o.nnz, 3, t2);
        if (kernel == 0) expect_tuples(ro.v, ro.nnz, 2, res);
        if (kernel == 1 && nk <= 40) expect_tuples(ro.v, ro.nnz, 3, mfref::ranked_pairs(res, nk));
        if (kernel == 2 && nk <= 12) expect_tuples(ro.v, ro.nnz, 4, mfref::ranked_triples(res, nk));
        return 0;
    }
    // Any accepted input: indices within the extents the kernel accepted.
    const index bounded_nj = std::min(nj, rows_b);
    if (kernel == 0) {
        expect_in_range(t1o.v, t1o.nnz, 2, {std::min(nj, rows_b), nk2});
        expect_in_range(ro.v, ro.nnz, 2, {nk, nk2});
    } else if (kernel == 1) {
        expect_in_range(t1o.v, t1o.nnz, 2, {bounded_nj, nk});
        expect_in_range(ro.v, ro.nnz, 3, {0, nk, nk});
    } else {
        expect_in_range(t1o.v, t1o.nnz, 3, {bounded_nj, bounded_nj, nk});
        expect_in_range(t2o.v, t2o.nnz, 3, {bounded_nj, nk, nk});
        expect_in_range(ro.v, ro.nnz, 4, {0, nk, nk, nk});
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return one_input(data, size); }
