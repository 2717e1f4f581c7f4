// product.h: the whole contraction C = A*B with values, every state in one pattern walk.
//
// C's pattern is that of bond1_rowptr / bond1_colidx (core/pattern.h): row i of C holds the
// distinct columns row i of A reaches through B, in order of first discovery. For every state s,
//   vals_c(s, e) = 0 + the sum of a.vals(s, p) * b.vals(s, q) over the product terms (p, q) that
//   land on entry e, in term order (rows of A, A's entries in storage order, then the selected
//   B row's entries in storage order),
// each product rounded before it is added, so the sums are those of a plain loop, bit for bit.
//
// The states rule: A and B have the same number of states S >= 1 (states_differ otherwise). A's
// values have a column for every entry A's rows 1..n reach, B's for every entry of every B row
// reached.
//
// The kernels refuse, with a fault naming the input, anything that would make them read or
// write outside an array; out_of_memory when their scratch cannot be had. With opts.threads > 1
// and enough work the numeric pass runs A's rows in blocks on threads; output and status are
// those of one thread.
#pragma once

#include "core/layout.h"

namespace core {

// The work (A's and C's entries) below which the numeric pass runs on the calling thread
// whatever opts.threads asks. Tests lower it so that small inputs take the threaded path.
extern index product_threads_from;

// The checks that need no walk: the states rule, A's row pointers reaching row n+1, every row
// of A inside colidx_a and the columns of vals_a. The gateway runs them before it creates any
// output; product_vals runs them first.
status product_check(index n, const tensor_in& a, const tensor_in& b);

// The numeric pass: colidx_c and vals_c of C = A*B, given C's row pointers rowptr_c[>= n+1]
// (those of bond1_rowptr: rowptr_c(1) = 1, row i of C at rowptr_c(i) .. rowptr_c(i+1)-1).
// colidx_c[nnz], vals_c[S x nnz] with nnz >= rowptr_c(n+1)-1. Every element of both is written
// when the pass succeeds (each row's values start from 0 just before its terms are added; those
// past C's entries are zeroed), so they may come uninitialised; rows whose entries differ from
// what rowptr_c says are refused.
status product_vals(index n, index m, const tensor_in& a, const tensor_in& b, index_in rowptr_c,
                    index_out colidx_c, value_out vals_c, const run_opts& opts = {});

}  // namespace core
