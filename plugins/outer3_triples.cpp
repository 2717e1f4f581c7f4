// outer3_triples: [r_rowptr, r_colidx, t2_rowptr, t2_colidx, t1_rowptr, t1_colidx] =
//                 outer3_triples(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)
// R = A*kron(B,B,B) on sorted triples, pattern only: R, T2 and T1 with their row pointers, in one call.
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer3_triples)
{
    enum : int { in_nrows = 1, in_nj, in_nk, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx };
    const spk::sorted_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj), g.raw_size(in_nk)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx);
    if (g.failed()) return;
    gw::tuples_outputs out(g, in_a_rowptr, in_a_colidx);
    g.run(spk::outer3_triples(n, a, b, g.rows(in_a_rowptr), out, g.opts()));
}
