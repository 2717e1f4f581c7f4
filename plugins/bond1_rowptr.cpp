// bond1_rowptr: rowptrC = bond1_rowptr(n, m, rowptrA, colidxA, rowptrB, colidxB)
// C = A*B, pattern only: row pointers of C, in the class of rowptrA.
#include "core/pattern.h"
#include "gateway/frame.h"

PLUGIN(bond1_rowptr)
{
    const core::index n = g.raw_size(1), m = g.raw_size(2);
    const core::index_in rowptr_a = g.index_array(3), colidx_a = g.index_array(4);
    const core::index_in rowptr_b = g.index_array(5), colidx_b = g.index_array(6);
    if (g.failed()) return;
    const core::index_out rowptr_c = g.index_output(1, g.rows(3), 1, 3);
    g.run(core::bond1_rowptr(n, m, rowptr_a, colidx_a, rowptr_b, colidx_b, rowptr_c));
}
