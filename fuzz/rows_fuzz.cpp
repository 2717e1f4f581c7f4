// rows_fuzz.cpp: fuzz target of the row utilities: gathers, scalings with their tests, span labels.
//
// gather_rows, scale_rows and scale_columns with the vector shape tests, label_spans.
//
// Input: mode byte (mode % 4: gather, one-state gather, scaling, labels; bit 2: outputs of the
// shapes the gateway gives them), then the kernel's sizes and arrays. Every view is a whole
// array of its shape, as the gateway frame builds it, stamped with its input's position; the
// lists, counts and outputs around it are free. An accepted call is compared with the plain
// reference; a call whose every access is in range must be accepted.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gather.h"
#include "core/labels.h"
#include "core/scale.h"
#include "fuzz_bytes.h"
#include "tests/support/rows_reference.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
using dvec = std::vector<double>;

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

using fz::in;
using fz::out;

void gather(fz::reader& r, bool single, bool gateway)
{
    // The source: rowptr, colidx e x k, vals s x ev (inputs 1..3).
    ref::tensor src;
    src.rowptr = r.ints(10);
    const index e = r.byte() % 12, k = r.byte() % 4, s = single ? 1 : r.byte() % 4;
    src.colidx.resize(static_cast<std::size_t>(e * k));
    for (auto& x : src.colidx) x = r.i();
    src.vals = doubles(r, static_cast<std::size_t>(s) * (r.byte() % 14));
    const vec pick = r.ints(12);
    const index n = gateway && (r.byte() & 1) ? static_cast<index>(pick.size()) : r.i();
    // The outputs: the inputs' shapes, or e_out x k_out and s x ev_out.
    index e_out = e, k_out = k;
    std::size_t rows_out = src.rowptr.size(), ev_out = s > 0 ? src.vals.size() / static_cast<std::size_t>(s) : 0;
    if (!gateway) {
        rows_out = r.len(12), e_out = r.byte() % 12, k_out = r.byte() % 4, ev_out = r.byte() % 14;
    }
    vec rp_out(rows_out, 0), cj_out(static_cast<std::size_t>(e_out * k_out), 0);
    dvec vx_out(static_cast<std::size_t>(s) * ev_out, 0.0);
    const spk::tensor_in sv{in(src.rowptr, 1), in(src.colidx, 2), e, in(src.vals, 3), s};
    const spk::tensor_out dv{out(rp_out, 1), out(cj_out, 2), e_out, out(vx_out, 3), s};

    // What must be accepted.
    const index rows = std::max<index>(static_cast<index>(src.rowptr.size()) - 1, 0), nn = std::max<index>(n, 0);
    const index ev = sv.states > 0 ? sv.vals.n / s : 0, room = sv.states > 0 ? dv.vals.n / s : 0;
    bool valid = static_cast<index>(pick.size()) >= nn && static_cast<index>(rp_out.size()) >= nn + 1 &&
                 static_cast<index>(cj_out.size()) >= e_out * sv.k();
    index t = 0;
    for (index j = 0; valid && j < nn; j++) {
        const index row = pick[j];
        valid = row >= 1 && row <= rows;
        if (!valid) break;
        const index start = src.rowptr[row - 1], end = src.rowptr[row];
        if (end <= start) continue;
        valid = start >= 1 && end - 1 <= e && (s <= 0 || end - 1 <= ev);
        valid = valid && end - start <= e_out - t && (s <= 0 || end - start <= room - t);  // the result fits
        t += valid ? end - start : 0;
    }

    const spk::status st = spk::gather_rows(sv, in(pick, 5), n, dv);
    if (valid) FZ_CHECK(st);
    if (!st) {
        FZ_CHECK(st.code == spk::status::bad_input && st.why.input >= 1 && st.why.input <= 5);
        return;
    }
    FZ_CHECK(valid);
    FZ_CHECK(rp_out[0] == 1);
    for (index j = 1; j <= nn; j++) FZ_CHECK(rp_out[j] >= rp_out[j - 1]);
    FZ_CHECK(rp_out[nn] == t + 1);
    if (!gateway) return;
    src.e = e, src.k = sv.k(), src.s = s;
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

    const spk::vector_shape shape = spk::check_scale_vector(va, vb, len, m * n);
    if (shape == spk::vector_shape::accepted) {
        FZ_CHECK(spk::check_vector_shape(va, vb, len) == spk::vector_shape::accepted);
        if (gateway && m * n > 0) FZ_CHECK(static_cast<index>(v.size()) >= len);  // the kernel may read len values
    }
    const spk::dense_in av{in(a, 1), m, n};
    const spk::status s = columns ? spk::scale_columns(av, in(v, 2), out(c, 1)) : spk::scale_rows(av, in(v, 2), out(c, 1));
    const bool valid = c.size() >= a.size() && (m * n == 0 || static_cast<index>(v.size()) >= len);
    if (valid) FZ_CHECK(s);
    if (!s) {
        FZ_CHECK(s.why.input == 1 || s.why.input == 2);
        return;
    }
    FZ_CHECK(valid);
    for (index j = 0; j < n; j++)
        for (index i = 0; i < m; i++) FZ_CHECK(same(c[j * m + i], a[j * m + i] * v[columns ? j : i]));
    for (std::size_t p = a.size(); p < c.size(); p++) FZ_CHECK(same(c[p], -7777.5));
}

void labels(fz::reader& r, bool gateway)
{
    // A grid of rows x ncols (input 1), or one with no cells and a huge extent.
    index rows = r.byte() % 5, ncols = r.byte() % 5;
    if (!gateway && rows == 0)
        ncols = std::max<index>(r.i(), 0);
    else if (!gateway && ncols == 0)
        rows = std::max<index>(r.i(), 0);
    vec blkptr(static_cast<std::size_t>(rows * ncols));
    for (auto& x : blkptr) x = r.i();
    vec lab(r.len(40), 0);
    bool valid = true;
    for (index i = 0; valid && ncols > 1 && i < rows; i++)  // no blocks: nothing to test
        for (index c = 1; valid && c < ncols; c++) {
            const index lo = blkptr[(c - 1) * rows + i], end = blkptr[c * rows + i];
            valid = end <= lo || (lo >= 1 && end - 1 <= static_cast<index>(lab.size()));
        }
    const spk::status s = spk::label_spans({in(blkptr, 1), rows, ncols - 1, {}}, out(lab, 2));
    if (valid) FZ_CHECK(s);
    if (!s) {
        FZ_CHECK(s.why.input == 1 && s.why.other == 2);
        return;
    }
    FZ_CHECK(valid);
    FZ_CHECK(lab == ref::labels(blkptr, rows, ncols, static_cast<index>(lab.size())));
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
