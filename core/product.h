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

#include <algorithm>
#include <cstdint>

#include "blocks.h"
#include "layout.h"
#include "scratch.h"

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
// bound: per row of A, min(the lengths of the B rows its entries select, summed, m), summed; or,
// where B's rows are alike in length, min(its length times B's longest row, m), summed (at most
// twice the former, and checked close to it on a sample of rows; it reads no entry of A).
// Block k of split writes C's positions offset[k]+1 .. offset[k+1] (its rows' share of the
// bound) and is then moved down to follow the blocks before it. ahead: the walk fetches B's rows
// ahead. branch: the walk stores new columns only (put_terms in core/product.cpp).
struct walk_plan {
    index bound = 0;
    row_split split;
    index offset[max_workers + 1] = {};
    bool ahead = true;
    bool branch = false;
};

// The bound and the plan from the row pointers alone, for opts.threads; out_of_memory when the
// bound (times A's states, at least 1) cannot be an array size. A's rowptr must reach row n+1.
status product_bound(index n, index m, const tensor_in& a, const tensor_in& b, const run_opts& opts, walk_plan* plan);

// Whether the walks' store should branch on the marker test, judged on a sample of A's rows
// (what product_bound sets plan.branch to; product_vals asks it too). values: a walk with values.
bool branch_pays(index n, index m, const tensor_in& a, const tensor_in& b, bool values);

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
// at[k]+1 .. at[k]+count[k] of the room; nnz, their sum, is C's entries. The room's colidx has
// cols columns, ld elements apart (the multi-factor walks' tuples; bond1's one column).
struct walk_shares {
    row_split split;
    index at[max_workers] = {};
    index count[max_workers] = {};
    index nnz = 0;
    index cols = 1, ld = 0;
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
// states > 0 vals_r[states x]) to follow the blocks before it in c.colidx[got.nnz x got.cols]
// and c.vals[states x got.nnz], and rows 1..n of c.rowptr moved with them, on up to
// opts.threads threads in pieces of a few MiB. The room and the outputs must not overlap.
// Afterwards c is product_all's (pattern_all's), bit for bit.
void pack_shares(const walk_shares& got, index states, const index* colidx_r, const double* vals_r,
                 const product_out& c, const run_opts& opts);

// The same move within the room itself, on the calling thread: afterwards room.colidx holds
// C's got.cols columns got.nnz apart and room.vals C's values from the front.
void pack_in_room(const walk_shares& got, index states, const product_out& room);

// A plan of the one walk over rows 1..rows from each row's share of the bound, bound(i), and
// its work beside it, work(i): blocks of about equal work and bound, one a worker of opts when
// the whole reaches `from`. out_of_memory when the bound (times states, at least 1) cannot be
// an array size. For walks other than bond1's, whose bound product_bound counts.
template <class Bound, class Work>
status plan_rows(index rows, index states, const run_opts& opts, index from, const Bound& bound, const Work& work,
                 walk_plan* plan)
{
    rows = rows > 0 ? rows : 0;
    *plan = {};
    plan->split = one_block(rows);
    plan->ahead = false;
    std::uint64_t total = 0;
    const int nw = workers(opts, rows);
    scratch s;
    if (nw > 1 && s.alloc({2, rows + 1})) {
        auto* cost = reinterpret_cast<std::uint64_t*>(s.data());  // running: work and bound, the bound
        std::uint64_t* cum = cost + rows + 1;
        cost[0] = cum[0] = 0;
        for (index i = 1; i <= rows; i++) {
            const std::uint64_t b = bound(i);
            cum[i] = add_sat(cum[i - 1], b);
            cost[i] = add_sat(cost[i - 1], add_sat(b, work(i)));
        }
        total = cum[rows];
        if (cost[rows] >= static_cast<std::uint64_t>(std::max<index>(from, 0)) && total < static_cast<std::uint64_t>(size_limit)) {
            plan->split.nb = nw;
            split_rows(cost, rows, nw, plan->split.bounds);
            for (int k = 0; k <= nw; k++) plan->offset[k] = static_cast<index>(cum[plan->split.bounds[k] - 1]);
        }
    } else {
        for (index i = 1; i <= rows; i++) total = add_sat(total, bound(i));
    }
    const std::uint64_t per = static_cast<std::uint64_t>(std::max<index>(states, 1));
    if (total >= static_cast<std::uint64_t>(size_limit) / per) return out_of_memory();
    plan->bound = static_cast<index>(total);
    if (plan->split.nb == 1) plan->offset[1] = plan->bound;
    return {};
}

// The driver: a whole product call as a plug-in makes it, host-free.
//
// Where C's outputs go among the call's: row pointers, columns (cols of them each entry, as a
// len-by-cols array) and values.
struct product_place {
    int rowptr = 1, colidx = 2, vals = 3;
    index cols = 1;
};

// The host's side of the call, which the gateway frame implements: C's outputs, made when the
// driver knows their size (at.rowptr rowptr_c, at.colidx colidx_c, at.vals vals_c). A maker
// that cannot make one has recorded why (failed()); the driver then stops and leaves the report
// to it.
class product_maker {
public:
    explicit product_maker(const product_place& where = {}) : at(where) {}
    const product_place at;

    // rowptr_c, rows-by-1, written whole.
    virtual index_out rowptr(index rows) = 0;
    // colidx_c (len-by-at.cols) and vals_c (states-by-len) at C's size, written whole.
    virtual index_out columns(index len) = 0;
    virtual value_out values(index states, index len) = 0;
    // The same made at a bound of C's size, untouched; *had false, nothing made, when the host
    // cannot give that room (the driver then takes the two walks, which know C's size first).
    virtual index_out columns_at_bound(index len, bool* had) = 0;
    virtual value_out values_at_bound(index states, index len, bool* had) = 0;
    // An output made at a bound, made anew at C's size; the room stays readable until the call ends.
    virtual index_out columns_anew(index len) = 0;
    virtual value_out values_anew(index states, index len) = 0;
    // Output k, made at a bound, is rows-by-cols from now on: its first elements, which the cut
    // may move (returned: where they are now; null when the output could not be made).
    virtual void* cut(int k, index rows, index cols) = 0;
    // Whether outputs made at a bound are the host's own arrays, so that a cut copies nothing.
    virtual bool cuts_in_place() const = 0;
    virtual bool failed() const = 0;

protected:
    ~product_maker() = default;
};

// A product's walks as the driver runs them, once its checks that need no walk are done: the
// plan of the one walk, the one walk on outputs made at its bound, and the two walks that know
// C's size first. states: C's (0: the pattern alone).
class product_walks {
public:
    index states = 0;
    // The one walk's plan; a fault when its bound cannot be an array size.
    virtual status plan(walk_plan* plan) const = 0;
    // The one walk on room (room.colidx with at.cols columns plan.bound apart, room.vals room
    // for plan.bound entries): with got, each block's entries left in its share (product_walk);
    // without, C's *nnz entries from the front, its columns *nnz apart.
    virtual status walk(const product_out& room, const walk_plan& plan, walk_shares* got, index* nnz) const = 0;
    // C's row pointers (rowptr.n elements, the last C's entries + 1), then its columns and values
    // on outputs of C's size.
    virtual status count(index_out rowptr) const = 0;
    virtual status fill(const product_out& c) const = 0;

protected:
    ~product_walks() = default;
};

// C's outputs from out, rows_c rows of row pointers, by the walks w: in one walk on outputs
// made at the plan's bound (cut, or packed into outputs made anew where a cut would copy) or in
// two, whichever pays; *made (when given) the outputs as they end.
status run_walks(const product_walks& w, index rows_c, product_maker& out, const run_opts& opts,
                 product_out* made = nullptr);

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
