// bond2_colidx: [r_colidx, t_colidx] = bond2_colidx(nrows, nj1, nk1, nk2, a_rowptr, a_colidx,
//               b_rowptr, b_colidx, c_rowptr, c_colidx, nnz_r, nnz_t, t_rowptr)
// R = A*kron(B,C), pattern only: column pairs of R (nnz_r-by-2) and of T = A*C (nnz_t-by-2).
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(bond2_colidx)
{
    const core::pair_sizes n{g.raw_size(1), g.raw_size(2), g.raw_size(3), g.raw_size(4)};
    const core::tensor_in a = g.tensor(5, 6), b = g.tensor(7, 8), c = g.tensor(9, 10);
    // One value is both an output's rows and its leading dimension.
    const core::index nnz_r = g.raw_count(11), nnz_t = g.raw_count(12);
    const core::index_in t_rowptr = g.index_array(13);
    if (g.failed()) return;
    g.run(core::contract_pair_check(n, a, b, c, t_rowptr));  // before the outputs exist
    if (g.failed()) return;
    const core::tuples_out r{g.index_output(1, nnz_r, 2, 6, 11), nnz_r};
    const core::stage_out t{t_rowptr, g.index_output(2, nnz_t, 2, 6, 12), nnz_t};
    if (g.failed()) return;  // an output could not be created
    g.run(core::contract_pair_pattern(n, a, b, c, t, r, g.opts()));
}
