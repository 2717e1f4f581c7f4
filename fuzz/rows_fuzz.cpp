// rows_fuzz.cpp: fuzz target of the row utilities: gather_rows(_single), the scaling kernels with
// their vector shape tests, label_spans.
//
// Input: mode byte (mode % 4: gather, single-state gather, scaling, labels; bit 2: shapes as the
// gateway makes them), then the kernel's sizes and arrays. An accepted call is compared with the
// plain reference; a call whose every access is in range must be accepted.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/rows.h"
#include "fuzz_bytes.h"
#include "tests/support/rows_reference.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
using dvec = std::vector<double>;

using fz::in;
using fz::out;
using fz::same;
bool same(const dvec& x, const dvec& y)
{
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](double a, double b) { return same(a, b); });
}
dvec doubles(fz::reader& r, std::size_t n)
{
    dvec v(n);
    for (double& x : v) x = r.num().d;
    return v;
}

void gather(fz::reader& r, bool single, bool gateway)
{
    ref::tensor src;
    src.rowptr = r.ints(10);
    index e, k, s;
    if (gateway) {
        e = r.byte() % 12, k = r.byte() % 4, s = single ? 1 : r.byte() % 4;
        src.colidx.resize(static_cast<std::size_t>(e * k));
        for (auto& x : src.colidx) x = r.i();
        src.vals = doubles(r, static_cast<std::size_t>(s) * (r.byte() % 14));
    } else {
        e = r.i(), k = r.i(), s = single ? 1 : r.i();
        src.colidx = r.ints(40);
        src.vals = doubles(r, r.len(40));
    }
    const vec pick = r.ints(12);
    const index n = gateway && (r.byte() & 1) ? static_cast<index>(pick.size()) : r.i();
    vec rp_out(gateway ? src.rowptr.size() : r.len(12), 0), cj_out(gateway ? src.colidx.size() : r.len(40), 0);
    dvec vx_out(gateway ? src.vals.size() : r.len(40), 0.0);

    // What must be accepted.
    const index rows = std::max<index>(static_cast<index>(src.rowptr.size()) - 1, 0), nn = std::max<index>(n, 0);
    const index ev = s > 0 ? static_cast<index>(src.vals.size()) / s : 0, ev_out = s > 0 ? static_cast<index>(vx_out.size()) / s : 0;
    index ek = 0;  // negative counts are 0
    bool valid = !__builtin_mul_overflow(std::max<index>(e, 0), std::max<index>(k, 0), &ek) &&
                 static_cast<index>(src.colidx.size()) >= ek && static_cast<index>(cj_out.size()) >= ek &&
                 static_cast<index>(pick.size()) >= nn && static_cast<index>(rp_out.size()) >= nn + 1;
    index t = 0;
    for (index j = 0; valid && j < nn; j++) {
        const index row = pick[j];
        valid = row >= 1 && row <= rows;
        if (!valid) break;
        const index start = src.rowptr[row - 1], end = src.rowptr[row];
        if (end <= start) continue;
        valid = start >= 1 && end - 1 <= e && (s <= 0 || end - 1 <= ev);
        valid = valid && end - start <= e - t && (s <= 0 || end - start <= ev_out - t);  // the result fits
        t += valid ? end - start : 0;
    }

    const core::status st = single ? core::gather_rows_single(n, e, k, in(src.rowptr), in(src.colidx), in(src.vals),
                                                              in(pick), out(rp_out), out(cj_out), out(vx_out))
                                   : core::gather_rows(n, e, k, s, in(src.rowptr), in(src.colidx), in(src.vals),
                                                       in(pick), out(rp_out), out(cj_out), out(vx_out));
    if (valid) FZ_CHECK(st);
    if (!st) return;
    FZ_CHECK(valid);
    FZ_CHECK(rp_out[0] == 1);
    for (index j = 1; j <= nn; j++) FZ_CHECK(rp_out[j] >= rp_out[j - 1]);
    FZ_CHECK(rp_out[nn] == t + 1);
    if (!gateway) return;
    src.e = e, src.k = k, src.s = s;
    const ref::tensor want = ref::gather(src, pick, nn);
    FZ_CHECK(rp_out == want.rowptr && cj_out == want.colidx && same(vx_out, want.vals));
}

void scale(fz::reader& r, bool gateway)
{
    const bool columns = r.byte() & 1;
    const index m = r.byte() % 6, n = r.byte() % 6;
    const dvec a = doubles(r, static_cast<std::size_t>(m * n));
    index va, vb;
    dvec v;
    if (gateway) {
        va = r.byte() % 8, vb = r.byte() % 8;
        v = doubles(r, static_cast<std::size_t>(va * vb));
    } else {
        va = r.i(), vb = r.i();
        v = doubles(r, r.len(12));
    }
    dvec c(gateway ? a.size() : r.len(40), -7777.5);
    const index len = columns ? n : m;

    const core::vector_shape shape = core::check_scale_vector(va, vb, len, m * n);
    if (shape == core::vector_shape::accepted) {
        FZ_CHECK(core::check_vector_shape(va, vb, len) == core::vector_shape::accepted);
        if (gateway && m * n > 0) FZ_CHECK(static_cast<index>(v.size()) >= len);  // the kernel may read len values
    }
    const core::status s = columns ? core::scale_columns(m, n, in(a), in(v), out(c)) : core::scale_rows(m, n, in(a), in(v), out(c));
    const bool valid = c.size() >= a.size() && (m * n == 0 || static_cast<index>(v.size()) >= len);
    if (valid) FZ_CHECK(s);
    if (!s) return;
    FZ_CHECK(valid);
    for (index j = 0; j < n; j++)
        for (index i = 0; i < m; i++) FZ_CHECK(same(c[j * m + i], a[j * m + i] * v[columns ? j : i]));
    for (std::size_t p = a.size(); p < c.size(); p++) FZ_CHECK(same(c[p], -7777.5));
}

void labels(fz::reader& r, bool gateway)
{
    index rows, ncols;
    vec blkptr;
    if (gateway) {
        rows = r.byte() % 5, ncols = r.byte() % 5;
        blkptr.resize(static_cast<std::size_t>(rows * ncols));
        for (auto& x : blkptr) x = r.i();
    } else {
        rows = r.i(), ncols = r.i();
        blkptr = r.ints(20);
    }
    vec lab(r.len(40), 0);
    index cells = 0;
    bool valid = !__builtin_mul_overflow(std::max<index>(rows, 0), std::max<index>(ncols, 0), &cells) &&
                 static_cast<index>(blkptr.size()) >= cells;
    for (index i = 0; valid && ncols > 1 && i < rows; i++)  // no blocks: nothing to test
        for (index c = 1; valid && c < ncols; c++) {
            const index lo = blkptr[(c - 1) * rows + i], end = blkptr[c * rows + i];
            valid = end <= lo || (lo >= 1 && end - 1 <= static_cast<index>(lab.size()));
        }
    const core::status s = core::label_spans(rows, ncols, in(blkptr), out(lab));
    if (valid) FZ_CHECK(s);
    if (!s) return;
    FZ_CHECK(valid);
    FZ_CHECK(lab == ref::labels(blkptr, std::max<index>(rows, 0), std::max<index>(ncols, 0), static_cast<index>(lab.size())));
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    fz::reader r{data, size};
    const std::uint8_t mode = r.byte();
    const bool gateway = mode & 4;
    switch (mode % 4) {
    case 0: gather(r, false, gateway); break;
    case 1: gather(r, true, gateway); break;
    case 2: scale(r, gateway); break;
    default: labels(r, gateway); break;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return one_input(data, size); }
