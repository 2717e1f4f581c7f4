// pickslice: [rowptrOut, colidxOut, valsOut] = pickslice(rowptr, colidx, vals, ~, pick)
// Rows pick(1..n) of a sparse tensor, in list order, in outputs of the shapes of the inputs.
#include "core/gather.h"
#include "gateway/frame.h"

PLUGIN(pickslice)
{
    // Input 4 is not read.
    const core::tensor_in src = g.tensor(1, 2, 3);
    const core::index_in pick = g.index_array(5);
    if (g.failed()) return;
    g.run(core::gather_rows_check(src, pick, pick.n, {g.rows(1), 1}));  // before the outputs exist
    if (g.failed()) return;
    const core::index_out rowptr = g.index_output(1, g.rows(1), 1, 1, 1);
    const core::index_out colidx = g.index_output(2, src.nnz, g.cols(2), 2, 2);
    const core::value_out vals = g.double_output(3, src.states, g.cols(3), 3);
    const core::tensor_out dst{rowptr, colidx, src.nnz, vals, src.states};
    g.run(core::gather_rows(src, pick, pick.n, dst));
}
