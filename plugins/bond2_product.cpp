// bond2_product: [r_rowptr, r_colidx, r_vals] = bond2_product(nrows, nj1, nk1, nk2, a_rowptr, a_colidx,
//                a_vals, b_rowptr, b_colidx, b_vals, c_rowptr, c_colidx, c_vals)
// R = A*kron(B, C) with values, every state at once: R's pattern as bond2_colidx gives it, with
// its row pointers, and for each state the sums through T = A*C.
#include "core/kron.h"
#include "gateway/plugin.h"

PLUGIN(bond2_product)
{
    enum : int { in_nrows = 1, in_nj1, in_nk1, in_nk2, in_a_rowptr, in_a_colidx, in_a_vals, in_b_rowptr,
                 in_b_colidx, in_b_vals, in_c_rowptr, in_c_colidx, in_c_vals };
    const spk::pair_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj1), g.raw_size(in_nk1), g.raw_size(in_nk2)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx, in_a_vals),
                          b = g.tensor(in_b_rowptr, in_b_colidx, in_b_vals),
                          c = g.tensor(in_c_rowptr, in_c_colidx, in_c_vals);
    g.one_column(in_b_colidx);
    g.one_column(in_c_colidx);
    if (g.failed()) return;
    gw::product_outputs out(g, in_a_rowptr, in_a_colidx, {.cols = 2});
    g.run(spk::run_bond2_product(n, a, b, c, out, g.opts()));
}
