// outer3_pattern: [r_colidx, t2_colidx, t1_colidx] = outer3_pattern(nrows, nj, nk, a_rowptr,
//                 a_colidx, b_rowptr, b_colidx, nnz_r, nnz_t2, nnz_t1, t2_rowptr, t1_rowptr)
// R = A*kron(B,B,B) on sorted triples, pattern only: (rank, k1, k2, k3) of R (nnz_r-by-4) and the
// column triples of T2 (nnz_t2-by-3) and T1 (nnz_t1-by-3).
#include "core/multifactor.h"
#include "gateway/frame.h"

PLUGIN(outer3_pattern)
{
    const core::index nrows = g.raw_size(1), nj = g.raw_size(2), nk = g.raw_size(3);
    const core::index_in a_rowptr = g.index_array(4), a_colidx = g.index_array(5);
    const core::index_in b_rowptr = g.index_array(6), b_colidx = g.index_array(7);
    // One value is both an output's rows and its leading dimension.
    const core::index nnz_r = g.raw_count(8), nnz_t2 = g.raw_count(9), nnz_t1 = g.raw_count(10);
    const core::index_in t2_rowptr = g.index_array(11), t1_rowptr = g.index_array(12);
    if (g.failed()) return;
    const core::index_out r_colidx = g.index_output(1, nnz_r, 4, 5);
    const core::index_out t2_colidx = g.index_output(2, nnz_t2, 3, 5);
    const core::index_out t1_colidx = g.index_output(3, nnz_t1, 3, 5);
    g.run(core::sorted_triple_pattern(nrows, nj, nk, a_rowptr, a_colidx, g.rows(5), b_rowptr,
                                      b_colidx, t2_rowptr, t1_rowptr, r_colidx, nnz_r, t2_colidx,
                                      nnz_t2, t1_colidx, nnz_t1));
}
