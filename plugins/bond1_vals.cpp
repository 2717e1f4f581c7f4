// bond1_vals: termVals = bond1_vals(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, terms, block, sumStates)
// A's values by product term of C = A*B: one column per term, per state or summed over the states.
#include "core/values.h"
#include "gateway/plugin.h"

PLUGIN(bond1_vals)
{
    // Inputs 2, 7, 8 and 9 are not read; of input 10 only its number of rows counts.
    const core::index n = g.raw_size(1);
    const core::tensor_in a = g.tensor(3, 4, 5);
    core::tensor_in b;  // B's row pointers alone: expand_vals reads no column of B
    b.rowptr = g.index_array(6);
    const core::index block = g.raw_size(11);
    const double sum_states = g.scalar(12);
    if (g.failed()) return;
    const core::index nterms = g.rows(10);
    const core::index out_rows = sum_states == 1 ? 1 : a.states > 1 ? a.states : 1;
    g.run(core::expand_vals_check(n, {{block, 11}, {out_rows, 12}}, a));  // before the outputs exist
    if (g.failed()) return;
    const core::value_out term_vals = g.double_output(1, out_rows, nterms, 10);
    g.run(core::expand_vals(n, {{block, 11}, {out_rows, 12}}, a, b, term_vals, g.opts()));
}
