// bond1_vals_colidx: [termVals, termColidx] = bond1_vals_colidx(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, nterms, block, sumStates)
// A's values by product term of C = A*B, and each term's column of C (in the class of colidxA).
#include "core/values.h"
#include "gateway/plugin.h"

PLUGIN(bond1_vals_colidx)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_vals_a, in_rowptr_b, in_colidx_b, in_vals_b,
                 in_unused, in_nterms, in_block, in_sum_states };
    // in_m, in_vals_b and in_unused are not read.
    const spk::index n = g.raw_size(in_n);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a, in_vals_a), b = g.tensor(in_rowptr_b, in_colidx_b);
    const spk::index nterms = g.size(in_nterms);
    const spk::index block = g.raw_size(in_block);
    const double sum_states = g.scalar(in_sum_states);
    if (g.failed()) return;
    const spk::index out_rows = sum_states == 1 ? 1 : a.states > 1 ? a.states : 1;
    const spk::term_layout how{{block, in_block}, {out_rows, in_sum_states}};
    g.run(spk::expand_vals_check(n, how, a));  // before the outputs exist
    if (g.failed()) return;
    const spk::value_out term_vals =
        g.double_output({.k = 1, .rows = out_rows, .cols = nterms, .sized_by = in_nterms});
    const spk::index_out term_colidx =
        g.index_output({.k = 2, .rows = nterms, .class_of = in_colidx_a, .sized_by = in_nterms});
    g.run(spk::expand_vals_colidx(n, how, a, b, term_vals, term_colidx, g.opts()));
}
