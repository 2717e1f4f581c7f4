// regroup.h: a compressed-row tensor with its modes moved between the row and the index columns.
#pragma once

#include "layout.h"
#include "scratch.h"

namespace spk {

// The modes of a tensor of R rows and k index columns: extents[p+k], modes 1..p make the row
// (mode 1 fastest: row i = i1 + n1*(i2-1) + ..., so n1*...*np = R), modes p+1..p+k are the index
// columns. to_rows[q]: the modes of the regrouped row, to_rows[0] fastest; the other modes become
// its index columns, in increasing order. With rows_given, A holds rows_a.n rows, row i being
// row rows_a[i-1] (1..n1*...*np) of the full row space.
struct regroup_plan {
    index_in extents;
    index p = 1;
    index_in to_rows;
    bool rows_given = false;
    index_in rows_a;
};

// The plan's sizes checked, none of the tensor's entries read: rows[1] the regrouped rows of the
// full row space, cols[1] its index columns.
status regroup_check(const tensor_in& a, index k, const regroup_plan& g, index* rows, index* cols);

// C = A with the modes regrouped by plan g: A a full layout (spk_check's rules, with the index
// columns' extents and R rows; vals one column an entry when A has states), k its index columns.
// C.rowptr[rows+1], C.colidx[nnz x cols], C.vals[S x nnz]; labels, when given, labels[rows]:
// 1..rows. Entries of a row of C come in the order of A's rows, then of their places in A's
// rows: a row moved out of a sorted A is sorted. Threads by rows of A; the same C for every count.
status regroup(const tensor_in& a, index k, const regroup_plan& g, const tensor_out& c, const run_opts& opts,
               index_out labels = {});

// C's occupied rows alone, found before C is made: the full rows that hold an entry, ascending.
struct regroup_rows {
    index rows = 0;
    scratch place;   // place[nnz]: each entry's place in C (0-based)
    scratch rowptr;  // rowptr[rows+1]: C's row pointers
    scratch label;   // label[rows]: the full row each row of C is (1-based)
};

// Step 1 of C on its occupied rows: A and the plan checked as regroup checks them, every entry's
// row found and the entries sorted by it (a stable radix sort: cost in entries, not in rows).
status regroup_occupied(const tensor_in& a, index k, const regroup_plan& g, regroup_rows* r, const run_opts& opts);

// Step 2, after regroup_occupied of the same a, k and g gave r: C.rowptr[r.rows+1], C.colidx,
// C.vals as regroup writes them for those rows alone, and labels[r.rows] the full row of each.
status regroup(const tensor_in& a, index k, const regroup_plan& g, const regroup_rows& r, const tensor_out& c,
               index_out labels, const run_opts& opts);

}  // namespace spk
