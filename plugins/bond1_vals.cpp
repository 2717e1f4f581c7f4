// bond1_vals: termVals = bond1_vals(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, terms, block, sumStates)
// A's values by product term of C = A*B: one column per term, per state or summed over the states.
#include "core/values.h"
#include "gateway/frame.h"

PLUGIN(bond1_vals)
{
    // Inputs 2, 7, 8 and 9 are not read; of input 10 only its number of rows counts.
    const core::index n = g.raw_size(1);
    const core::index_in rowptr_a = g.index_array(3), colidx_a = g.index_array(4);
    const core::value_in vals_a = g.double_array(5);
    const core::index_in rowptr_b = g.index_array(6);
    const core::index block = g.raw_size(11);
    const double sum_states = g.scalar(12);
    if (g.failed()) return;
    const core::index a_states = g.rows(5), nterms = g.rows(10);
    const core::index out_rows = sum_states == 1 ? 1 : a_states > 1 ? a_states : 1;
    const core::value_out term_vals = g.double_output(1, out_rows, nterms);
    g.run(core::expand_vals(n, block, a_states, out_rows, rowptr_a, colidx_a, vals_a, rowptr_b, term_vals));
}
