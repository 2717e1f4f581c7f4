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

status scale_rows(const dense_in& a, value_in v, value_out c, const run_opts& opts)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, m, "rows of A");
    if (!s) return s;
    const double* CORE_RESTRICT vp = v.p;  // vp[m]: the factor of every row
    stop_check stop(opts, true);           // asked by elements scaled
    for (index j = 0; j < n && m > 0; j++) {  // 0 x n holds nothing, however large n
        const double* CORE_RESTRICT aj = a.a.p + j * m;  // column j of A and of C
        double* CORE_RESTRICT cj = c.p + j * m;
        for (index i0 = 0; i0 < m; i0 += poll_every) {  // rows i0 .. i1-1, a few million at most
            const index i1 = std::min(m, i0 + poll_every);
            for (index i = i0; i < i1; i++) cj[i] = aj[i] * vp[i];
            if (stop.spend(i1 - i0)) return interrupted();
        }
    }
    return {};
}

status scale_columns(const dense_in& a, value_in v, value_out c, const run_opts& opts)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, n, "columns of A");
    if (!s) return s;
    stop_check stop(opts, true);  // asked by elements scaled
    for (index j = 0; j < n && m > 0; j++) {  // an empty column reads no factor: v may be empty
        const double f = v.p[j];  // the factor of column j, loaded once
        const double* CORE_RESTRICT aj = a.a.p + j * m;
        double* CORE_RESTRICT cj = c.p + j * m;
        for (index i0 = 0; i0 < m; i0 += poll_every) {  // rows i0 .. i1-1, a few million at most
            const index i1 = std::min(m, i0 + poll_every);
            for (index i = i0; i < i1; i++) cj[i] = aj[i] * f;
            if (stop.spend(i1 - i0)) return interrupted();
        }
    }
    return {};
}

}  // namespace spk
