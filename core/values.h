// values.h: A's values laid out along the product terms of C = A*B, per state or summed.
//
// A product term pairs entry l of A's row i (l = rowptr_a(i) .. rowptr_a(i+1)-1) with entry q of
// B's row k = colidx_a(l) (q = rowptr_b(k) .. rowptr_b(k+1)-1). Terms are numbered 1, 2, ... in
// that order (rows of A ascending, A's entries and then B's in storage order), repeats kept:
// nothing is merged, so the term count is the sum over the reached entries l of the length of
// B's row colidx_a(l).
//
// A's values a.vals[a.states x cols] hold one column of states per entry of A. Term p gets
// column p of term_vals[out_rows x nterms]:
//   out_rows == a.states >= 2:  term_vals(:, p) = a.vals(:, l), a copy, bit for bit;
//   out_rows == 1:              term_vals(1, p) += sum of a.vals(:, l), in state blocks of
//                               `block` states added one after the other, so that block = 1 is
//                               the strict sum 0 + x1 + x2 + ... (a single state gives 0 + x1).
// Within a block the states are added in partial sums. term_vals is zero on entry (the host's
// fill); columns past the last term are not touched.
//
// The kernels refuse, with a fault naming the plug-in's input, anything that would make them
// read or write outside an array: block < 1, a short rowptr of A, a row of A outside colidx of A
// or the columns of vals of A, a row of B out of range, a row of B outside colidx of B (where it
// is read), more terms than the outputs have room for. They report states_differ when A has no
// states and out_of_memory when the block table cannot be had.
#pragma once

#include "layout.h"

namespace spk {

// How the terms' values are laid out.
struct term_layout {
    size_arg block;     // states per state block of a sum
    size_arg out_rows;  // rows of term_vals: 1 (summed) or A's states
};

// term_vals = A's values by product term of A*B (per state, or summed when out_rows is 1).
// a: rowptr[>= n+1], colidx, vals with a.states states; b: rowptr[rows of B + 1] (its colidx is
// not read); term_vals[out_rows x nterms].
status expand_vals(index n, const term_layout& how, const tensor_in& a, const tensor_in& b,
                   value_out term_vals, const run_opts& opts = {});

// [term_vals, term_colidx] = the same, and each term's column of C: term_colidx(p) = colidx_b(q).
// term_colidx[nterms], written with the same terms as term_vals.
status expand_vals_colidx(index n, const term_layout& how, const tensor_in& a, const tensor_in& b,
                          value_out term_vals, index_out term_colidx, const run_opts& opts = {});

// opts.stop: a long call stops early when asked (status interrupted). With opts.threads > 1 and
// work (terms and A's entries) of at least vals_threads_from, A's rows in blocks a thread, each
// laying out its terms from the count of those before it; the result and the fault are those of
// one thread.
extern index vals_threads_from;

// The checks that need no walk (block, the output's rows, A's row pointers, and every row of A
// inside colidx_a and the columns of vals_a), which the kernels run first, after the states
// rule: the gateway runs them before it creates the outputs, so that a call they refuse costs
// nothing. With no states there is nothing to check here: the kernel reports the states rule.
status expand_vals_check(index n, const term_layout& how, const tensor_in& a);

}  // namespace spk
