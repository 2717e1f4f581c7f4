// backend.cpp (Octave): the frame's host calls over Octave's own C++ interface.
#include "gateway/oct/backend.h"

#include <octave/quit.h>
#include "gateway/pages.h"

#include <cstring>
#include <new>
#include <string>

namespace gw::host {

namespace {
// A handle on input k (shares its data).
octave_value in(const call& c, int k) { return c.args(k - 1); }
}  // namespace

array_class class_of(const call& c, int k)
{
    const octave_value a = in(c, k);
    if (a.is_double_type()) return array_class::dbl;
    if (a.is_single_type()) return array_class::single;
    if (a.is_int8_type()) return array_class::i8;
    if (a.is_uint8_type()) return array_class::u8;
    if (a.is_int16_type()) return array_class::i16;
    if (a.is_uint16_type()) return array_class::u16;
    if (a.is_int32_type()) return array_class::i32;
    if (a.is_uint32_type()) return array_class::u32;
    if (a.is_int64_type()) return array_class::i64;
    if (a.is_uint64_type()) return array_class::u64;
    if (a.islogical()) return array_class::logical;
    if (a.is_string()) return array_class::chr;
    return array_class::other;
}

bool is_complex(const call& c, int k) { return in(c, k).iscomplex(); }
bool is_sparse(const call& c, int k) { return in(c, k).issparse(); }
bool is_numeric(const call& c, int k) { return in(c, k).isnumeric(); }

const char* class_name(const call& c, int k)
{
    static thread_local std::string name;  // read at once by the frame
    name = in(c, k).class_name();
    return name.c_str();
}

std::int64_t rows(const call& c, int k) { return in(c, k).rows(); }

std::int64_t cols(const call& c, int k)
{
    const dim_vector d = in(c, k).dims();
    std::int64_t n = 1;
    for (int i = 1; i < d.ndims(); i++) n *= d(i);
    return n;
}

std::int64_t numel(const call& c, int k) { return in(c, k).numel(); }
const void* data(const call& c, int k) { return in(c, k).mex_get_data(); }

// The first element, as the MEX interface's scalar read gives it.
double scalar(const call& c, int k)
{
    const void* p = data(c, k);
    switch (class_of(c, k)) {
    case array_class::dbl: return *static_cast<const double*>(p);
    case array_class::single: return *static_cast<const float*>(p);
    case array_class::i8: return *static_cast<const std::int8_t*>(p);
    case array_class::u8: return *static_cast<const std::uint8_t*>(p);
    case array_class::i16: return *static_cast<const std::int16_t*>(p);
    case array_class::u16: return *static_cast<const std::uint16_t*>(p);
    case array_class::i32: return *static_cast<const std::int32_t*>(p);
    case array_class::u32: return *static_cast<const std::uint32_t*>(p);
    case array_class::i64: return static_cast<double>(*static_cast<const std::int64_t*>(p));
    case array_class::u64: return static_cast<double>(*static_cast<const std::uint64_t*>(p));
    case array_class::logical: return *static_cast<const bool*>(p);
    default: return in(c, k).double_value();
    }
}

// An array of the given dims over memory of its own, zero-filled, or left untouched for an output
// the kernel writes whole (Octave's own arrays value-initialise, touching every element); the
// array takes the memory over and frees it as its own. Memory that cannot be had is the host's
// own out-of-memory error (std::bad_alloc, which Octave reports), as for its own arrays.
template <class T>
Array<T> fresh_array(const dim_vector& dims, bool whole)
{
    const std::size_t n = static_cast<std::size_t>(dims.safe_numel());
    T* p = static_cast<T*>(::operator new(n * sizeof(T), std::nothrow));
    if (!p) throw std::bad_alloc();
    if (whole)
        huge_pages(p, n * sizeof(T));
    else
        std::memset(static_cast<void*>(p), 0, n * sizeof(T));
    return Array<T>(p, dims);
}

void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole)
{
    const dim_vector dims(rows, cols);
    void* p = nullptr;
    c.cls[k - 1] = cls;
    c.created = k;
    if (cls == array_class::dbl) {
        c.dbl[k - 1] = NDArray(fresh_array<double>(dims, whole));
        p = c.dbl[k - 1].fortran_vec();
    } else if (cls == array_class::u64) {
        c.u64[k - 1] = uint64NDArray(fresh_array<octave_uint64>(dims, whole));
        p = c.u64[k - 1].fortran_vec();
    } else {
        c.i64[k - 1] = int64NDArray(fresh_array<octave_int64>(dims, whole));
        p = c.i64[k - 1].fortran_vec();
    }
    return rows > 0 && cols > 0 ? p : nullptr;
}

// Octave's signal handler sets octave_signal_caught on Ctrl-C; octave_quit(), on the calling
// thread alone, turns it into Octave's interrupt. The poll only looks at it.
bool interrupt_pending() { return octave_signal_caught != 0; }

core::stop_flag* stop(call& c)
{
    c.stop.poll = interrupt_pending;
    return &c.stop;
}

void finish(call& c, const char* id, const char* text, bool interrupted)
{
    if (interrupted) {  // the outputs go with the call; Octave's interrupt as Ctrl-C gives it
        octave_quit();
        error_with_id("Octave:interrupt", "%s: interrupted", c.name);  // the flag was gone already
    }
    for (int k = 0; k < c.created && !id; k++) {
        if (c.cls[k] == array_class::dbl)
            c.out(k) = c.dbl[k];
        else if (c.cls[k] == array_class::u64)
            c.out(k) = c.u64[k];
        else
            c.out(k) = c.i64[k];
    }
    if (id) error_with_id(id, "%s: %s", c.name, text);
}

}  // namespace gw::host
