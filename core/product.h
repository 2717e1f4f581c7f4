// product.h: the product family: C = A*B with values or its pattern alone, the walks, their plan and the driver.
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

#include "blocks.h"
#include "layout.h"

namespace spk {

// The work (A's and C's entries) below which the numeric pass runs on the calling thread
// whatever opts.threads asks. Tests lower it so that small inputs take the threaded path.
extern index product_threads_from;
// The bytes of each piece pack_shares copies on a thread of its own (4 MiB); tests lower it.
extern index product_pack_piece;

// The checks that need no walk: the states rule, A's row pointers reaching row n+1, every row
// of A inside colidx_a and the columns of vals_a. The gateway runs them before it creates any
// output; product_vals runs them first.
status product_check(index n, const tensor_in& a, const tensor_in& b);

// A's row pointers 1..n+1 and all of B's never decrease (check_order): pointers that do lay
// rows over each other, which the walks would take for a wrong C.
status pointers_check(index n, const tensor_in& a, const tensor_in& b);

// The numeric pass: colidx_c and vals_c of C = A*B, given C's row pointers rowptr_c[>= n+1]
// (those of bond1_rowptr: rowptr_c(1) = 1, row i of C at rowptr_c(i) .. rowptr_c(i+1)-1).
// colidx_c[nnz], vals_c[S x nnz] with nnz >= rowptr_c(n+1)-1. Every element of both is written
// when the pass succeeds (each row's values start from 0 just before its terms are added; those
// past C's entries are zeroed), so they may come uninitialised; rows whose entries differ from
// what rowptr_c says are refused.
status product_vals(index n, index m, const tensor_in& a, const tensor_in& b, index_in rowptr_c,
                    index_out colidx_c, value_out vals_c, const run_opts& opts = {});

// C's outputs as the walks write them: rowptr_c, colidx_c and, with values, vals_c[S x]. A one
// walk's room is the same, colidx and vals made at the plan's bound.
struct product_out {
    index_out rowptr, colidx;
    value_out vals;
};

// C = A*B in one walk, when C's size is not known before it: the bound of nnz(C) that its outputs
// are made at, and how the walk splits A's rows (made once a call, by product_bound).
// bound: per row of A, min(the lengths of the B rows its entries select, summed, m), summed.
// Block k of split writes C's positions offset[k]+1 .. offset[k+1] (its rows' share of the
// bound) and is then moved down to follow the blocks before it. ahead: the walk fetches B's rows
// ahead.
struct walk_plan {
    index bound = 0;
    row_split split;
    index offset[max_workers + 1] = {};
    bool ahead = true;
};

// The bound and the plan from the row pointers alone, for opts.threads; out_of_memory when the
// bound (times A's states, at least 1) cannot be an array size. A's rowptr must reach row n+1.
status product_bound(index n, index m, const tensor_in& a, const tensor_in& b, const run_opts& opts, walk_plan* plan);

// The whole of C = A*B in one walk: c.rowptr[L >= n+1] as bond1_rowptr gives it, c.colidx and
// c.vals[S x] with room for the plan's bound (plan null: the call makes its own). C's *nnz
// entries fill them from the front; what lies past them is not written. The checks and the
// fault reported are those of product_check, bond1_rowptr and product_vals in turn; output and
// status are the same for every thread count.
status product_all(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& c,
                   const run_opts& opts, index* nnz, const walk_plan* plan = nullptr);

// The same walk without values (A and B need only rowptr and colidx; c.vals is not read):
// c.rowptr and the first *nnz elements of c.colidx as bond1_rowptr and bond1_colidx give them,
// with their checks and faults.
status pattern_all(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& c,
                   const run_opts& opts, index* nnz, const walk_plan* plan = nullptr);

// Where a walk without the move (product_walk, pattern_walk) left C's entries in its room:
// block k is rows split.bounds[k] .. split.bounds[k+1]-1, its count[k] entries at positions
// at[k]+1 .. at[k]+count[k] of the room; nnz, their sum, is C's entries.
struct walk_shares {
    row_split split;
    index at[max_workers] = {};
    index count[max_workers] = {};
    index nnz = 0;
};

// product_all, each block's entries left in its share of the room (room.colidx, room.vals[S x],
// room for the plan's bound) rather than moved down: room.rowptr as product_all gives it except
// that rows 1..n point into the room, and *got says where every block lies. pack_shares then
// makes the outputs. Checks, faults and status are those of product_all.
status product_walk(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& room,
                    const run_opts& opts, walk_shares* got, const walk_plan* plan = nullptr);

// The same for pattern_all.
status pattern_walk(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& room,
                    const run_opts& opts, walk_shares* got, const walk_plan* plan = nullptr);

// The outputs of such a walk: every block's entries copied from the room (colidx_r, and with
// states > 0 vals_r[states x]) to follow the blocks before it in c.colidx[got.nnz] and
// c.vals[states x got.nnz], and rows 1..n of c.rowptr moved with them, on up to opts.threads
// threads in pieces of a few MiB. The room and the outputs must not overlap. Afterwards c is
// product_all's (pattern_all's), bit for bit.
void pack_shares(const walk_shares& got, index states, const index* colidx_r, const double* vals_r,
                 const product_out& c, const run_opts& opts);

// The driver: a whole product call as a plug-in makes it, host-free.
//
// The host's side of the call, which the gateway frame implements: C's outputs, made when the
// driver knows their size (output 1 rowptr_c, 2 colidx_c, 3 vals_c). A maker that cannot make
// one has recorded why (failed()); the driver then stops and leaves the report to it.
class product_maker {
public:
    // rowptr_c, rows-by-1, written whole.
    virtual index_out rowptr(index rows) = 0;
    // colidx_c (len-by-1) and vals_c (states-by-len) at C's size, written whole.
    virtual index_out columns(index len) = 0;
    virtual value_out values(index states, index len) = 0;
    // The same made at a bound of C's size, untouched; *had false, nothing made, when the host
    // cannot give that room (the driver then takes the two walks, which know C's size first).
    virtual index_out columns_at_bound(index len, bool* had) = 0;
    virtual value_out values_at_bound(index states, index len, bool* had) = 0;
    // An output made at a bound, made anew at C's size; the room stays readable until the call ends.
    virtual index_out columns_anew(index len) = 0;
    virtual value_out values_anew(index states, index len) = 0;
    // Output k, made at a bound, is rows-by-cols from now on: its first elements.
    virtual void cut(int k, index rows, index cols) = 0;
    // Whether outputs made at a bound are the host's own arrays, so that a cut copies nothing.
    virtual bool cuts_in_place() const = 0;
    virtual bool failed() const = 0;

protected:
    ~product_maker() = default;
};

// A product call: C = A*B, n rows of A, m columns of C; rows_c the rows of rowptr_c.
struct product_call {
    index n, m;
    const tensor_in &a, &b;
    index rows_c;
};

// bond1_product: the checks that need no walk (product_check, pointers_check), then C's
// outputs from out, in one walk on outputs made at the plan's bound where the maker cuts them
// in place, else in two (bond1_rowptr, then product_vals on outputs of C's size).
status run_product(const product_call& c, product_maker& out, const run_opts& opts);

// bond1_pattern: the same without values (bond1_rowptr_check on rows_c, pointers_check), whose
// one walk is also taken where a cut would copy: the room is packed into outputs made anew;
// the two walks, when the room cannot be had, are bond1_rowptr and bond1_colidx.
status run_pattern(const product_call& c, product_maker& out, const run_opts& opts);

}  // namespace spk
