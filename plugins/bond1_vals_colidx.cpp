// bond1_vals_colidx: [termVals, termColidx] = bond1_vals_colidx(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB, ~, nterms, block, sumStates)
// A's values by product term of C = A*B, and each term's column of C (in the class of colidxA).
#include "core/values.h"
#include "gateway/plugin.h"

PLUGIN(bond1_vals_colidx)
{
    // Inputs 2, 8 and 9 are not read.
    const core::index n = g.raw_size(1);
    const core::tensor_in a = g.tensor(3, 4, 5), b = g.tensor(6, 7);
    const core::index nterms = g.size(10);
    const core::index block = g.raw_size(11);
    const double sum_states = g.scalar(12);
    if (g.failed()) return;
    const core::index out_rows = sum_states == 1 ? 1 : a.states > 1 ? a.states : 1;
    g.run(core::expand_vals_check(n, {{block, 11}, {out_rows, 12}}, a));  // before the outputs exist
    if (g.failed()) return;
    const core::value_out term_vals = g.double_output(1, out_rows, nterms, 10);
    const core::index_out term_colidx = g.index_output(2, nterms, 1, 4, 10);
    g.run(core::expand_vals_colidx(n, {{block, 11}, {out_rows, 12}}, a, b, term_vals, term_colidx, g.opts()));
}
