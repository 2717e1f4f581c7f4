// mtimes.h: C = A*B on the host's own matrices: sparse ones by compressed columns, as the host
// keeps them, and full ones, with the host's result bit for bit.
//
// The host's product: C(i,j) = 0 + A(i,r1)*B(r1,j) + A(i,r2)*B(r2,j) + ..., over the entries
// r1, r2, ... of B's column j in storage order (ascending rows) whose column of A holds row i,
// each product rounded before it is added. A full operand takes part with every element, zeros
// included, as the host's loops over a full matrix do. When both operands are sparse, C is
// sparse: its columns hold their rows in ascending order, and entries whose terms sum to exactly
// zero are not stored. Otherwise C is full. (The host multiplies two full matrices by its BLAS,
// whose sums run in another order: there the results agree to rounding only.)
//
// Walked as C' = B'*A': the compressed columns of B and A are the compressed rows of B' and A',
// so column j of C is a row of the product walk, its rows found by a marker array, summed in a
// dense accumulator, then sorted. With opts.threads > 1 and enough work the columns of C are
// split into blocks of about equal work, one a thread; the result is that of one thread.
#pragma once

#include "layout.h"

namespace spk {

// The terms below which a product runs on the calling thread whatever opts.threads asks.
// Tests lower it so that small inputs take the threaded path.
extern index mtimes_threads_from;

// terms = the number of products of C = A*B (for each entry (r, j) of B, the entries of A's
// column r): the most entries C can have, which sizes a sparse result. A.cols == B.rows; both
// checked.
status mtimes_terms(const csc_in& a, const csc_in& b, index* terms);

// C_s = A_s*B_s for s = 1..S at once, every A_s and B_s sparse (a[S], b[S], c[S]), the A_s of
// one size and the B_s of one size, A.cols == B.rows. The states are walked over the union of
// their patterns; a term counts for state s only where both of its factors are nonzero in that
// state, so each C_s is what the host's product of A_s and B_s gives (stored zeros aside).
// c[s]: colptr[B.cols+1], rowidx and x with room for mtimes_terms(a[s], b[s]) entries each; the
// output's entries past C_s's are left as they are.
status mtimes_sparse(const csc_in* a, const csc_in* b, index states, const csc_out* c, const run_opts& opts = {});

// C = A*B into a full C (c[A.rows x B.cols], column-major, zero on entry), either operand full
// or sparse.
status mtimes_full(const csc_in& a, const csc_in& b, value_out c, const run_opts& opts = {});

}  // namespace spk
