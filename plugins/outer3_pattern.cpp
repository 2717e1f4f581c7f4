// outer3_pattern: [r_colidx, t2_colidx, t1_colidx] = outer3_pattern(nrows, nj, nk, a_rowptr,
//                 a_colidx, b_rowptr, b_colidx, nnz_r, nnz_t2, nnz_t1, t2_rowptr, t1_rowptr)
// R = A*kron(B,B,B) on sorted triples, pattern only: (rank, k1, k2, k3) of R (nnz_r-by-4) and the
// column triples of T2 (nnz_t2-by-3) and T1 (nnz_t1-by-3).
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer3_pattern)
{
    const core::sorted_sizes n{g.raw_size(1), g.raw_size(2), g.raw_size(3)};
    const core::tensor_in a = g.tensor(4, 5), b = g.tensor(6, 7);
    // One value is both an output's rows and its leading dimension.
    const core::index nnz_r = g.raw_count(8), nnz_t2 = g.raw_count(9), nnz_t1 = g.raw_count(10);
    const core::index_in t2_rowptr = g.index_array(11), t1_rowptr = g.index_array(12);
    if (g.failed()) return;
    g.run(core::sorted_triple_check(n, a, b, t1_rowptr, t2_rowptr));  // before the outputs exist
    if (g.failed()) return;
    const core::tuples_out r{g.index_output(1, nnz_r, 4, 5, 8), nnz_r};
    const core::stage_out t2{t2_rowptr, g.index_output(2, nnz_t2, 3, 5, 9), nnz_t2};
    const core::stage_out t1{t1_rowptr, g.index_output(3, nnz_t1, 3, 5, 10), nnz_t1};
    if (g.failed()) return;  // an output could not be created
    g.run(core::sorted_triple_pattern(n, a, b, t1, t2, r, g.opts()));
}
