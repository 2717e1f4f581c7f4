// lscale: C = lscale(A, v)
// C = diag(v)*A: every row i of A times v(i), for a dense double A and a row or column v.
#include "core/scale.h"
#include "gateway/frame.h"

PLUGIN(lscale)
{
    const core::dense_in a = g.dense(1);
    const core::value_in v = g.double_array(2);
    if (g.failed()) return;
    switch (core::check_scale_vector(g.rows(2), g.cols(2), a.m, a.a.n)) {
    case core::vector_shape::not_a_vector: return g.raise(gw::not_a_vector);
    case core::vector_shape::incompatible: return g.raise(gw::incompatible);
    case core::vector_shape::accepted: break;
    }
    // Written whole: every element is one product.
    const core::value_out c = g.double_output(1, a.m, a.n, 1, true);
    g.run(core::scale_rows(a, v, c));
}
