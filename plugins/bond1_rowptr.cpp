// bond1_rowptr: rowptrC = bond1_rowptr(n, m, rowptrA, colidxA, rowptrB, colidxB)
// C = A*B, pattern only: row pointers of C, in the class of rowptrA.
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_rowptr)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a), b = g.tensor(in_rowptr_b, in_colidx_b);
    if (g.failed()) return;
    const spk::index rows = g.rows(in_rowptr_a);  // rowptrC has the rows of rowptrA
    g.run(spk::bond1_rowptr_check(n, a, {rows, in_rowptr_a}));  // before the output exists
    if (g.failed()) return;
    const spk::index_out rowptr_c =
        g.index_output({.k = 1, .rows = rows, .class_of = in_rowptr_a, .sized_by = in_rowptr_a, .whole = true});
    g.run(spk::bond1_rowptr(n, m, a, b, rowptr_c, g.opts()));
}
