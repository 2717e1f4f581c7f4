// columns.h: the host's matrices as the column walks read them: one state as it is, or several
// states of one size over the union of their stored entries.
#pragma once

#include "layout.h"
#include "scratch.h"

namespace spk {

// Column j's entries colptr[j] .. colptr[j+1]-1 (null colptr: full, column j at j*rows), their
// rows rowidx[e], their S values x[e*S .. e*S+S-1].
struct columns {
    const index* colptr = nullptr;
    const index* rowidx = nullptr;
    const double* x = nullptr;
    index rows = 0, cols = 0;
    bool padded = false;  // the union holds entries some state does not store (value 0 there)
    index begin(index j) const { return colptr ? colptr[j] : j * rows; }
    index end(index j) const { return colptr ? colptr[j + 1] : (j + 1) * rows; }
    index row(index e, index j) const { return colptr ? rowidx[e] : e - j * rows; }
};

// The checks of a host matrix, which every kernel over one runs first: a sparse one's column
// pointers start at 0, never decrease and stay inside its arrays, and its stored rows lie in
// 0..rows-1; a full one holds rows*cols elements.
status check_csc(const csc_in& m);

// The same with the stored rows checked on opts.threads threads, a piece of at least `from`
// entries each; the fault reported is the one a single thread finds (the first).
status check_csc(const csc_in& m, const run_opts& opts, index from);

// What a columns view holds that is not the host's own.
struct columns_scratch {
    scratch colptr, rowidx, x;
};

inline double* doubles(scratch& s) { return reinterpret_cast<double*>(s.data()); }

// One state as it is, every element of a full one an entry; logical values as doubles in s.
bool one_state(const csc_in& m, columns_scratch& s, columns* c);

// S states of one size as one sparse view over the union of their stored entries (a full state
// stores its nonzero elements): column j holds every row some state stores there, ascending,
// with the S values of each entry, 0 where a state stores none. States that share one sparse
// pattern keep the host's arrays. False when the scratch cannot be had.
bool union_of_states(const csc_in* m, index S, columns_scratch& s, columns* c);
// The same, asking opts' stop flag by elements walked: ok, out_of_memory or interrupted.
status union_of_states(const csc_in* m, index S, columns_scratch& s, columns* c, const run_opts& opts);

}  // namespace spk
