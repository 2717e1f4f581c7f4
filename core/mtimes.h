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
// A sparse C is made in two passes: the pattern's count of C's entries a column (mtimes_count),
// which sizes the output, then the values (mtimes_sparse); neither needs room for every term.
// Walked as C' = B'*A': the compressed columns of B and A are the compressed rows of B' and A',
// so column j of C is a row of the product walk, its rows found by a marker array, summed in a
// dense accumulator, then sorted. With opts.threads > 1 and enough work the columns of C are
// split into blocks of about equal work, one a thread; the result is that of one thread.
//
// A 1-by-1 operand is the host's scalar product instead (mtimes_scalar*): every entry of the
// other operand times its value, x*s, the other's pattern kept.
#pragma once

#include "blocks.h"
#include "layout.h"

namespace spk {

// The terms below which a product runs on the calling thread whatever opts.threads asks.
// Tests lower it so that small inputs take the threaded path.
extern index mtimes_threads_from;

// terms = the number of products of C = A*B (for each entry (r, j) of B, the entries of A's
// column r): a bound on C's entries. A and B checked, A.cols == B.rows.
status mtimes_terms(const csc_in& a, const csc_in& b, index* terms);

// What mtimes_count learns that mtimes_sparse would otherwise learn again: the operands it
// checked (their arrays and extents), C's columns in blocks of about equal terms, a thread's
// each, and the terms. Handed from the count to the fill of the same operands; for others it is not used.
struct mtimes_plan {
    csc_in a, b;
    row_split split;
    std::uint64_t terms = 0;  // C's terms, when the split counted them
};

// colptr[B.cols+1] = C's column pointers by the pattern alone, A and B sparse: the rows each
// column of C reaches (cancellations aside), the room of a sparse C, as the host sizes its own.
// A and B checked, A.cols == B.rows. With plan, what the fill can take from the count.
status mtimes_count(const csc_in& a, const csc_in& b, index* colptr, const run_opts& opts = {},
                    mtimes_plan* plan = nullptr);

// Whether x and y, sparse, store the same entries (rows, columns and pattern; values aside).
bool same_pattern(const csc_in& x, const csc_in& y);

// C_s = A_s*B_s for s = 1..S at once, every A_s and B_s sparse (a[S], b[S], c[S]), the A_s of
// state 1's pattern and the B_s of state 1's pattern (same_pattern; else refused), walked
// together, S sums a row. colptr[B.cols+1]: mtimes_count of state 1. c[s]: colptr[B.cols+1],
// rowidx and x with room for colptr[B.cols] entries; C_s's entries first, the rest untouched.
// With plan (mtimes_count's of a[0] and b[0]), their checks and the split are not made again.
status mtimes_sparse(const csc_in* a, const csc_in* b, index states, const index* colptr, const csc_out* c,
                     const run_opts& opts = {}, const mtimes_plan* plan = nullptr);

// How the host makes each element of a full C: 0 plus its terms (plain matrices); its one term
// alone (a diagonal or permutation factor: each row of A, or column of B, holds one entry at
// most); or that for every element of B, its zeros too (a diagonal times a permutation matrix,
// which the host takes as full).
enum class full_terms { sum, one, every_of_b };

// C = A*B into a full C (c[A.rows x B.cols], column-major, zero on entry), either operand full
// or sparse.
status mtimes_full(const csc_in& a, const csc_in& b, value_out c, const run_opts& opts = {},
                   full_terms terms = full_terms::sum);

// C = z*M for a 1-by-1 z of value s (a sparse one without an entry: 0), M sparse: M's entries
// x*s in M's pattern, those exactly 0 not stored. c: colptr[M.cols+1], rowidx and x with room
// for M's entries.
status mtimes_scalar(const csc_in& z, const csc_in& m, const csc_out& c, const run_opts& opts = {});

// The same into a full C (c[M.rows x M.cols], zero on entry): every element of M times s when
// M is full or `every` is set (a sparse M's zeros too, 0*s), else a sparse M's entries alone.
status mtimes_scalar_full(const csc_in& z, const csc_in& m, bool every, value_out c, const run_opts& opts = {});

}  // namespace spk
