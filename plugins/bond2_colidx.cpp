// bond2_colidx: [r_colidx, t_colidx] = bond2_colidx(nrows, nj1, nk1, nk2, a_rowptr, a_colidx,
//               b_rowptr, b_colidx, c_rowptr, c_colidx, nnz_r, nnz_t, t_rowptr)
// R = A*kron(B,C), pattern only: column pairs of R (nnz_r-by-2) and of T = A*C (nnz_t-by-2).
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(bond2_colidx)
{
    enum : int { in_nrows = 1, in_nj1, in_nk1, in_nk2, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx,
                 in_c_rowptr, in_c_colidx, in_nnz_r, in_nnz_t, in_t_rowptr };
    const spk::pair_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj1), g.raw_size(in_nk1), g.raw_size(in_nk2)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx),
                          c = g.tensor(in_c_rowptr, in_c_colidx);
    // One value is both an output's rows and its leading dimension.
    const spk::index nnz_r = g.raw_count(in_nnz_r), nnz_t = g.raw_count(in_nnz_t);
    const spk::index_in t_rowptr = g.index_array(in_t_rowptr);
    if (g.failed()) return;
    g.run(spk::contract_pair_check(n, a, b, c, t_rowptr));  // before the outputs exist
    if (g.failed()) return;
    const spk::tuples_out r{
        g.index_output({.k = 1, .rows = nnz_r, .cols = 2, .class_of = in_a_colidx, .sized_by = in_nnz_r}), nnz_r};
    const spk::stage_out t{
        t_rowptr, g.index_output({.k = 2, .rows = nnz_t, .cols = 2, .class_of = in_a_colidx, .sized_by = in_nnz_t}),
        nnz_t};
    if (g.failed()) return;  // an output could not be created
    g.run(spk::contract_pair_pattern(n, a, b, c, t, r, g.opts()));
}
