// check.h: a compressed-row layout checked in full, the first fault named.
#pragma once

#include "layout.h"

namespace spk {

// What a layout is held to beyond the rules every layout obeys. k: colidx's index columns (the
// host array's, also when it has no rows); vals_cols >= 0: the columns of vals, one per entry;
// extents[k] (or empty): the extent of each index column, every index in 1..extents[c];
// nrows >= 0: rowptr has nrows+1 elements; sorted: the tuples of every row strictly increase
// (column 1 first).
struct layout_rules {
    index k = 1;
    index vals_cols = -1;
    index_in extents;
    index nrows = -1;
    bool sorted = false;
};

// spk_check: rowptr[R+1] starts at 1, never decreases and ends at nnz+1; colidx[nnz x k] holds
// indices from 1 (to its column's extent when given); vals, when it has states, holds one column
// per entry. The first fault in that order, rows and entries ascending; t.vals is not read.
status check_layout(const tensor_in& t, const layout_rules& r, const run_opts& opts);

}  // namespace spk
