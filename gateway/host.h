// host.h: what the gateway frame asks of the host, one back end per host interface.
//
// The frame is written once against these calls. A back end is one folder of gateway/ with two
// files: backend.h (its `call` and the PLUGIN(name) entry point) and backend.cpp (these calls):
// gateway/mex over the MEX interface (Octave's .mex modules, MATLAB, the stand-in host of the
// tests), gateway/oct over Octave's own C++ interface (.oct modules, whose outputs are returned
// without a copy). `call` is the back end's view of one call of a plug-in; inputs are numbered
// from 1 and outputs from 1, as in the messages.
#pragma once

#include <cstdint>

#include "core/layout.h"

namespace gw {

struct call;

enum class array_class { other, dbl, single, i8, u8, i16, u16, i32, u32, i64, u64, logical, chr, cell };

// The matrix a value stands for where the host keeps it in a form of its own (Octave's diagonal
// and permutation matrices, which its products treat apart); plain for every other value.
enum class matrix_form { plain, diagonal, permutation };

namespace host {

// A host array the call reads: input k, or an element of a cell it reads. Valid for the call.
using array = const void*;

array input(const call& c, int k);
// Element e (0-based, column-major) of a cell array.
array cell_element(array a, std::int64_t e);
// An array whose data can be read in place, standing for a: a itself, or where the host keeps a
// value in a form of its own (Octave's ranges, diagonal and permutation matrices) the array it
// stands for, held by the call until it ends; with `sparse`, a real double diagonal or
// permutation matrix becomes the sparse matrix it stands for; null when that array cannot be
// had (out of memory). Every reader of the frame takes its arrays through here, so no kernel
// meets a value it cannot address.
array readable(const call& c, array a, bool sparse);

array_class class_of(array a);
// Which form a is kept in: plain for every value the MEX interface hands over.
matrix_form form_of(array a);
bool is_complex(array a);
bool is_sparse(array a);
bool is_numeric(array a);
// The host's name of the array's class ("double", "int64", "cell", ...).
const char* class_name(array a);
// Rows, columns (every dimension after the first, multiplied) and elements.
std::int64_t rows(array a);
std::int64_t cols(array a);
std::int64_t numel(array a);
std::int64_t ndims(array a);
// The data of a full array, read in place (not for an empty one).
const void* data(array a);
// The first element as a double, by the host's scalar read (a numeric, non-empty array).
double scalar(array a);
// A real double or logical matrix, sparse or full, as the kernels read one (spk::csc_in: a
// sparse one by its compressed columns, in place); arg is left to the caller.
spk::csc_in matrix(array a);

// Creates output k (1-based, in order), a real rows-by-cols array of class cls (dbl, i64 or
// u64), hands it to the call's outputs and returns its data (null when empty). Zero-filled, or
// with `whole` (the kernel writes every element) uninitialised where the host allows it, with
// large ones backed by huge pages where the system allows it, before the kernel's first touch.
// With cell >= 0 it is element `cell` of output k, which create_cell made.
void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole,
             std::int64_t cell = -1);
// Creates output k as create does with `whole`, with room for rows*cols elements of which a
// kernel whose output size is not known before it writes the first, to be cut to them by cut.
// Null, with nothing created, when the room cannot be had: the caller takes another way. The
// room may be the host's array (cut in place) or memory of the back end's (copied at the cut).
// threads: how many the kernel writing it runs on.
void* create_room(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, int threads);
// Output k, made by create_room, is rows-by-cols from now on: its first rows*cols elements, the
// rest of the room given up. threads: how many a copy may use.
void* cut(call& c, int k, std::int64_t rows, std::int64_t cols, int threads);
// Output k, made by create_room, made anew as a rows-by-cols array of its class as create makes
// it with `whole`; returns its data (null when empty). The room stays as it was, readable at
// the address create_room gave, until the call ends: a kernel packs it into the new array.
void* remake(call& c, int k, std::int64_t rows, std::int64_t cols);
// Whether create_room gives the host's own array, so that a cut copies nothing.
bool cuts_in_place();
// Creates output k (or element `cell` of it) as a real double sparse rows-by-cols matrix with
// room for nzmax entries, and returns its arrays to be written whole: colptr[cols+1] (0-based),
// rowidx and x (room nzmax each). Null arrays, with nothing created or kept, when they cannot be
// had. `threads`: how many threads the kernel writes it on (the back end may fault its pages in
// ahead for one).
spk::csc_out create_sparse(call& c, int k, std::int64_t rows, std::int64_t cols, std::int64_t nzmax,
                            std::int64_t cell = -1, int threads = 1);
// Sparse output k (or element `cell` of it), written, holds nnz entries: the room past them is
// given up as the host's own operations give it up (Octave's: when it is more than a fifth).
void fit_sparse(call& c, int k, std::int64_t cell, std::int64_t nnz);
// Creates output k as a 1-by-n cell array, whose elements are created next.
void create_cell(call& c, int k, std::int64_t n);

// The call's stop flag, whose poll asks the host whether the user interrupted the call; null
// where the host offers no way to notice an interrupt (the MEX interface): the call runs to its
// end.
spk::stop_flag* stop(call& c);

// The module kind the call runs in, as its file suffix names it: "mex" or "oct".
const char* module_kind();
// Prints one line of text (with its newline) where the host prints a call's output.
void print(call& c, const char* line);

// Ends the call: outputs beyond the caller's room are released, and when id is set the error
// (id, text) is raised, or with `interrupted` the host's own interrupt, neither of which
// returns. The last thing a gateway does.
void finish(call& c, const char* id, const char* text, bool interrupted);

}  // namespace host
}  // namespace gw
