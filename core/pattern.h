// pattern.h: symbolic passes of the single contraction C = A*B (row pointers, column indices).
//
// A has n rows: rowptr_a[n+1], colidx_a[nnzA], each colidx_a value a row of B.
// B: rowptr_b[rows of B + 1], colidx_b[nnzB], each colidx_b value a column 1 .. m of C.
// Row i of C holds the distinct columns that row i of A reaches through B, in order of first
// discovery (A's entries in storage order, then the selected B row's entries in storage order).
//
// The checked kernels refuse, with a fault naming the plug-in's input, anything that would make
// them read or write outside an array: a short rowptr_a, a row range outside its colidx, a row of
// B or a column of C out of range, a result larger than its output. They report out_of_memory
// when the marker array cannot be had. The unchecked twins trust the caller completely and exist
// to measure what the checks cost.
#pragma once

#include "core/layout.h"

namespace core {

// C = A*B, pattern only: row pointers of C. rowptr_c[L], L >= n+1: rows 1..n get their starts,
// element L gets nnz(C)+1.
status bond1_rowptr(index n, index m, index_in rowptr_a, index_in colidx_a, index_in rowptr_b,
                    index_in colidx_b, index_out rowptr_c);

// C = A*B, pattern only: column indices of C. colidx_c[nnz], filled from the front in order of
// discovery, unsorted; elements past the product's entries are left as they are.
status bond1_colidx(index n, index m, index_in rowptr_a, index_in colidx_a, index_in rowptr_b,
                    index_in colidx_b, index_out colidx_c);

status bond1_rowptr_unchecked(index n, index m, index_in rowptr_a, index_in colidx_a,
                              index_in rowptr_b, index_in colidx_b, index_out rowptr_c);
status bond1_colidx_unchecked(index n, index m, index_in rowptr_a, index_in colidx_a,
                              index_in rowptr_b, index_in colidx_b, index_out colidx_c);

}  // namespace core
