// backend.cpp (Octave): the frame's host calls over Octave's own C++ interface.
#include "gateway/oct/backend.h"

#include <octave/quit.h>
#include "gateway/pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/blocks.h"

namespace gw {

octave_value out_array::value() const
{
    if (cls == array_class::cell) {
        Cell cell(1, static_cast<octave_idx_type>(elements.size()));
        for (std::size_t e = 0; e < elements.size(); e++) cell(static_cast<octave_idx_type>(e)) = elements[e].value();
        return cell;
    }
    if (sparse) return sp;
    if (cls == array_class::dbl) return dbl;
    if (cls == array_class::u64) return u64;
    return i64;
}

}  // namespace gw

namespace gw::host {

namespace {
const octave_value& ov(array a) { return *static_cast<const octave_value*>(a); }
}  // namespace

array input(const call& c, int k) { return &c.args(k - 1); }

// The element lives in the cell's own storage, which the input shares for the whole call.
array cell_element(array a, std::int64_t e)
{
    const Cell cell = ov(a).cell_value();
    return &cell(e);
}

// Octave keeps ranges, diagonal and permutation matrices (and may keep other values) in forms
// whose data cannot be addressed: mex_get_data() is null. Their full_value() is the array they
// stand for, of the same class; a real double diagonal or permutation matrix read as a matrix
// becomes the sparse one the host's own products take it for. Null when the copy cannot be had.
array readable(const call& c, array h, bool sparse)
{
    const octave_value& a = ov(h);
    const bool structured = a.is_diag_matrix() || a.is_perm_matrix();
    const bool to_sparse = sparse && structured && a.is_double_type() && !a.iscomplex();
    if (!to_sparse && (a.numel() == 0 || a.iscell() || a.isstruct() || a.issparse() || a.mex_get_data()))
        return h;
    if (!to_sparse && !structured && !a.is_range() && !(a.isnumeric() || a.islogical() || a.is_string())) return h;
    auto [at, fresh] = c.held.try_emplace({h, to_sparse});
    if (fresh) {
        try {  // our own copy: its failure is the plug-in's out-of-memory error
            at->second = to_sparse ? octave_value(a.sparse_matrix_value()) : a.full_value();
        } catch (const std::bad_alloc&) {
            c.held.erase(at);
            return nullptr;
        }
    }
    return &at->second;
}

array_class class_of(array h)
{
    const octave_value& a = ov(h);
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
    if (a.iscell()) return array_class::cell;
    return array_class::other;
}

matrix_form form_of(array a)
{
    return ov(a).is_diag_matrix() ? matrix_form::diagonal : ov(a).is_perm_matrix() ? matrix_form::permutation : matrix_form::plain;
}

bool is_complex(array a) { return ov(a).iscomplex(); }
bool is_sparse(array a) { return ov(a).issparse(); }
bool is_numeric(array a) { return ov(a).isnumeric(); }

const char* class_name(array a)
{
    static thread_local std::string name;  // read at once by the frame
    name = ov(a).class_name();
    return name.c_str();
}

std::int64_t rows(array a) { return ov(a).rows(); }

std::int64_t cols(array a)
{
    const dim_vector d = ov(a).dims();
    std::int64_t n = 1;
    for (int i = 1; i < d.ndims(); i++) n *= d(i);
    return n;
}

std::int64_t numel(array a) { return ov(a).numel(); }
std::int64_t ndims(array a) { return ov(a).ndims(); }
const void* data(array a) { return ov(a).mex_get_data(); }

// The first element, as the MEX interface's scalar read gives it.
double scalar(array a)
{
    const void* p = data(a);
    switch (class_of(a)) {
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
    default: return ov(a).double_value();
    }
}

spk::csc_in matrix(array h)
{
    const octave_value& a = ov(h);
    spk::csc_in m;
    m.rows = rows(h);
    m.cols = cols(h);
    if (a.issparse()) {  // the value's own arrays, read in place (octave_idx_type is 64 bits here)
        m.colptr = a.mex_get_jc();
        m.rowidx = a.mex_get_ir();
        m.room = a.nzmax();
    } else {
        m.room = a.numel();
    }
    if (a.islogical())
        m.l = static_cast<const unsigned char*>(a.mex_get_data());
    else
        m.x = static_cast<const double*>(a.mex_get_data());
    return m;
}

// An array of the given dims over memory of its own, zero-filled, or left untouched for an output
// the kernel writes whole (Octave's own arrays value-initialise, touching every element); the
// array takes the memory over and frees it as its own. Memory that cannot be had is the host's
// own out-of-memory error (std::bad_alloc, which Octave reports), as for its own arrays. Written
// whole on one thread, its pages are faulted in ahead as huge pages while they come quickly,
// else small ones (fault_in: huge pages the system must make anew cost 3-6x small ones); threads
// fault huge pages in parallel as they write.
template <class T>
Array<T> fresh_array(const dim_vector& dims, bool whole, int threads)
{
    const std::size_t n = static_cast<std::size_t>(dims.safe_numel());
    T* p = static_cast<T*>(::operator new(n * sizeof(T), std::nothrow));
    if (!p) throw std::bad_alloc();
    if (!whole)
        std::memset(static_cast<void*>(p), 0, n * sizeof(T));
    else if (threads > 1)
        huge_pages(p, n * sizeof(T));
    else
        fault_in(p, n * sizeof(T), n * sizeof(T));
    return Array<T>(p, dims);
}

// Output k, or element `cell` of the cell output k.
out_array& slot(call& c, int k, std::int64_t cell)
{
    if (cell >= 0) return c.outs[k - 1].elements[static_cast<std::size_t>(cell)];
    c.created = std::max(c.created, k);  // the one-call multi-factor kernels make R's outputs last
    return c.outs[k - 1];
}

void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole, std::int64_t cell,
             int threads)
{
    const dim_vector dims(rows, cols);
    out_array& o = slot(c, k, cell);
    void* p = nullptr;
    o.cls = cls;
    o.room.reset();
    if (cls == array_class::dbl) {
        o.dbl = NDArray(fresh_array<double>(dims, whole, threads));
        p = o.dbl.fortran_vec();
    } else if (cls == array_class::u64) {
        o.u64 = uint64NDArray(fresh_array<octave_uint64>(dims, whole, threads));
        p = o.u64.fortran_vec();
    } else {
        o.i64 = int64NDArray(fresh_array<octave_int64>(dims, whole, threads));
        p = o.i64.fortran_vec();
    }
    return rows > 0 && cols > 0 ? p : nullptr;
}

// Fresh memory of the process (large blocks come straight from the system); freed with the
// call on every path, Octave's errors included, or cut. For one thread its first half is
// faulted in ahead as huge pages while they come quickly (fault_in; on W1-W3 C fills 0.5-1.0
// of the bound); threads fault huge pages in parallel as they write (on 8 threads small pages
// took 2-3x, and a fault_in ahead on the calling thread 1.5x).
void* create_room(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, int threads)
{
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 8;
    void* p = new_room(bytes > 0 ? bytes : 1);
    if (!p) return nullptr;
    if (threads > 1)
        huge_pages(p, bytes);
    else
        fault_in(p, bytes, bytes / 2);
    out_array& o = slot(c, k, -1);
    o.cls = cls;
    o.room.reset(p);
    return rows > 0 && cols > 0 ? p : nullptr;
}

// bytes from src to dst, in pieces of at least 4 MiB on up to `threads` threads.
void copy_on_threads(void* dst, const void* src, std::size_t bytes, int threads)
{
    constexpr std::size_t piece = std::size_t{4} << 20;
    const int nb = static_cast<int>(std::clamp<std::size_t>(bytes / piece, 1, static_cast<std::size_t>(std::clamp(threads, 1, spk::max_workers))));
    const std::size_t each = (bytes / static_cast<std::size_t>(nb) + 63) / 64 * 64;
    spk::run_blocks(nb, [&](int k) {
        const std::size_t lo = std::min(bytes, each * static_cast<std::size_t>(k)), hi = std::min(bytes, lo + each);
        std::memcpy(static_cast<char*>(dst) + lo, static_cast<const char*>(src) + lo, hi - lo);
    });
}

// The room shrunk to its first rows*cols elements where it lies (the allocator's realloc gives
// the tail of a large block back to the system without moving the rest), then made the output
// array, which frees it by that length. Untouched pages past C were never faulted in, so the
// output costs only the pages the kernel wrote. Copied, on threads, if it cannot be shrunk.
void* cut(call& c, int k, std::int64_t rows, std::int64_t cols, int threads)
{
    out_array& o = c.outs[k - 1];
    std::unique_ptr<void, out_array::room_free> room = std::move(o.room);
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 8;
    const int created = c.created;
    void* q = rooms_shrink && bytes > 0 ? std::realloc(room.get(), bytes) : nullptr;
    if (q) {
        (void)room.release();  // q's now
        const dim_vector dims(rows, cols);
        if (o.cls == array_class::dbl)
            o.dbl = NDArray(Array<double>(static_cast<double*>(q), dims));
        else if (o.cls == array_class::u64)
            o.u64 = uint64NDArray(Array<octave_uint64>(static_cast<octave_uint64*>(q), dims));
        else
            o.i64 = int64NDArray(Array<octave_int64>(static_cast<octave_int64*>(q), dims));
        return q;
    }
    void* p = create(c, k, o.cls, rows, cols, true, -1, threads);
    c.created = std::max(created, k);
    if (p) copy_on_threads(p, room.get(), bytes, threads);
    return p;
}

void* remake(call& c, int k, std::int64_t rows, std::int64_t cols, int threads)
{
    out_array& o = c.outs[k - 1];
    std::unique_ptr<void, out_array::room_free> room = std::move(o.room);
    const int created = c.created;
    void* p = create(c, k, o.cls, rows, cols, true, -1, threads);
    c.created = std::max(created, k);
    o.packed = std::move(room);
    return p;
}

// A cut shrinks the room where it lies, unless rooms come from operator new (sanitized builds):
// then it copies, and the driver packs on threads instead.
bool cuts_in_place() { return rooms_shrink; }

const char* module_kind() { return "oct"; }
void print(call&, const char* line) { octave_stdout << line; }

// An array the sparse matrix takes over and frees with its own allocator, untouched until the
// kernel writes it; freed here until then. Written on one thread, it is faulted in ahead as
// huge pages while they come quickly, else small pages (fault_in: huge pages the system must
// make anew cost 3-6x small ones; S = 4 states of W1 write 820 MB a call); threads fault huge
// pages in parallel as they write.
template <class T>
struct fresh {
    fresh(std::size_t len, int threads) : n(len), p(std::allocator<T>().allocate(len))
    {
        if (threads > 1)
            huge_pages(p, n * sizeof(T));
        else
            fault_in(p, n * sizeof(T), n * sizeof(T));
    }
    ~fresh()
    {
        if (p) std::allocator<T>().deallocate(p, n);
    }
    fresh(const fresh&) = delete;
    fresh& operator=(const fresh&) = delete;
    std::size_t n;
    T* p;
};

// Our own allocations: a failure (std::bad_alloc) is the plug-in's out-of-memory error, with
// every piece made before it freed.
spk::csc_out create_sparse(call& c, int k, std::int64_t rows, std::int64_t cols, std::int64_t nzmax, std::int64_t cell,
                          int threads)
{
    const std::size_t room = static_cast<std::size_t>(nzmax > 0 ? nzmax : 1);
    try {
        fresh<double> x(room, threads);
        fresh<octave_idx_type> rowidx(room, threads), colptr(static_cast<std::size_t>(cols) + 1, threads);
        const spk::csc_out m{colptr.p, rowidx.p, x.p, nzmax, 0};
        const Sparse<double> sp(dim_vector(rows, cols), static_cast<octave_idx_type>(room), x.p, rowidx.p, colptr.p);
        x.p = nullptr, rowidx.p = nullptr, colptr.p = nullptr;  // sp's now
        out_array& o = slot(c, k, cell);
        o.sp = SparseMatrix(sp);
        o.cls = array_class::dbl;
        o.sparse = true;
        return m;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Octave's own rule (Sparse::maybe_compress); a smaller copy that cannot be had keeps the room.
void fit_sparse(call& c, int k, std::int64_t cell, std::int64_t)
{
    out_array& o = cell >= 0 ? c.outs[k - 1].elements[static_cast<std::size_t>(cell)] : c.outs[k - 1];
    try {
        (void)o.sp.maybe_compress();
    } catch (const std::bad_alloc&) {
    }
}

void create_cell(call& c, int k, std::int64_t n)
{
    out_array& o = slot(c, k, -1);
    o.cls = array_class::cell;
    o.elements.resize(static_cast<std::size_t>(n));
}


// Octave's signal handler sets octave_signal_caught on Ctrl-C; octave_quit(), on the calling
// thread alone, turns it into Octave's interrupt. The poll only looks at it.
bool interrupt_pending() { return octave_signal_caught != 0; }

spk::stop_flag* stop(call& c)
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
    for (int k = 0; k < c.created && !id; k++) c.out(k) = c.outs[k].value();
    if (id) error_with_id(id, "%s: %s", c.name, text);
}

}  // namespace gw::host
