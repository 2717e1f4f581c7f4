// spanlabel: labels = spanlabel(blkptr, L)
// The block number of every stored entry of a pointer grid, in an L-by-1 column.
#include "core/labels.h"
#include "gateway/frame.h"

PLUGIN(spanlabel)
{
    const core::index_in blkptr = g.index_array(1);
    const core::index len = g.size(2);
    if (g.failed()) return;
    const core::grid_in blk{blkptr, g.rows(1), g.cols(1) - 1, {}};  // no colidx: only the pointers are read
    const core::index_out labels = g.index_output(1, len, 1, 1, 2);
    g.run(core::label_spans(blk, labels));
}
