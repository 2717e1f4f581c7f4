// bond1_rowptr: rowptrC = bond1_rowptr(n, m, rowptrA, colidxA, rowptrB, colidxB)
// C = A*B, pattern only: row pointers of C, in the class of rowptrA.
#include "core/pattern.h"
#include "gateway/plugin.h"

PLUGIN(bond1_rowptr)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::tensor_in a = g.tensor(3, 4), b = g.tensor(5, 6);
    if (g.failed()) return;
    g.run(core::bond1_rowptr_check(n, a, {g.rows(3), 3}));  // before the output exists
    if (g.failed()) return;
    const core::index_out rowptr_c = g.index_output(1, g.rows(3), 1, 3, 3, true);  // written whole
    g.run(core::bond1_rowptr(n, m, a, b, rowptr_c, g.opts()));
}
