// reindex: [rowptrOut, colidxOut, valsOut] = reindex(rowptr, colidx, vals, nrows, order)
// Rows order(1..nrows) of a sparse tensor (a row permutation), in outputs of the inputs' shapes.
#include "core/rows.h"
#include "gateway/frame.h"

PLUGIN(reindex)
{
    const core::index_in rowptr = g.index_array(1), colidx = g.index_array(2);
    const core::value_in vals = g.double_array(3);
    const core::index nrows = g.raw_size(4);
    const core::index_in order = g.index_array(5);
    if (g.failed()) return;
    const core::index_out rowptr_out = g.index_output(1, g.rows(1), 1, 1);
    const core::index_out colidx_out = g.index_output(2, g.rows(2), g.cols(2), 2);
    const core::value_out vals_out = g.double_output(3, g.rows(3), g.cols(3));
    const core::index e = g.rows(2), k = g.cols(2), s = g.rows(3);
    if (s == 1)  // one state: a row's values are one block
        g.run(core::gather_rows_single(nrows, e, k, rowptr, colidx, vals, order, rowptr_out, colidx_out, vals_out));
    else
        g.run(core::gather_rows(nrows, e, k, s, rowptr, colidx, vals, order, rowptr_out, colidx_out, vals_out));
}
