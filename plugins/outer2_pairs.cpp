// outer2_pairs: [r_rowptr, r_colidx, t_rowptr, t_colidx] = outer2_pairs(nrows, nj, nk, a_rowptr,
//               a_colidx, b_rowptr, b_colidx)
// R = A*kron(B,B) on sorted pairs, pattern only: R and T = A*B with their row pointers, in one call.
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer2_pairs)
{
    enum : int { in_nrows = 1, in_nj, in_nk, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx };
    const spk::sorted_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj), g.raw_size(in_nk)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx);
    if (g.failed()) return;
    gw::tuples_outputs out(g, in_a_rowptr, in_a_colidx);
    g.run(spk::outer2_pairs(n, a, b, g.rows(in_a_rowptr), out, g.opts()));
}
