// regroup.h: a compressed-row tensor with its modes moved between the row and the index columns.
#pragma once

#include "layout.h"

namespace spk {

// The modes of a tensor of R rows and k index columns: extents[p+k], modes 1..p make the row
// (mode 1 fastest: row i = i1 + n1*(i2-1) + ..., so n1*...*np = R), modes p+1..p+k are the index
// columns. to_rows[q]: the modes of the regrouped row, to_rows[0] fastest; the other modes become
// its index columns, in increasing order.
struct regroup_plan {
    index_in extents;
    index p = 1;
    index_in to_rows;
};

// The plan's sizes checked, none of the tensor's entries read: rows[1] the regrouped rows,
// cols[1] its index columns.
status regroup_check(const tensor_in& a, index k, const regroup_plan& g, index* rows, index* cols);

// C = A with the modes regrouped by plan g: A a full layout (spk_check's rules, with the index
// columns' extents and R rows; vals one column an entry when A has states), k its index columns.
// C.rowptr[rows+1], C.colidx[nnz x cols], C.vals[S x nnz]. Entries of a row of C come in the
// order of A's rows, then of their places in A's rows: a row moved out of a sorted A is sorted.
// Threads by rows of A; the same C for every count.
status regroup(const tensor_in& a, index k, const regroup_plan& g, const tensor_out& c, const run_opts& opts);

}  // namespace spk
