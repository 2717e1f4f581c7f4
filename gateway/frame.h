// frame.h: the gateway frame every plug-in uses: counts, argument readers, outputs, errors.
//
// A plug-in's gateway is one function over a frame, declared with PLUGIN(name):
//
//   PLUGIN(bond1_rowptr)
//   {
//       enum : int { in_n = 1, in_m, in_rowptr_a, ... };       // the inputs' positions
//       const spk::index n = g.raw_size(in_n);                // read and check the inputs
//       ...
//       if (g.failed()) return;
//       const spk::index_out c = g.index_output({.k = 1, .rows = r, .class_of = in_rowptr_a});
//       g.run(spk::bond1_rowptr(...));                        // create outputs, run the kernel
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

#include <chrono>
#include <cstddef>
#include <new>

#include "core/convert.h"
#include "core/layout.h"
#include "core/multifactor.h"
#include "core/product.h"
#include "core/scratch.h"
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
// cell >= 0: element `cell` of output k, a cell array made by cell_output.
// class_of 0: an int64 index output.
struct output {
    int k = 0;
    spk::index rows = 0, cols = 1;
    int class_of = 0;
    int sized_by = 0;
    bool whole = false;
    spk::index cell = -1;
};

// n elements of T for the gateway's own use (a list of states), freed when it goes out of
// scope; empty when they cannot be had.
template <class T>
struct buffer {
    explicit buffer(spk::index len) : p(len > 0 ? new (std::nothrow) T[static_cast<std::size_t>(len)]() : nullptr), n(len) {}
    ~buffer() { delete[] p; }
    buffer(const buffer&) = delete;
    buffer& operator=(const buffer&) = delete;
    explicit operator bool() const { return n <= 0 || p; }
    T& operator[](spk::index i) { return p[i]; }
    T* p;
    spk::index n;
};

// The thread count that the text v of SPK_THREADS asks for: v of digits alone (no sign, space
// or exponent), its value from 1 to 256; null (unset), empty or anything else: 1. Leading zeros
// are digits: "04" is 4.
inline int threads_from(const char* v)
{
    if (!v || !*v) return 1;
    int t = 0;
    for (; *v; v++) {
        if (*v < '0' || *v > '9') return 1;
        t = t * 10 + (*v - '0');
        if (t > 256) return 1;
    }
    return t >= 1 ? t : 1;
}

// Whether the text v of SPK_VERBOSE asks every call to print its line: set, not empty and not "0".
inline bool verbose_from(const char* v) { return v && *v && !(v[0] == '0' && v[1] == '\0'); }

class frame {
public:
    frame(plugin p, int nlhs, int nrhs, call& c);

    bool failed() const { return id_ != nullptr || interrupted_; }
    int nargs() const { return nrhs_; }
    // Outputs the caller asked for (0 when it asked none: its ans).
    int nargouts() const { return nlhs_; }

    // Input k (1-based) as a size read raw from its data: an int64 or uint64 scalar.
    spk::index raw_size(int k);
    // Input k as a count of elements read raw: an int64 or uint64 scalar from 0 to 2^60-1.
    spk::index raw_count(int k);
    // Input k as a size through the host's scalar read, truncated toward zero: any numeric
    // scalar; NaN, infinite, negative and uncreatable sizes are refused.
    spk::index size(int k);
    // Input k as a size, exactly: one whole number of any numeric class from 0 to 2^60-1; NaN,
    // infinite, fractional and negative values and arrays of more than one element are refused.
    spk::index whole_size(int k);
    // Input k as a number through the host's scalar read, for flags: any numeric or logical scalar.
    double scalar(int k);
    // Input k as an index array: int64 or uint64, real, all of its elements.
    spk::index_in index_array(int k);
    // Input k as a value array: real, full double, all of its elements.
    spk::value_in double_array(int k);
    // A compressed-row tensor from inputs rowptr, colidx (its rows are the entries) and, when
    // vals > 0, vals (its rows are the states), read in that order.
    spk::tensor_in tensor(int rowptr, int colidx, int vals = 0);
    // Refuses input k when it is a matrix of more than one column (rows and columns both above 1):
    // a column of indices, one an entry, is asked for.
    void one_column(int k);
    // A pointer grid of nblk blocks from inputs blkptr (its rows are the grid's) and colidx.
    spk::grid_in grid(int blkptr, int colidx, spk::index nblk);
    // Input k as a dense matrix: real, full double, with its rows and columns.
    spk::dense_in dense(int k);
    // Input k as a host matrix, or with cell >= 0 element `cell` of the cell input k: real double
    // or logical, sparse or full, of two dimensions. `what` names it in messages ("state 2 is
    // complex"); a refused one records "<what> is ...".
    // With numeric, any real full numeric array passes as well, with neither x nor l set: it is
    // read by numbers() and converted.
    spk::csc_in matrix(int k, spk::index cell = -1, const char* what = "it", bool numeric = false);
    bool is_cell(int k) const;
    // Whether input k is a uint64 array, whose data the kernels read as int64.
    bool unsigned_input(int k) const;
    // The form the host keeps input k (or element `cell` of it) in: a diagonal or permutation
    // matrix where the host has them (read by matrix() as the sparse matrix it stands for), or plain.
    matrix_form form(int k, spk::index cell = -1) const;
    // The states of input k: the elements of a cell array (at least one), or the input itself.
    spk::index state_count(int k);
    // States 1..S of input k into m[S], each by matrix() ("state s is ..."), all of state 1's size.
    void states(int k, spk::csc_in* m, spk::index S, bool numeric = false);
    // Input k (or element `cell` of it) as index data of any class: a real, full numeric or
    // logical array, all of its elements.
    spk::numbers_in numbers(int k, spk::index cell = -1);
    // Input k as index data of any class, whole numbers: int64 read in place, any other class
    // converted into s.
    spk::index_in whole_indices(int k, spk::scratch& s);
    // Rows, columns (all dimensions after the first) and elements of input k.
    spk::index rows(int k) const;
    spk::index cols(int k) const;
    spk::index numel(int k) const;

    // Output o.k as an index array in the class of input o.class_of, which must be an index array.
    spk::index_out index_output(const output& o);
    // Output o.k as a real double matrix (o.class_of is not read).
    spk::value_out double_output(const output& o);
    // Output o.k (or element o.cell of it) as a real double sparse o.rows-by-o.cols matrix with
    // room for nzmax entries, its arrays written whole by the kernel. Room the system cannot give
    // is the plug-in's out-of-memory error: the host is not asked for it.
    spk::csc_out sparse_output(const output& o, spk::index nzmax);
    // Output o, made by sparse_output and written, holds nnz entries: the room past them is given
    // up as the host's own operations give it up.
    void fit_sparse(const output& o, spk::index nnz);
    // Output o (o.cell unused) made at a bound of its size, untouched, for a kernel that writes
    // its first elements and is cut to them after (cut). *had false, and nothing created, when
    // the host cannot give the room: the caller then takes a way that knows the size first.
    spk::index_out index_room(const output& o, bool* had);
    spk::value_out double_room(const output& o, bool* had);
    // Output k, made by index_room or double_room, rows-by-cols from now on: its first elements.
    void* cut(int k, spk::index rows, spk::index cols);
    // Output o.k, made by index_room or double_room, made anew at o.rows-by-o.cols (o.class_of
    // and o.whole are not read: of the room's class, uninitialised), for a kernel that packs the
    // room into it; the room stays readable until the call ends.
    spk::index_out index_exact(const output& o);
    spk::value_out double_exact(const output& o);
    // Whether outputs made at a bound are the host's own arrays, so that a cut copies nothing.
    static bool cuts_in_place() { return host::cuts_in_place(); }
    // Output k as a 1-by-n cell array, its elements made next.
    void cell_output(int k, spk::index n);
    // Whether `arrays` outputs of `words` 8-byte elements each, with the host's header of each,
    // can be had of the system together; else the out-of-memory error, before the first is made
    // (a state each: their count alone may ask more than any machine holds). The one test every
    // output passes before the host is asked for it (the host raises its own error for what it
    // cannot give); below 64 MiB the system is not asked: so little fails only when it is out
    // of memory.
    bool outputs_fit(spk::index arrays, spk::index words);
    // Outputs 1, 2 and 3 in the shapes and classes of the inputs rowptr, colidx and vals of the
    // tensor src, zero-filled, each sized by its input: where rows of src are written.
    spk::tensor_out tensor_like(const spk::tensor_in& src, int rowptr, int colidx, int vals);

    // How the kernel runs, read at every call: threads from the environment variable
    // SPK_THREADS (threads_from: digits alone, 1 to 256; unset, empty or anything else: 1), and the
    // host's interrupt where it can be noticed (Octave-native modules).
    spk::run_opts opts() const;

    // Records one of the catalogue's further messages as the plug-in's error, or an error with
    // a text of the gateway's own.
    void raise(const message& m);
    void raise(const char* id, const char* fmt, ...) GW_PRINTF(3, 4);
    // Records the plug-in's out-of-memory error.
    void out_of_memory();
    // Records input k's refusal in the gateway's own words: the invalid-input identifier, the
    // text "input k (name): " and fmt.
    void refuse(int k, const char* fmt, ...) GW_PRINTF(3, 4);

    // Records the kernel's failure, if any, as the plug-in's error.
    void run(const spk::status& s);
    // A recorded refusal of an input (refuse), if any, raised under identifier id instead: a
    // checker's verdict on the layout it was given, apart from the refusals of its options.
    void as_layout_fault(const char* id);

    // Releases the outputs beyond the host's room, then raises the recorded error. Called once,
    // as the last statement of mexFunction.
    void finish();

private:
    bool index_class(int k);
    bool numeric_scalar(int k);
    bool creatable(spk::index& rows, spk::index& cols, spk::index* count, bool probe = true);
    const char* oom_id() const { return row_.out_of_memory_id ? row_.out_of_memory_id : "MATLAB:OutOfMemory"; }
    void* create(const output& o, array_class cls, spk::index* count);
    void* create_room(const output& o, array_class cls, spk::index* count, bool* had);
    struct held_text {  // a number as text, for one message
        char s[24];
    };
    held_text held(int k, spk::index v) const;
    void describe(const spk::fault& f);
    const char* input_name(int k) const;
    host::array in(int k) const { return host::input(call_, k); }
    // a as an array whose data can be read (host::readable); null, out of memory recorded, when
    // it cannot be had.
    host::array readable(host::array a, bool sparse);
    const void* data(int k, host::array a);
    double read_scalar(int k);

    // SPK_VERBOSE's line (finish): what the call asked and made, and when its phases ended.
    using clock = std::chrono::steady_clock;
    void verbose_line() const;
    bool verbose_ = false;
    mutable int threads_asked_ = 0;   // as opts() last read it (0: never read)
    mutable spk::run_report report_;  // what the kernels recorded: threads used, the driver's path
    double made_ = 0;                 // bytes of the outputs created
    clock::time_point t0_, t_out_, t_run_;  // the call's start, its first output, its last kernel

    const entry& row_;
    call& call_;
    int nrhs_ = 0;
    int nlhs_ = 0;
    bool interrupted_ = false;
    const char* id_ = nullptr;
    char id_buf_[80] = {};
    char text_[640] = {};
};

// The outputs of a product plug-in as the driver (spk::run_walks) asks for them: rowptrC
// (output at.rowptr, 1 unless placed elsewhere) in the class of input rowptr, colidxC (at.colidx,
// at.cols columns) in that of input colidx, valsC (at.vals) double; each sized by input rowptr,
// which a kernel's fault about it names.
class product_outputs final : public spk::product_maker {
public:
    product_outputs(frame& g, int rowptr, int colidx, const spk::product_place& where = {})
        : spk::product_maker(where), g_(g), rowptr_(rowptr), colidx_(colidx)
    {
    }
    spk::index_out rowptr(spk::index rows) override;
    spk::index_out columns(spk::index len) override;
    spk::value_out values(spk::index states, spk::index len) override;
    spk::index_out columns_at_bound(spk::index len, bool* had) override;
    spk::value_out values_at_bound(spk::index states, spk::index len, bool* had) override;
    spk::index_out columns_anew(spk::index len) override;
    spk::value_out values_anew(spk::index states, spk::index len) override;
    void* cut(int k, spk::index rows, spk::index cols) override { return g_.cut(k, rows, cols); }
    bool cuts_in_place() const override { return frame::cuts_in_place(); }
    bool failed() const override { return g_.failed(); }

private:
    frame& g_;
    int rowptr_, colidx_;
};

// The outputs of a one-call multi-factor plug-in as its kernel asks for them: row pointers in
// the class of input rowptr, tuple lists in that of input colidx, each sized by input rowptr and
// made at its size (no room at a bound: a phase's count walk costs less than the room's fresh
// pages and the pack of its columns, see tuples).
class tuples_outputs final : public spk::tuples_maker {
public:
    tuples_outputs(frame& g, int rowptr, int colidx) : g_(g), rowptr_(rowptr), colidx_(colidx) {}
    spk::index_out rowptr(int k, spk::index rows) override
    {
        return g_.index_output({.k = k, .rows = rows, .class_of = rowptr_, .sized_by = rowptr_, .whole = true});
    }
    // In the Octave-native modules (nj = nk = 200 and 2000, one thread) R's room at the bound, two
    // words an entry, cost 1.5-1.8x the count walk and the fill together: its second column
    // lay past the half that fault_in makes huge pages of, and the cut first moved it down.
    spk::index_out tuples(int k, spk::index len, spk::index cols) override
    {
        return g_.index_output(
            {.k = k, .rows = len, .cols = cols, .class_of = colidx_, .sized_by = rowptr_, .whole = true});
    }
    bool failed() const override { return g_.failed(); }

private:
    frame& g_;
    int rowptr_, colidx_;
};

// An outer multi-factor plug-in's call (outer2_pairs, outer3_triples): its inputs (nrows, nj,
// nk, a_rowptr, a_colidx, b_rowptr, b_colidx) read, then its kernel on outputs made as it asks.
using outer_kernel = spk::status (*)(const spk::sorted_sizes&, const spk::tensor_in&, const spk::tensor_in&, spk::index,
                                     spk::tuples_maker&, const spk::run_opts&);
void run_outer(frame& g, outer_kernel kernel);

}  // namespace gw
