// rows.h: row and column utilities: row gathers of sparse tensors, diagonal scaling of dense
// matrices, block labels of a pointer grid.
//
// The kernels are checked: they refuse, with a fault naming the plug-in's input (the view's
// arg), anything that would make them read or write outside an array (a short output, a listed
// row out of range, a row's entries outside colidx or vals, a result larger than its outputs, a
// short vector, a block outside labels). They never allocate.
#pragma once

#include "core/layout.h"

namespace core {

// dst = rows pick(1..n) of src, in list order; n < 0 counts as 0, pick[>= n].
// src: R rows, colidx nnz x k, vals S x Ev. dst: rowptr[>= n+1] gets 1 and then the running
// ends, dst.rowptr(j+1) = dst.rowptr(j) + len of row pick(j); colidx (leading dimension
// dst.nnz, k columns) gets rows 1..T, T = dst.rowptr(n+1)-1, of every index column; vals (S x
// the rest) gets columns 1..T. Nothing else is written, so the tails keep what the caller put
// there (the host's zeros).
status gather_rows(const tensor_in& src, index_in pick, index n, const tensor_out& dst);

// The gather's checks that need no copy, which it runs first: rows_out, the rows of the rowptr
// output still to be made (with the input that sized it), at least n+1; at least n listed rows,
// each a row of the source. The gateway runs them before it creates the outputs, so that a call
// they refuse costs nothing.
status gather_rows_check(const tensor_in& src, index_in pick, index n, size_arg rows_out);

// What the scaling plug-ins make of their vector v of a x b, for a matrix that needs len values.
enum class vector_shape { accepted, not_a_vector, incompatible };

// The shape test on counts alone: a x b is a vector of len values, or a single value for len 1.
vector_shape check_vector_shape(index a, index b, index len);

// The shape test, and then the values it cannot see: a v that passes but holds fewer than len
// values (one value for len > 1; an empty v while A has elements) is incompatible.
vector_shape check_scale_vector(index a, index b, index len, index a_elements);

// C = diag(v)*A: c(i,j) = a(i,j)*v(i). c[>= m*n] column-major, v[>= m] when A is not empty.
status scale_rows(const dense_in& a, value_in v, value_out c);

// C = A*diag(v): c(i,j) = a(i,j)*v(j). c[>= m*n] column-major, v[>= n] when A is not empty.
status scale_columns(const dense_in& a, value_in v, value_out c);

// labels(blkptr(i,c) .. blkptr(i,c+1)-1) = c for every row i and block c = 1..nblk, rows in
// order and blocks in order, so where blocks overlap the later one stands. labels[L], zero on
// entry; positions no block covers are kept. blk.colidx is not read.
status label_spans(const grid_in& blk, index_out labels);

}  // namespace core
