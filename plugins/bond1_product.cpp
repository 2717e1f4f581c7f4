// bond1_product: [rowptrC, colidxC, valsC] = bond1_product(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB)
// C = A*B with values, every state at once: C's pattern as bond1_rowptr and bond1_colidx give it,
// and for each state the sum of its product terms in term order.
#include "core/pattern.h"
#include "core/product.h"
#include "gateway/plugin.h"

PLUGIN(bond1_product)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::tensor_in a = g.tensor(3, 4, 5), b = g.tensor(6, 7, 8);
    if (g.failed()) return;
    g.run(core::product_check(n, a, b));  // before any output exists; n+1 fits rowptrA then
    if (g.failed()) return;
    const core::run_opts opts = g.opts();
    const core::index rows = (n > 0 ? n : 0) + 1;
    const core::index_out rowptr_c = g.index_output(1, rows, 1, 3, 3, true);  // written whole
    g.run(core::bond1_rowptr(n, m, a, b, rowptr_c, opts));
    if (g.failed()) return;
    const core::index nnz = rowptr_c.p[rows - 1] - 1;
    const core::index_out colidx_c = g.index_output(2, nnz, 1, 4, 3, true);  // written whole
    const core::value_out vals_c = g.double_output(3, a.states, nnz, 3, true);  // written whole
    g.run(core::product_vals(n, m, a, b, {rowptr_c.p, rowptr_c.n, 3}, colidx_c, vals_c, opts));
}
