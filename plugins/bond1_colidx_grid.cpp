// bond1_colidx_grid: colidxC = bond1_colidx_grid(n, m, rowptrA, colidxA, blkptrB, colidxB, nnz)
// C = A*B on B's blocks, pattern only: column indices of C (nnz-by-1, in the class of colidxA).
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_colidx_grid)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::tensor_in a = g.tensor(3, 4);
    const core::grid_in b = g.grid(5, 6, g.cols(5) - 1);
    const core::index nnz = g.size(7);
    if (g.failed()) return;
    g.run(core::bond1_colidx_grid_check(n, a, b));  // before the output exists
    if (g.failed()) return;
    const core::index_out colidx_c = g.index_output(1, nnz, 1, 4, 7, true);  // written whole
    g.run(core::bond1_colidx_grid(n, m, a, b, colidx_c, g.opts()));
}
