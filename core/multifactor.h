// multifactor.h: column patterns of A contracted with Kronecker products, by marker tables.
//
// A has two or three column indices; every intermediate is returned.
//
// A is a tensor_in of nrows rows whose colidx is E-by-K (K = 2 or 3, E = a.nnz), entry e holding
// (j1, j2) or (j1, j2, j3); its values are not read. The matrices B (and C) are compressed rows:
// their rowptr and colidx, 1-based, every element of colidx an entry. Every result and
// intermediate is an nnz-by-K tuple list (column-major, leading dimension its nnz) filled from
// the front, row after row, each tuple once per row, in order of first discovery (by entry of the
// phase's left operand, then by entry of the row of B), unsorted. Each phase reads the previous
// intermediate back from its output, with the row ranges of the caller's row pointers; surplus
// rows of an output are left as they are.
//
// Marker tables are dense and column-major (first index fastest), zero-filled when allocated,
// each released before the next is allocated; a slot holds a stamp of the last row that produced
// its tuple (16 bits; every 65535 rows the table is made anew and the stamps start again). The
// one-call kernels' counts may walk a row one group of its tuples at a time (the tuples that
// share every index but the one a phase sets), on a table of one group's slots stamped by group.
//
// The kernels refuse, with a fault naming the plug-in's input, anything that would make them
// read or write outside an array or a table: a short row pointer array, too few columns in
// a_colidx, a row range outside its array, an index outside its table extent or outside the
// rows of the matrix that it selects, a column of B or C outside 1..nk, row pointers of an
// intermediate reaching past the entries the previous phase wrote, a result larger than its
// output. Unsorted rows of B in the sorted kernels stay unchecked: they give wrong tuples, never
// an access outside an array. A table that cannot be allocated, or whose byte size overflows, is
// out_of_memory, also after an earlier phase has filled its output.
#pragma once

#include "layout.h"
#include "product.h"

namespace spk {

// A result: colidx holds nnz rows of K columns, as the gateway creates it; colidx.arg is the
// input that gave nnz, named when the result needs more rows.
struct tuples_out {
    index_out colidx;
    index nnz = 0;
};

// An intermediate: written like a result, then read back by the next phase through the caller's
// row pointers rowptr[nrows+1].
struct stage_out {
    index_in rowptr;
    index_out colidx;
    index nnz = 0;
};

// Rows of A and table extents of the double contraction.
struct pair_sizes {
    index nrows = 0, nj1 = 0, nk1 = 0, nk2 = 0;
};

// Rows of A and table extents of the sorted kernels.
struct sorted_sizes {
    index nrows = 0, nj = 0, nk = 0;
};

// R(i,k1,k2) = sum A(i,j1,j2)*B(j1,k1)*C(j2,k2), pattern only, through T(i,j1,k2) = A*C on j2.
// t gets (j1, k2), then r gets (k1, k2). Tables: mark_t nj1 x nk2, then mark_r nk1 x nk2.
status contract_pair_pattern(const pair_sizes& n, const tensor_in& a, const tensor_in& b,
                             const tensor_in& c, const stage_out& t, const tuples_out& r,
                             const run_opts& opts = {});

// R = A*kron(B,B) on sorted pairs k2 <= k1, pattern only, through T(i,j1,k2) = A*B on j2.
// B's rows in increasing column order. t gets (j1, k2), then r (3 columns) gets
// (pair_rank(k2,k1), k1, k2). Tables: mark_t nj x nk, then mark_r nk x nk.
status sorted_pair_pattern(const sorted_sizes& n, const tensor_in& a, const tensor_in& b,
                           const stage_out& t, const tuples_out& r,
                             const run_opts& opts = {});

// R = A*kron(B,B,B) on sorted triples k3 <= k2 <= k1, pattern only, contracting j3, then j2
// (k3 <= k2), then j1 (k2 <= k1). B's rows in increasing column order.
// t1 gets (j1, j2, k3), t2 gets (j1, k2, k3), then r (4 columns) gets
// (triple_rank(k3,k2,k1), k1, k2, k3).
// Tables: mark_t1 nj x nj x nk, mark_t2 nj x nk x nk, mark_r nk x nk x nk.
status sorted_triple_pattern(const sorted_sizes& n, const tensor_in& a, const tensor_in& b,
                             const stage_out& t1, const stage_out& t2, const tuples_out& r,
                             const run_opts& opts = {});

// The checks of each kernel that need no phase (the intermediates' row pointers, A's rows and
// indices), which the kernel runs first: the gateway runs them before it creates the outputs,
// so that a call they refuse costs nothing.
status contract_pair_check(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                           index_in t_rowptr);
status sorted_pair_check(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index_in t_rowptr);
status sorted_triple_check(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index_in t1_rowptr,
                           index_in t2_rowptr);

// The one-call kernels: every count and row pointer found by the walk. The host's side, which
// the gateway frame implements: outputs made when their size is known, written whole. A maker
// that cannot make one has recorded why (failed()); the kernel then stops with an ok status.
class tuples_maker {
public:
    // Output k: a rows-by-1 row pointer array (in the class of a_rowptr).
    virtual index_out rowptr(int k, index rows) = 0;
    // Output k: a len-by-cols tuple list (in the class of a_colidx).
    virtual index_out tuples(int k, index len, index cols) = 0;
    virtual bool failed() const = 0;
    // A phase's outputs (row pointers at.rowptr, tuples at.colidx of at.cols columns) as the
    // product family's driver makes them, at a bound where that pays (run_walks); null when
    // they are made at their size alone, by rowptr and tuples. Valid until the next phase asks.
    virtual product_maker* phase(const product_place&) { return nullptr; }

protected:
    ~tuples_maker() = default;
};

// Where a phase of the one-call kernels puts its outputs: row pointers (rows rows), tuples
// (cols columns), and its name in a fault.
struct stage_outputs {
    int rowptr, tuples;
    index rows, cols;
    const char* what;
};

// The tuples below which the one-call kernels fill a phase on the calling thread whatever
// opts.threads asks. Tests lower it so that small inputs take the threaded path.
extern index multifactor_threads_from;

// The bytes of a phase's tuples from which the one-call kernels, on one thread, fill them with
// stores past the caches (stream_store). Tests lower it so that small outputs take that path.
extern index multifactor_stream_from;

// The marker slots a row's groups may span (longest row x ext[J]) above which a count walks each
// row a group at a time. Tests lower it so that small inputs take that path.
extern index multifactor_group_from;

// contract_pair_pattern, outer pair and triple kernels in one call each: every intermediate's
// row pointers found by the walk (rows_out rows, at least nrows+1, each row of the result of
// every phase as the kernel above would write it, so that the columns are theirs given these
// counts bit for bit), each phase in one walk on outputs made at a bound of its size or counted
// and then filled, as the product family's driver (run_walks) decides. Outputs: 1 r_rowptr, 2 r_colidx, then the
// intermediates from the last to the first, rowptr and colidx each (3, 4: T or T2; 5, 6: T1).
// The checks are those of the kernels above, without the caller's intermediate pointers.
status bond2_pattern(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                     index rows_out, tuples_maker& out, const run_opts& opts = {});
status outer2_pairs(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index rows_out,
                    tuples_maker& out, const run_opts& opts = {});
status outer3_triples(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index rows_out,
                      tuples_maker& out, const run_opts& opts = {});

// The ranks as the kernels evaluate them, in double precision with truncation toward zero, for
// nk small enough that the kernel's table nk x nk (x nk) exists:
//   pair_rank(k2,k1)      = (k1-k2) + pair_rank_base(nk,k2)
//   triple_rank(k3,k2,k1) = (k1-k2) + triple_rank_base(nk,k3,k2)
index pair_rank_base(index nk, index k2);
index triple_rank_base(index nk, index k3, index k2);

}  // namespace spk
