// bond1_vals_colidx: [termVals, termColidx] = bond1_vals_colidx(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, nterms, block, sumStates)
// A's values by product term of C = A*B, and each term's column of C (in the class of colidxA).
#include "core/values.h"
#include "gateway/frame.h"

PLUGIN(bond1_vals_colidx)
{
    // Inputs 2, 8 and 9 are not read.
    const core::index n = g.raw_size(1);
    const core::index_in rowptr_a = g.index_array(3), colidx_a = g.index_array(4);
    const core::value_in vals_a = g.double_array(5);
    const core::index_in rowptr_b = g.index_array(6), colidx_b = g.index_array(7);
    const core::index nterms = g.size(10);
    const core::index block = g.raw_size(11);
    const double sum_states = g.scalar(12);
    if (g.failed()) return;
    const core::index a_states = g.rows(5);
    const core::index out_rows = sum_states == 1 ? 1 : a_states > 1 ? a_states : 1;
    const core::value_out term_vals = g.double_output(1, out_rows, nterms);
    const core::index_out term_colidx = g.index_output(2, nterms, 1, 4);
    g.run(core::expand_vals_colidx(n, block, a_states, out_rows, rowptr_a, colidx_a, vals_a, rowptr_b,
                                   colidx_b, term_vals, term_colidx));
}
