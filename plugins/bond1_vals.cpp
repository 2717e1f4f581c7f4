// bond1_vals: termVals = bond1_vals(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, terms, block, sumStates)
// A's values by product term of C = A*B: one column per term, per state or summed over the states.
#include "core/values.h"
#include "gateway/plugin.h"

PLUGIN(bond1_vals)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_vals_a, in_rowptr_b, in_colidx_b, in_vals_b,
                 in_unused, in_terms, in_block, in_sum_states };
    // in_m, in_colidx_b, in_vals_b and in_unused are not read; of in_terms only its number of rows counts.
    const spk::index n = g.raw_size(in_n);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a, in_vals_a);
    spk::tensor_in b;  // B's row pointers alone: expand_vals reads no column of B
    b.rowptr = g.index_array(in_rowptr_b);
    const spk::index block = g.raw_size(in_block);
    const double sum_states = g.scalar(in_sum_states);
    if (g.failed()) return;
    const spk::index nterms = g.rows(in_terms);
    const spk::index out_rows = sum_states == 1 ? 1 : a.states > 1 ? a.states : 1;
    const spk::term_layout how{{block, in_block}, {out_rows, in_sum_states}};
    g.run(spk::expand_vals_check(n, how, a));  // before the outputs exist
    if (g.failed()) return;
    const spk::value_out term_vals = g.double_output({.k = 1, .rows = out_rows, .cols = nterms, .sized_by = in_terms});
    g.run(spk::expand_vals(n, how, a, b, term_vals, g.opts()));
}
