// convert.h: between the host's own matrices and the plug-ins' compressed-row layout, and the
// layout's own orderings: each row sorted by its columns, a layout from a list of entries.
//
// The kernels refuse, with a fault naming the input, anything that would make them read or
// write outside an array, and index data that are not whole numbers; out_of_memory when their
// scratch cannot be had. Each has a count that sizes its outputs, run first by the gateway; the
// count can keep what it found in a plan, which the fill of the same inputs (unchanged between
// the two calls) then takes instead of finding it again. A fill given no plan, or a plan made of
// other inputs, checks and finds everything itself.
// Those given run options ask their stop flag every few million units of work (entries walked
// or compared, values moved), sorts included, and end as interrupted when it asks.
#pragma once

#include "columns.h"

namespace spk {

// Index data as the host holds them, of any numeric class.
enum class number_kind { f64, f32, i8, u8, i16, u16, i32, u32, i64, u64, logical };
struct numbers_in {
    const void* p = nullptr;
    index n = 0;
    number_kind kind = number_kind::i64;
    int arg = 0;
};

// out[n] = the whole numbers of in: NaN, infinite, fractional values and values beyond the index
// range are refused.
status whole_numbers(const numbers_in& in, index* out);

// out[n] = the values of in as doubles (any class; integers beyond 2^53 rounded).
status as_doubles(const numbers_in& in, double* out);

// The union of S states that union_entries made, for rows_of_states of the same states.
struct union_plan {
    bool made = false;
    const csc_in* m = nullptr;  // the states it was made of
    index S = 0;
    columns_scratch u;
    columns c;
};

// nnz of the layout of S states of one size: the entries of their union (a full state stores its
// nonzero elements). With a plan, the union it builds is kept there.
status union_entries(const csc_in* m, index S, index* nnz, const run_opts& opts = {}, union_plan* plan = nullptr);

// [rowptr, colidx, vals] = the layout of S states of one size (m[S]): the union of their stored
// entries by rows, 1-based, columns ascending within a row; vals(s, e) the value of state s,
// 0 where it stores none. rowptr[rows+1], colidx[nnz], vals[S*nnz].
status rows_of_states(const csc_in* m, index S, index_out rowptr, index_out colidx, value_out vals,
                      const run_opts& opts = {}, const union_plan* plan = nullptr);

// The entries t's rows reach (each row's range inside t.colidx and the columns of t.vals when
// it has states, each reached column in 1..K): the most entries any of the host's matrices
// columns_of_rows makes can hold. t has one index column: t.colidx.n entries. With a plan, t, K
// and the count are kept there for columns_of_rows, which then need not check them again.
struct reach_plan {
    bool made = false;
    tensor_in t;
    index K = 0;
    index entries = 0;
};
status reached_entries(const tensor_in& t, index K, index* entries, const run_opts& opts = {}, reach_plan* plan = nullptr);

// The host's sparse matrices of t with one index column, R = rows of t, K columns: for each
// state s, C_s(i, colidx(e)) = the sum of vals(s, e) over row i's entries e in that column, in
// storage order, those summing to exactly zero dropped, as the host's sparse() does. With no
// states, one matrix: 1 at every stored entry. c[max(S, 1)]: colptr[K+1], room for
// reached_entries. With opts.threads > 1 and many entries, blocks of rows on threads; the
// result is that of one thread.
status columns_of_rows(const tensor_in& t, index K, const csc_out* c, const run_opts& opts = {},
                       const reach_plan* plan = nullptr);

// The entries below which columns_of_rows runs on the calling thread whatever opts.threads asks.
extern index to_columns_threads_from;

// out = t with every row's entries sorted by their index columns, compared as tuples (first
// column first; as int64, or with unsigned_cols as the uint64 the host holds), ties in storage
// order, each entry's states carried along. out has t's shapes: its rowptr and the entries no
// row reaches are copies of t's.
status sort_rows(const tensor_in& t, const tensor_out& out, bool unsigned_cols = false, const run_opts& opts = {});

// The layout of a list of E entries: entry e lies in row rows(e) (1..R) with index columns
// cols(e, :) (cols: E x k, each 1 or more) and states vals(:, e) (S x E, S = 0: a pattern).
// Rows ascending, each row's entries in ascending tuple order; entries with one row and one tuple
// are summed in list order, as the host's sparse() sums them, and with states dropped when they
// sum to zero in every state. entries_of_list counts the result's entries; with a plan, the
// list's order it sorted is kept there for layout_of_list.
struct list_plan {
    bool made = false;
    index_in rows;  // the list it was made of
    index R = 0;
    tensor_in cols;
    scratch perm;  // the list's entries (0-based) in layout order
};
status entries_of_list(index_in rows, index R, const tensor_in& cols, index* nnz, const run_opts& opts = {},
                       list_plan* plan = nullptr);
status layout_of_list(index_in rows, index R, const tensor_in& cols, const tensor_out& out, const run_opts& opts = {},
                      const list_plan* plan = nullptr);

}  // namespace spk
