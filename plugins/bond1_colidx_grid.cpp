// bond1_colidx_grid: colidxC = bond1_colidx_grid(n, m, rowptrA, colidxA, blkptrB, colidxB, nnz)
// C = A*B on B's blocks, pattern only: column indices of C (nnz-by-1, in the class of colidxA).
#include "core/pattern.h"
#include "gateway/frame.h"

PLUGIN(bond1_colidx_grid)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::index_in rowptr_a = g.index_array(3), colidx_a = g.index_array(4);
    const core::index_in blkptr_b = g.index_array(5), colidx_b = g.index_array(6);
    const core::index nnz = g.size(7);
    if (g.failed()) return;
    const core::index_out colidx_c = g.index_output(1, nnz, 1, 4);
    g.run(core::bond1_colidx_grid(n, m, g.cols(5) - 1, rowptr_a, colidx_a, blkptr_b, g.rows(5),
                                  colidx_b, colidx_c));
}
