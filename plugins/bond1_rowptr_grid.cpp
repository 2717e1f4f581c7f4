// bond1_rowptr_grid: blkptrC = bond1_rowptr_grid(n, m, rowptrA, colidxA, blkptrB, colidxB)
// C = A*B on B's blocks, pattern only: C's pointer grid, in the class of rowptrA.
#include <algorithm>

#include "core/pattern.h"
#include "gateway/frame.h"

PLUGIN(bond1_rowptr_grid)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::index_in rowptr_a = g.index_array(3), colidx_a = g.index_array(4);
    const core::index_in blkptr_b = g.index_array(5), colidx_b = g.index_array(6);
    if (g.failed()) return;
    // One row fewer than rowptrA; an empty rowptrA leaves no row count, which the kernel refuses.
    const core::index rows_c = std::max<core::index>(g.rows(3) - 1, 0);
    const core::index_out blkptr_c = g.index_output(1, rows_c, g.cols(5), 3);
    g.run(core::bond1_rowptr_grid(n, m, g.cols(5) - 1, rowptr_a, colidx_a, blkptr_b, g.rows(5),
                                  colidx_b, blkptr_c));
}
