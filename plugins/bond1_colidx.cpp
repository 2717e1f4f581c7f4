// bond1_colidx: colidxC = bond1_colidx(n, m, rowptrA, colidxA, rowptrB, colidxB, nnz)
// C = A*B, pattern only: column indices of C (nnz-by-1, in the class of colidxA).
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_colidx)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b, in_nnz };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a), b = g.tensor(in_rowptr_b, in_colidx_b);
    const spk::index nnz = g.size(in_nnz);
    if (g.failed()) return;
    g.run(spk::bond1_colidx_check(n, a));  // before the output exists
    if (g.failed()) return;
    const spk::index_out colidx_c =
        g.index_output({.k = 1, .rows = nnz, .class_of = in_colidx_a, .sized_by = in_nnz, .whole = true});
    g.run(spk::bond1_colidx(n, m, a, b, colidx_c, g.opts()));
}
