// reindex: [rowptrOut, colidxOut, valsOut] = reindex(rowptr, colidx, vals, nrows, order)
// Rows order(1..nrows) of a sparse tensor (a row permutation), in outputs of the inputs' shapes.
#include "core/gather.h"
#include "gateway/frame.h"

PLUGIN(reindex)
{
    const core::tensor_in src = g.tensor(1, 2, 3);
    const core::index nrows = g.raw_size(4);
    const core::index_in order = g.index_array(5);
    if (g.failed()) return;
    g.run(core::gather_rows_check(src, order, nrows, {g.rows(1), 1}));  // before the outputs exist
    if (g.failed()) return;
    const core::index_out rowptr = g.index_output(1, g.rows(1), 1, 1, 1);
    const core::index_out colidx = g.index_output(2, src.nnz, g.cols(2), 2, 2);
    const core::value_out vals = g.double_output(3, src.states, g.cols(3), 3);
    const core::tensor_out dst{rowptr, colidx, src.nnz, vals, src.states};
    g.run(core::gather_rows(src, order, nrows, dst));
}
