// pattern.h: symbolic passes of the single contraction C = A*B (row pointers, column indices),
// plain and with B's rows split into blocks (pointer grids).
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

// Grid passes: B's rows are split into nblk blocks and C inherits them.
//
// blkptr_b[rows_b*(nblk+1)]: B's pointer grid, column-major; block c of B's row j is entries
// blkptr_b(j,c) .. blkptr_b(j,c+1)-1 of colidx_b, empty when the end is below the start. The
// blocks of a row need not touch one another or cover the row.
// Block c of C's row i holds the distinct columns of block c of the B rows that A's row i
// selects, in order of first discovery; a column in several blocks of a row is in each of them.
// The checks and faults are those of the plain passes, with blkptr_b in place of rowptr_b (a
// selected row of B is checked in all of its blocks, since all of them are walked), and a
// blkptr_b shorter than rows_b*(nblk+1). With nblk = 0 nothing of A or B is read.

// C = A*B on B's blocks, pattern only: C's pointer grid. blkptr_c[(L-1)*(nblk+1)], column-major
// with L-1 >= n rows (L the length of rowptr_a, at least 1): block c of C's row i gets its start
// at (i,c) and row i its end at (i,nblk+1), one after the other without gaps from 1 on; rows
// past n are left as they are.
status bond1_rowptr_grid(index n, index m, index nblk, index_in rowptr_a, index_in colidx_a,
                         index_in blkptr_b, index rows_b, index_in colidx_b, index_out blkptr_c);

// C = A*B on B's blocks, pattern only: column indices of C. colidx_c[nnz], filled from the front:
// row 1's block 1, row 1's block 2, ..., row n's block nblk, each block in order of discovery,
// unsorted; elements past the product's entries are left as they are.
status bond1_colidx_grid(index n, index m, index nblk, index_in rowptr_a, index_in colidx_a,
                         index_in blkptr_b, index rows_b, index_in colidx_b, index_out colidx_c);

// The grid passes as first designed: the marker tag is the block number, so the marker is set
// back to 0 at every row of A (m slot writes a row). Same results; they exist to measure what
// the growing tag of the passes above saves.
status bond1_rowptr_grid_cleared(index n, index m, index nblk, index_in rowptr_a,
                                 index_in colidx_a, index_in blkptr_b, index rows_b,
                                 index_in colidx_b, index_out blkptr_c);
status bond1_colidx_grid_cleared(index n, index m, index nblk, index_in rowptr_a,
                                 index_in colidx_a, index_in blkptr_b, index rows_b,
                                 index_in colidx_b, index_out colidx_c);

}  // namespace core
