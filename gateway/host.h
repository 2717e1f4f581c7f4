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

enum class array_class { other, dbl, single, i8, u8, i16, u16, i32, u32, i64, u64, logical, chr };

namespace host {

array_class class_of(const call& c, int k);
bool is_complex(const call& c, int k);
bool is_sparse(const call& c, int k);
bool is_numeric(const call& c, int k);
// The host's name of input k's class ("double", "int64", "cell", ...).
const char* class_name(const call& c, int k);
// Rows, columns (every dimension after the first, multiplied) and elements of input k.
std::int64_t rows(const call& c, int k);
std::int64_t cols(const call& c, int k);
std::int64_t numel(const call& c, int k);
// Input k's data, read in place (not for an empty array).
const void* data(const call& c, int k);
// Input k's first element as a double, by the host's scalar read (a numeric, non-empty input).
double scalar(const call& c, int k);

// Creates output k (1-based, in order), a real rows-by-cols array of class cls (dbl, i64 or
// u64), hands it to the call's outputs and returns its data (null when empty). Zero-filled, or
// with `whole` (the kernel writes every element) uninitialised where the host allows it, with
// large ones backed by huge pages where the system allows it, before the kernel's first touch.
void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole);
// The call's stop flag, whose poll asks the host whether the user interrupted the call; null
// where the host offers no way to notice an interrupt (the MEX interface): the call runs to its
// end.
core::stop_flag* stop(call& c);

// Ends the call: outputs beyond the caller's room are released, and when id is set the error
// (id, text) is raised, or with `interrupted` the host's own interrupt, neither of which
// returns. The last thing a gateway does.
void finish(call& c, const char* id, const char* text, bool interrupted);

}  // namespace host
}  // namespace gw
