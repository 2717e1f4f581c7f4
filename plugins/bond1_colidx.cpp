// bond1_colidx: colidxC = bond1_colidx(n, m, rowptrA, colidxA, rowptrB, colidxB, nnz)
// C = A*B, pattern only: column indices of C (nnz-by-1, in the class of colidxA).
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_colidx)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::tensor_in a = g.tensor(3, 4), b = g.tensor(5, 6);
    const core::index nnz = g.size(7);
    if (g.failed()) return;
    g.run(core::bond1_colidx_check(n, a));  // before the output exists
    if (g.failed()) return;
    const core::index_out colidx_c = g.index_output(1, nnz, 1, 4, 7, true);  // written whole
    g.run(core::bond1_colidx(n, m, a, b, colidx_c, g.opts()));
}
