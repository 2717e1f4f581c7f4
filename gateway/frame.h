// frame.h: the gateway frame every plug-in uses: counts, argument readers, outputs, errors.
//
// A plug-in's gateway is one function over a frame, declared with PLUGIN(name):
//
//   PLUGIN(bond1_rowptr)
//   {
//       const core::index n = g.raw_size(1);          // read and check the inputs
//       ...
//       if (g.failed()) return;
//       const core::index_out c = g.index_output(1, rows, 1, 3);   // create outputs, in order
//       g.run(core::bond1_rowptr(...));               // run the kernel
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

    // Output k (1-based, created in order), zero-filled, rows-by-cols in the class of input
    // class_of, which must be an index array. sized_by: the input that gave its size, which a
    // kernel's fault about the output names. whole: the kernel writes every element when it
    // succeeds, so the output is created uninitialised (a failed call returns no output).
    core::index_out index_output(int k, core::index rows, core::index cols, int class_of, int sized_by = 0,
                                 bool whole = false);
    // Output k, a zero-filled real double rows-by-cols matrix; sized_by and whole as above.
    core::value_out double_output(int k, core::index rows, core::index cols, int sized_by = 0, bool whole = false);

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
