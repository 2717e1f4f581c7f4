// bond1_pattern: [rowptrC, colidxC] = bond1_pattern(n, m, rowptrA, colidxA, rowptrB, colidxB)
// C = A*B, pattern only: C's row pointers and column indices as bond1_rowptr and bond1_colidx
// give them, in one call.
#include "core/product.h"
#include "gateway/plugin.h"

PLUGIN(bond1_pattern)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a), b = g.tensor(in_rowptr_b, in_colidx_b);
    g.one_column(in_colidx_a);
    g.one_column(in_colidx_b);
    if (g.failed()) return;
    gw::product_outputs out(g, in_rowptr_a, in_colidx_a);
    g.run(spk::run_pattern({n, m, a, b, g.rows(in_rowptr_a)}, out, g.opts()));  // rowptrC: the rows of rowptrA
}
