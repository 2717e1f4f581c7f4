// scale.cpp: diagonal scaling of dense matrices a column at a time, and the test of v's shape.
#include "scale.h"

#include <algorithm>

#include "blocks.h"

namespace spk {
namespace {

// The checks both scalings share: C as large as A, v of at least len when A is not empty.
status check_scale(const dense_in& a, value_in v, value_out c, index len, const char* what)
{
    if (c.n < a.a.n) return too_many(c.arg, c.n, "the output");
    if (a.a.n > 0 && v.n < len) return short_array(v.arg, v.n, static_cast<std::uint64_t>(len), "elements", what);
    return {};
}

}  // namespace

vector_shape check_vector_shape(index a, index b, index len)
{
    if (a > 1 && b > 1) return vector_shape::not_a_vector;
    if (a > 1 && a != len) return vector_shape::incompatible;
    if (a <= 1 && b > 1 && b != len) return vector_shape::incompatible;
    return vector_shape::accepted;
}

vector_shape check_scale_vector(index a, index b, index len, index a_elements)
{
    const vector_shape shape = check_vector_shape(a, b, len);
    if (shape != vector_shape::accepted) return shape;
    index values = 0;  // negative counts are 0
    if (mul_overflow(std::max<index>(a, 0), std::max<index>(b, 0), &values) || values >= len) return shape;
    // Short: a single value for len > 1, or none at all; none is harmless only when A is empty.
    return values > 0 || a_elements > 0 ? vector_shape::incompatible : shape;
}

namespace {

// f(lo, hi) over the elements lo .. hi-1 of 0 .. total-1 in pieces of at most poll_every, the
// stop flag asked after each; in one range a thread of opts when total reaches
// scale_threads_from (each element is computed alone, so any split gives the same C).
template <class F>
status each_range(index total, const run_opts& opts, const F& f)
{
    const int nb = total >= std::max<index>(scale_threads_from, 1) ? workers(opts, total) : 1;
    report_threads(opts, nb);
    status ended[max_workers];
    run_blocks(nb, [&](int k) {
        const index lo = total / nb * k + std::min<index>(k, total % nb);
        const index hi = total / nb * (k + 1) + std::min<index>(k + 1, total % nb);
        stop_check stop(opts, k == 0);
        for (index e = lo; e < hi; e += poll_every) {
            const index end = std::min(hi, e + poll_every);
            f(e, end);
            if (stop.spend(end - e)) {
                ended[k] = interrupted();
                return;
            }
        }
    });
    for (int k = 0; k < nb; k++)
        if (!ended[k]) return ended[k];
    return {};
}

// The elements of A that hold (a 0 x n or m x 0 matrix holds none, however large the other).
index elements(index m, index n)
{
    index total = 0;
    return m > 0 && n > 0 && !mul_overflow(m, n, &total) ? total : 0;
}

}  // namespace

index scale_threads_from = index{1} << 20;

status scale_rows(const dense_in& a, value_in v, value_out c, const run_opts& opts)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, m, "rows of A");
    if (!s) return s;
    const double* CORE_RESTRICT vp = v.p;  // vp[m]: the factor of every row
    const double* CORE_RESTRICT ap = a.a.p;
    double* CORE_RESTRICT cp = c.p;
    return each_range(elements(m, n), opts, [&](index lo, index hi) {
        for (index e = lo; e < hi;) {  // the part of column j from row i0 on
            const index j = e / m, i0 = e - j * m, len = std::min(m - i0, hi - e);
            const double* CORE_RESTRICT aj = ap + j * m;
            double* CORE_RESTRICT cj = cp + j * m;
            for (index i = i0; i < i0 + len; i++) cj[i] = aj[i] * vp[i];
            e += len;
        }
    });
}

status scale_columns(const dense_in& a, value_in v, value_out c, const run_opts& opts)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, n, "columns of A");
    if (!s) return s;
    const double* CORE_RESTRICT ap = a.a.p;
    double* CORE_RESTRICT cp = c.p;
    return each_range(elements(m, n), opts, [&](index lo, index hi) {
        for (index e = lo; e < hi;) {  // an empty column reads no factor: v may be empty
            const index j = e / m, i0 = e - j * m, len = std::min(m - i0, hi - e);
            const double f = v.p[j];  // the factor of column j, loaded once
            const double* CORE_RESTRICT aj = ap + j * m;
            double* CORE_RESTRICT cj = cp + j * m;
            for (index i = i0; i < i0 + len; i++) cj[i] = aj[i] * f;
            e += len;
        }
    });
}

}  // namespace spk
