// bond1_product: [rowptrC, colidxC, valsC] = bond1_product(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB)
// C = A*B with values, every state at once: C's pattern as bond1_rowptr and bond1_colidx give it,
// and for each state the sum of its product terms in term order.
#include "core/product.h"
#include "gateway/plugin.h"

PLUGIN(bond1_product)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_vals_a, in_rowptr_b, in_colidx_b, in_vals_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a, in_vals_a),
                          b = g.tensor(in_rowptr_b, in_colidx_b, in_vals_b);
    g.one_column(in_colidx_a);
    g.one_column(in_colidx_b);
    if (g.failed()) return;
    gw::product_outputs out(g, in_rowptr_a, in_colidx_a);
    g.run(spk::run_product({n, m, a, b, std::clamp<spk::index>(n, 0, spk::size_limit) + 1}, out, g.opts()));  // rowptrC: n+1 rows
}
