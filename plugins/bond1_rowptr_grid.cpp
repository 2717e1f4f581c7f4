// bond1_rowptr_grid: blkptrC = bond1_rowptr_grid(n, m, rowptrA, colidxA, blkptrB, colidxB)
// C = A*B on B's blocks, pattern only: C's pointer grid, in the class of rowptrA.
#include <algorithm>

#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_rowptr_grid)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_blkptr_b, in_colidx_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a);
    const spk::grid_in b = g.grid(in_blkptr_b, in_colidx_b, g.cols(in_blkptr_b) - 1);
    if (g.failed()) return;
    // One row fewer than rowptrA; an empty rowptrA leaves no row count, which the kernel refuses.
    const spk::index rows_c = std::max<spk::index>(g.rows(in_rowptr_a) - 1, 0), cols_c = g.cols(in_blkptr_b);
    spk::index len = 0;  // the output's elements, saturated: one too large to make is refused when made
    if (spk::mul_overflow(rows_c, std::max<spk::index>(cols_c, 0), &len)) len = INT64_MAX;
    g.run(spk::bond1_rowptr_grid_check(n, a, b, {len, in_rowptr_a}));
    if (g.failed()) return;  // refused before the output exists
    const spk::index_out blkptr_c = g.index_output(
        {.k = 1, .rows = rows_c, .cols = cols_c, .class_of = in_rowptr_a, .sized_by = in_rowptr_a, .whole = true});
    g.run(spk::bond1_rowptr_grid(n, m, a, b, blkptr_c, g.opts()));
}
