// bond1_rowptr_grid: blkptrC = bond1_rowptr_grid(n, m, rowptrA, colidxA, blkptrB, colidxB)
// C = A*B on B's blocks, pattern only: C's pointer grid, in the class of rowptrA.
#include <algorithm>

#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_rowptr_grid)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::tensor_in a = g.tensor(3, 4);
    const core::grid_in b = g.grid(5, 6, g.cols(5) - 1);
    if (g.failed()) return;
    // One row fewer than rowptrA; an empty rowptrA leaves no row count, which the kernel refuses.
    const core::index rows_c = std::max<core::index>(g.rows(3) - 1, 0);
    core::index len = 0;  // the output's elements, saturated: one too large to make is refused when made
    if (core::mul_overflow(rows_c, std::max<core::index>(g.cols(5), 0), &len)) len = INT64_MAX;
    g.run(core::bond1_rowptr_grid_check(n, a, b, {len, 3}));
    if (g.failed()) return;  // refused before the output exists
    const core::index_out blkptr_c = g.index_output(1, rows_c, g.cols(5), 3, 3, true);  // written whole
    g.run(core::bond1_rowptr_grid(n, m, a, b, blkptr_c, g.opts()));
}
