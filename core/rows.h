// rows.h: row and column utilities: row gathers of sparse tensors, diagonal scaling of dense
// matrices, block labels of a pointer grid.
//
// A source tensor has R rows: rowptr[R+1], colidx[E*k] (E x k, k index columns, column-major),
// vals[S*Ev] (S x Ev, one column of S states per stored entry). Row r holds entries
// rowptr(r) .. rowptr(r+1)-1 and is empty when rowptr(r+1) <= rowptr(r).
//
// The kernels are checked: they refuse, with a fault naming the plug-in's input, anything that
// would make them read or write outside an array (a short output, a listed row out of range, a
// row's entries outside colidx or vals, a result larger than its outputs, a short vector, a block
// outside labels). They never allocate.
#pragma once

#include "core/layout.h"

namespace core {

// [rowptr_out, colidx_out, vals_out] = rows pick(1..n) of the source, in list order.
// rowptr_out[>= n+1]: 1 and then the running ends, rowptr_out(j+1) = rowptr_out(j) + len of row
// pick(j); colidx_out[E*k] (leading dimension E): rows 1..T, T = rowptr_out(n+1)-1, every index
// column; vals_out[S*Ev'] (leading dimension S): columns 1..T. Nothing else is written, so the
// tails keep what the caller put there (the host's zeros). pick[>= n]; n < 0 counts as 0.
status gather_rows(index n, index e, index k, index s, index_in rowptr, index_in colidx,
                   value_in vals, index_in pick, index_out rowptr_out, index_out colidx_out,
                   value_out vals_out);

// gather_rows for a single state (S = 1): the same arguments without S, the same result.
status gather_rows_single(index n, index e, index k, index_in rowptr, index_in colidx,
                          value_in vals, index_in pick, index_out rowptr_out,
                          index_out colidx_out, value_out vals_out);

// What the scaling plug-ins make of their vector v of a x b, for a matrix that needs len values.
enum class vector_shape { accepted, not_a_vector, incompatible };

// The shape test on counts alone: a x b is a vector of len values, or a single value for len 1.
vector_shape check_vector_shape(index a, index b, index len);

// The shape test, and then the values it cannot see: a v that passes but holds fewer than len
// values (one value for len > 1; an empty v while A has elements) is incompatible.
vector_shape check_scale_vector(index a, index b, index len, index a_elements);

// C = diag(v)*A: c(i,j) = a(i,j)*v(i). a[m*n], c[m*n] column-major, v[>= m] when m*n > 0.
status scale_rows(index m, index n, value_in a, value_in v, value_out c);

// C = A*diag(v): c(i,j) = a(i,j)*v(j). a[m*n], c[m*n] column-major, v[>= n] when m*n > 0.
status scale_columns(index m, index n, value_in a, value_in v, value_out c);

// labels(blkptr(i,c) .. blkptr(i,c+1)-1) = c for every row i and block c = 1..ncols-1, rows in
// order and blocks in order, so where blocks overlap the later one stands.
// blkptr[rows*ncols] column-major; labels[L], zero on entry; positions no block covers are kept.
status label_spans(index rows, index ncols, index_in blkptr, index_out labels);

}  // namespace core
