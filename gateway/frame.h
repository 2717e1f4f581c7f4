// frame.h: the gateway frame every plug-in uses: counts, argument readers, outputs, errors.
//
// A plug-in's gateway is one function over a frame, declared with PLUGIN(name):
//
//   PLUGIN(bond1_rowptr)
//   {
//       enum : int { in_n = 1, in_m, in_rowptr_a, ... };       // the inputs' positions
//       const core::index n = g.raw_size(in_n);                // read and check the inputs
//       ...
//       if (g.failed()) return;
//       const core::index_out c = g.index_output({.k = 1, .rows = r, .class_of = in_rowptr_a});
//       g.run(core::bond1_rowptr(...));                        // create outputs, run the kernel
//   }
//
// The frame checks the argument counts before the body runs. Every reader checks its input and
// records the first error; after an error, readers return empty values and touch nothing, so a
// body reads its inputs straight through and tests failed() once before creating outputs.
// The entry point then hands the outputs over (as many as the host has room for, the rest
// released) and raises the recorded error as its last statement.
//
// The frame talks to the host only through gateway/host.h and is built once for every back end;
// a plug-in's source includes gateway/plugin.h, which adds the back end the module is built
// for and its PLUGIN(name).
#pragma once

#include "core/layout.h"
#include "gateway/catalogue.h"
#include "gateway/host.h"

#if defined(__GNUC__) || defined(__clang__)
#define GW_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define GW_PRINTF(f, a)
#endif

namespace gw {

// How output k (1-based, created in order) is made: rows-by-cols (negative extents count as 0),
// an index output in the class of input class_of (int64 or uint64). sized_by: the input that gave
// its size, which a kernel's fault about the output names. whole: the kernel writes every element
// when it succeeds, so the output is created uninitialised (a failed call returns no output);
// otherwise it is zero-filled.
struct output {
    int k = 0;
    core::index rows = 0, cols = 1;
    int class_of = 0;
    int sized_by = 0;
    bool whole = false;
};

class frame {
public:
    frame(plugin p, int nlhs, int nrhs, call& c);

    bool failed() const { return id_ != nullptr || interrupted_; }

    // Input k (1-based) as a size read raw from its data: an int64 or uint64 scalar.
    core::index raw_size(int k);
    // Input k as a count of elements read raw: an int64 or uint64 scalar from 0 to 2^60-1.
    core::index raw_count(int k);
    // Input k as a size through the host's scalar read, truncated toward zero: any numeric
    // scalar; NaN, infinite, negative and uncreatable sizes are refused.
    core::index size(int k);
    // Input k as a number through the host's scalar read, for flags: any numeric or logical scalar.
    double scalar(int k);
    // Input k as an index array: int64 or uint64, real, all of its elements.
    core::index_in index_array(int k);
    // Input k as a value array: real, full double, all of its elements.
    core::value_in double_array(int k);
    // A compressed-row tensor from inputs rowptr, colidx (its rows are the entries) and, when
    // vals > 0, vals (its rows are the states), read in that order.
    core::tensor_in tensor(int rowptr, int colidx, int vals = 0);
    // A pointer grid of nblk blocks from inputs blkptr (its rows are the grid's) and colidx.
    core::grid_in grid(int blkptr, int colidx, core::index nblk);
    // Input k as a dense matrix: real, full double, with its rows and columns.
    core::dense_in dense(int k);
    // Rows, columns (all dimensions after the first) and elements of input k.
    core::index rows(int k) const;
    core::index cols(int k) const;
    core::index numel(int k) const;

    // Output o.k as an index array in the class of input o.class_of, which must be an index array.
    core::index_out index_output(const output& o);
    // Output o.k as a real double matrix (o.class_of is not read).
    core::value_out double_output(const output& o);
    // Outputs 1, 2 and 3 in the shapes and classes of the inputs rowptr, colidx and vals of the
    // tensor src, zero-filled, each sized by its input: where rows of src are written.
    core::tensor_out tensor_like(const core::tensor_in& src, int rowptr, int colidx, int vals);

    // How the kernel runs, read at every call: threads from the environment variable
    // SPK_THREADS (a whole number from 1 to 256; unset, empty or anything else: 1), and the
    // host's interrupt where it can be noticed (Octave-native modules).
    core::run_opts opts() const;

    // Records one of the catalogue's further messages as the plug-in's error.
    void raise(const message& m);

    // Records the kernel's failure, if any, as the plug-in's error.
    void run(const core::status& s);

    // Releases the outputs beyond the host's room, then raises the recorded error. Called once,
    // as the last statement of mexFunction.
    void finish();

private:
    bool index_class(int k);
    bool numeric_scalar(int k);
    bool creatable(core::index& rows, core::index& cols, core::index* count);
    const char* oom_id() const { return row_.out_of_memory_id ? row_.out_of_memory_id : "MATLAB:OutOfMemory"; }
    void* create(int k, array_class cls, core::index rows, core::index cols, bool whole, core::index* count);
    void fail(const char* id, const char* fmt, ...) GW_PRINTF(3, 4);
    void fail_input(int k, const char* fmt, ...) GW_PRINTF(3, 4);
    void describe(const core::fault& f);
    const char* input_name(int k) const;

    const entry& row_;
    call& call_;
    bool interrupted_ = false;
    const char* id_ = nullptr;
    char id_buf_[80] = {};
    char text_[640] = {};
};

}  // namespace gw
