// bond1_colidx_grid: colidxC = bond1_colidx_grid(n, m, rowptrA, colidxA, blkptrB, colidxB, nnz)
// C = A*B on B's blocks, pattern only: column indices of C (nnz-by-1, in the class of colidxA).
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_colidx_grid)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_blkptr_b, in_colidx_b, in_nnz };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a);
    const spk::grid_in b = g.grid(in_blkptr_b, in_colidx_b, g.cols(in_blkptr_b) - 1);
    const spk::index nnz = g.size(in_nnz);
    if (g.failed()) return;
    g.run(spk::bond1_colidx_grid_check(n, a, b));  // before the output exists
    if (g.failed()) return;
    const spk::index_out colidx_c =
        g.index_output({.k = 1, .rows = nnz, .class_of = in_colidx_a, .sized_by = in_nnz, .whole = true});
    g.run(spk::bond1_colidx_grid(n, m, a, b, colidx_c, g.opts()));
}
