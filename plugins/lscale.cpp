// lscale: C = lscale(A, v)
// C = diag(v)*A: every row i of A times v(i), for a dense double A and a row or column v.
#include "core/scale.h"
#include "gateway/plugin.h"

PLUGIN(lscale)
{
    enum : int { in_a = 1, in_v };
    const spk::dense_in a = g.dense(in_a);
    const spk::value_in v = g.double_array(in_v);
    if (g.failed()) return;
    switch (spk::check_scale_vector(g.rows(in_v), g.cols(in_v), a.m, a.a.n)) {
    case spk::vector_shape::not_a_vector: return g.raise(gw::not_a_vector);
    case spk::vector_shape::incompatible: return g.raise(gw::incompatible);
    case spk::vector_shape::accepted: break;
    }
    // Written whole: every element is one product.
    const spk::value_out c = g.double_output({.k = 1, .rows = a.m, .cols = a.n, .sized_by = in_a, .whole = true});
    g.run(spk::scale_rows(a, v, c, g.opts()));
}
