// outer3_pattern: [r_colidx, t2_colidx, t1_colidx] = outer3_pattern(nrows, nj, nk, a_rowptr,
//                 a_colidx, b_rowptr, b_colidx, nnz_r, nnz_t2, nnz_t1, t2_rowptr, t1_rowptr)
// R = A*kron(B,B,B) on sorted triples, pattern only: (rank, k1, k2, k3) of R (nnz_r-by-4) and the
// column triples of T2 (nnz_t2-by-3) and T1 (nnz_t1-by-3).
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer3_pattern)
{
    enum : int { in_nrows = 1, in_nj, in_nk, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx, in_nnz_r,
                 in_nnz_t2, in_nnz_t1, in_t2_rowptr, in_t1_rowptr };
    const spk::sorted_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj), g.raw_size(in_nk)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx);
    // One value is both an output's rows and its leading dimension.
    const spk::index nnz_r = g.raw_count(in_nnz_r), nnz_t2 = g.raw_count(in_nnz_t2), nnz_t1 = g.raw_count(in_nnz_t1);
    const spk::index_in t2_rowptr = g.index_array(in_t2_rowptr), t1_rowptr = g.index_array(in_t1_rowptr);
    if (g.failed()) return;
    g.run(spk::sorted_triple_check(n, a, b, t1_rowptr, t2_rowptr));  // before the outputs exist
    if (g.failed()) return;
    auto tuples = [&](int k, spk::index rows, int cols, int sized_by) {
        return g.index_output({.k = k, .rows = rows, .cols = cols, .class_of = in_a_colidx, .sized_by = sized_by});
    };
    const spk::tuples_out r{tuples(1, nnz_r, 4, in_nnz_r), nnz_r};
    const spk::stage_out t2{t2_rowptr, tuples(2, nnz_t2, 3, in_nnz_t2), nnz_t2};
    const spk::stage_out t1{t1_rowptr, tuples(3, nnz_t1, 3, in_nnz_t1), nnz_t1};
    if (g.failed()) return;  // an output could not be created
    g.run(spk::sorted_triple_pattern(n, a, b, t1, t2, r, g.opts()));
}
