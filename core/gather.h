// gather.h: row gathers: listed rows of a compressed-row tensor, copied in list order.
//
// The gather is checked: it refuses, with a fault naming the plug-in's input (the view's arg),
// anything that would make it read or write outside an array (a short output, a listed row out
// of range, a row's entries outside colidx or vals, a result larger than its outputs). It never
// allocates.
#pragma once

#include "layout.h"

namespace spk {

// dst = rows pick(1..n) of src, in list order; n < 0 counts as 0, pick[>= n].
// src: R rows, colidx nnz x k, vals S x Ev. dst: rowptr[>= n+1] gets 1 and then the running
// ends, dst.rowptr(j+1) = dst.rowptr(j) + len of row pick(j); colidx (leading dimension
// dst.nnz, k columns) gets rows 1..T, T = dst.rowptr(n+1)-1, of every index column; vals (S x
// the rest) gets columns 1..T. Nothing else is written, so the tails keep what the caller put
// there (the host's zeros).
status gather_rows(const tensor_in& src, index_in pick, index n, const tensor_out& dst, const run_opts& opts = {});

// opts.stop: a long gather stops early when asked (status interrupted), after a few million
// elements moved at most. With opts.threads > 1, the rows' pointers and checks first on the
// calling thread, then, from gather_threads_from elements moved (a row costing one) on, the
// list in blocks a thread; the result and the fault are those of one thread.
extern index gather_threads_from;

// The gather's checks that need no copy, which it runs first: rows_out, the rows of the rowptr
// output still to be made (with the input that sized it), at least n+1; at least n listed rows,
// each a row of the source. The gateway runs them before it creates the outputs, so that a call
// they refuse costs nothing.
status gather_rows_check(const tensor_in& src, index_in pick, index n, size_arg rows_out);

}  // namespace spk
