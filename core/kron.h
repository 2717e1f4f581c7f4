// kron.h: R = A*kron(B, C) with values, S states, row by row.
//
// A has two column indices: entry e of row i holds (j1, j2) (a_colidx E-by-2) and S values. B's
// rows are selected by j1, its columns are k1 in 1..nk1; C's rows by j2, its columns k2 in
// 1..nk2. R(i,k1,k2) = sum over j1, j2 of A(i,j1,j2)*B(j1,k1)*C(j2,k2), per state, through
// T(i,j1,k2) = A*C on j2:
//   T(s, i,j1,k2) = 0 + sum of a(s,e)*c(s,q) over A's entries e of row i (storage order) and the
//                   entries q of C's row j2 (storage order) with column k2;
//   R(s, i,k1,k2) = 0 + sum of T(s, i,j1,k2)*b(s,q) over T's entries of row i (in the order
//                   below) and the entries q of B's row j1 with column k1,
// each product rounded before it is added. T's row i holds its (j1, k2) and R's row i its
// (k1, k2) in order of first discovery, so R's pattern is that of contract_pair_pattern
// (core/multifactor.h) given the right counts.
//
// Memory: per row block, two open-addressing tables of the largest row's candidates (T's and
// R's), stamped with the row so that they are never cleared; no table over the index extents.
// Threads: rows in blocks of about equal candidates; output and status those of one thread.
#pragma once

#include "layout.h"
#include "multifactor.h"
#include "product.h"

namespace spk {

// The candidates below which the walks run on the calling thread whatever opts.threads asks;
// tests lower it so that small inputs take the threaded path.
extern index kron_threads_from;

// The checks that need no walk: the states rule (A, B and C all with S >= 1 states), A's rows
// inside a_colidx (2 columns) and its values, its j1 within nj1 and a row of B, its j2 a row of
// C, the B and C rows it reaches inside their colidx and values, pointers that never decrease.
status bond2_product_check(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c);

// R's row pointers rowptr_r[>= nrows+1] (rowptr_r(1) = 1), by a walk without values.
status bond2_product_rowptr(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                            index_out rowptr_r, const run_opts& opts = {});

// R's (k1, k2) into colidx_r (nnz-by-2, column-major, nnz = colidx_r.n / 2) and its values
// into vals_r[S x nnz], given the row pointers bond2_product_rowptr wrote.
status bond2_product_fill(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                          index_in rowptr_r, index_out colidx_r, value_out vals_r, const run_opts& opts = {});

// The whole call as bond2_product makes it: bond2_product_check before any output exists, then
// R's outputs from out (rowptr_r nrows+1 rows, colidx_r 2 columns, vals_r S rows, at out.at) by
// the product family's driver: one walk on outputs made at a bound of R's size (a row's
// candidates, at most nk1*nk2) where that pays, else bond2_product_rowptr and _fill. Outputs
// and faults are those of the two, for every thread count.
status run_bond2_product(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                         product_maker& out, const run_opts& opts = {});

}  // namespace spk
