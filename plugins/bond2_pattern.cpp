// bond2_pattern: [r_rowptr, r_colidx, t_rowptr, t_colidx] = bond2_pattern(nrows, nj1, nk1, nk2,
//                a_rowptr, a_colidx, b_rowptr, b_colidx, c_rowptr, c_colidx)
// R = A*kron(B,C), pattern only: R and T = A*C with their row pointers, in one call.
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(bond2_pattern)
{
    enum : int { in_nrows = 1, in_nj1, in_nk1, in_nk2, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx,
                 in_c_rowptr, in_c_colidx };
    const spk::pair_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj1), g.raw_size(in_nk1), g.raw_size(in_nk2)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx),
                          c = g.tensor(in_c_rowptr, in_c_colidx);
    if (g.failed()) return;
    gw::tuples_outputs out(g, in_a_rowptr, in_a_colidx);
    g.run(spk::bond2_pattern(n, a, b, c, g.rows(in_a_rowptr), out, g.opts()));
}
