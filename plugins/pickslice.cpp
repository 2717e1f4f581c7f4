// pickslice: [rowptrOut, colidxOut, valsOut] = pickslice(rowptr, colidx, vals, ~, pick)
// Rows pick(1..n) of a sparse tensor, in list order, in outputs of the shapes of the inputs.
#include "core/rows.h"
#include "gateway/frame.h"

PLUGIN(pickslice)
{
    // Input 4 is not read.
    const core::index_in rowptr = g.index_array(1), colidx = g.index_array(2);
    const core::value_in vals = g.double_array(3);
    const core::index_in pick = g.index_array(5);
    if (g.failed()) return;
    const core::index_out rowptr_out = g.index_output(1, g.rows(1), 1, 1);
    const core::index_out colidx_out = g.index_output(2, g.rows(2), g.cols(2), 2);
    const core::value_out vals_out = g.double_output(3, g.rows(3), g.cols(3));
    g.run(core::gather_rows(pick.n, g.rows(2), g.cols(2), g.rows(3), rowptr, colidx, vals, pick,
                            rowptr_out, colidx_out, vals_out));
}
