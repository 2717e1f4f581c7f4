// bond2_colidx: [r_colidx, t_colidx] = bond2_colidx(nrows, nj1, nk1, nk2, a_rowptr, a_colidx,
//               b_rowptr, b_colidx, c_rowptr, c_colidx, nnz_r, nnz_t, t_rowptr)
// R = A*kron(B,C), pattern only: column pairs of R (nnz_r-by-2) and of T = A*C (nnz_t-by-2).
#include "core/multifactor.h"
#include "gateway/frame.h"

PLUGIN(bond2_colidx)
{
    const core::index nrows = g.raw_size(1), nj1 = g.raw_size(2), nk1 = g.raw_size(3), nk2 = g.raw_size(4);
    const core::index_in a_rowptr = g.index_array(5), a_colidx = g.index_array(6);
    const core::index_in b_rowptr = g.index_array(7), b_colidx = g.index_array(8);
    const core::index_in c_rowptr = g.index_array(9), c_colidx = g.index_array(10);
    // One value is both an output's rows and its leading dimension.
    const core::index nnz_r = g.raw_count(11), nnz_t = g.raw_count(12);
    const core::index_in t_rowptr = g.index_array(13);
    if (g.failed()) return;
    const core::index_out r_colidx = g.index_output(1, nnz_r, 2, 6);
    const core::index_out t_colidx = g.index_output(2, nnz_t, 2, 6);
    g.run(core::contract_pair_pattern(nrows, nj1, nk1, nk2, a_rowptr, a_colidx, g.rows(6), b_rowptr,
                                      b_colidx, c_rowptr, c_colidx, t_rowptr, r_colidx, nnz_r,
                                      t_colidx, nnz_t));
}
