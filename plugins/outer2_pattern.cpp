// outer2_pattern: [r_colidx, t_colidx] = outer2_pattern(nrows, nj, nk, a_rowptr, a_colidx,
//                 b_rowptr, b_colidx, nnz_r, nnz_t, t_rowptr)
// R = A*kron(B,B) on sorted pairs, pattern only: (rank, k1, k2) of R (nnz_r-by-3) and the
// column pairs of T = A*B (nnz_t-by-2).
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer2_pattern)
{
    const core::sorted_sizes n{g.raw_size(1), g.raw_size(2), g.raw_size(3)};
    const core::tensor_in a = g.tensor(4, 5), b = g.tensor(6, 7);
    // One value is both an output's rows and its leading dimension.
    const core::index nnz_r = g.raw_count(8), nnz_t = g.raw_count(9);
    const core::index_in t_rowptr = g.index_array(10);
    if (g.failed()) return;
    g.run(core::sorted_pair_check(n, a, b, t_rowptr));  // before the outputs exist
    if (g.failed()) return;
    const core::tuples_out r{g.index_output(1, nnz_r, 3, 5, 8), nnz_r};
    const core::stage_out t{t_rowptr, g.index_output(2, nnz_t, 2, 5, 9), nnz_t};
    if (g.failed()) return;  // an output could not be created
    g.run(core::sorted_pair_pattern(n, a, b, t, r, g.opts()));
}
