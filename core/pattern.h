// pattern.h: symbolic passes of C = A*B (row pointers, column indices), plain and on a grid.
//
// The grid passes take B's rows split into blocks (a pointer grid) and give C's the same way.
//
// A has n rows (a.rowptr[n+1] at least), each a.colidx value a row of B; each value in B's
// colidx is a column 1 .. m of C. Row i of C holds the distinct columns that row i of A reaches
// through B, in order of first discovery (A's entries in storage order, then the selected B
// row's entries in storage order).
//
// The kernels refuse, with a fault naming the plug-in input a view came from, anything that
// would make them read or write outside an array: a short rowptr of A, a row range outside its
// colidx, a row of B or a column of C out of range, a result larger than its output. They
// report out_of_memory when their scratch cannot be had.
//
// Every pass writes every element of its output when it succeeds. With opts.threads > 1 and
// enough work a pass splits A's rows into blocks of about equal work, one a thread; the output
// and the status (the first fault, as the walk in one piece meets it) are those of one thread.
#pragma once

#include "blocks.h"
#include "layout.h"

namespace spk {

// The work (A's entries and the candidates they reach) below which a pass runs on the calling
// thread whatever opts.threads asks: less than this does not pay for starting threads
// (bench_pattern). Tests lower it so that small inputs take the threaded path.
extern index pattern_threads_from;

// C = A*B, pattern only: row pointers of C. rowptr_c[L], L >= n+1: rows 1..n get their starts,
// rows n+1 .. L-1 zero, element L gets nnz(C)+1.
status bond1_rowptr(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c,
                    const run_opts& opts = {});

// What bond1_rowptr writes past row n of rowptr_c[L]: rows n+1 .. L-1 zero, element L nnz+1.
void rowptr_tail(index n, index_out rowptr_c, index nnz);

// C = A*B, pattern only: column indices of C. colidx_c[nnz], filled from the front in order of
// discovery, unsorted; elements past the product's entries are zeroed.
status bond1_colidx(index n, index m, const tensor_in& a, const tensor_in& b, index_out colidx_c,
                    const run_opts& opts = {});

// Grid passes: B's rows are split into b.nblk blocks and C inherits them.
//
// b.blkptr[b.rows x (nblk+1)], column-major: block c of B's row j is entries
// blkptr(j,c) .. blkptr(j,c+1)-1 of b.colidx, empty when the end is below the start. The blocks
// of a row need not touch one another or cover the row.
// Block c of C's row i holds the distinct columns of block c of the B rows that A's row i
// selects, in order of first discovery; a column in several blocks of a row is in each of them.
// The checks and faults are those of the plain passes, with B's grid in place of its rowptr (a
// selected row of B is checked in all of its blocks, since all of them are walked), and a grid
// shorter than its rows times nblk+1. With nblk = 0 nothing of A or B is read.

// C = A*B on B's blocks, pattern only: C's pointer grid. blkptr_c[(L-1)*(nblk+1)], column-major
// with L-1 >= n rows (L the length of a.rowptr, at least 1): block c of C's row i gets its start
// at (i,c) and row i its end at (i,nblk+1), one after the other without gaps from 1 on; rows
// past n, and elements past the whole rows, are zeroed.
status bond1_rowptr_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out blkptr_c,
                         const run_opts& opts = {});

// C = A*B on B's blocks, pattern only: column indices of C. colidx_c[nnz], filled from the front:
// row 1's block 1, row 1's block 2, ..., row n's block nblk, each block in order of discovery,
// unsorted; elements past the product's entries are zeroed.
status bond1_colidx_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out colidx_c,
                         const run_opts& opts = {});

// The checks of each pass that need no walk, which the pass runs first: the gateway runs them
// before it creates the output, so that a call they refuse costs nothing. The output that is still
// to be made is given by its length (rows_c: rows of rowptr_c; len_c: elements of blkptr_c) and
// the input that sized it.
status bond1_rowptr_check(index n, const tensor_in& a, size_arg rows_c);
status bond1_colidx_check(index n, const tensor_in& a);
status bond1_rowptr_grid_check(index n, const tensor_in& a, const grid_in& b, size_arg len_c);
status bond1_colidx_grid_check(index n, const tensor_in& a, const grid_in& b);

}  // namespace spk
