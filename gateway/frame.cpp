// frame.cpp: the gateway frame: counts, readers and their checks, outputs, the error raise.
#include "gateway/frame.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gw {
namespace {

static_assert(std::is_trivially_destructible_v<frame>,
              "the error raise may leave the frame without unwinding it");

// Largest size a scalar may give: its array of 8-byte elements must have a byte size that fits.
constexpr double size_limit = 1152921504606846976.0;  // 2^60

// "a double array", "a sparse double array", "a complex int64 array", "an int32 array", ...
void describe_array(const call& c, int k, char* buf, std::size_t len)
{
    const char* kind = host::is_sparse(c, k) ? "sparse " : host::is_complex(c, k) ? "complex " : "";
    const char* name = host::class_name(c, k);
    const bool vowel = *kind == '\0' && std::strchr("aeio", name[0]) != nullptr;
    std::snprintf(buf, len, "%s %s%s array", vowel ? "an" : "a", kind, name);
}

}  // namespace

frame::frame(plugin p, int nlhs, int nrhs, call& c) : row_(catalogue(p)), call_(c)
{
    if (nrhs != row_.inputs)
        fail(row_.input_count_id, "%s", row_.input_count_text);
    else if (nlhs > row_.outputs)
        fail(row_.output_count_id, "%s", row_.output_count_text);
}

const char* frame::input_name(int k) const
{
    const char* name = k >= 1 && k <= max_inputs ? row_.input_names[k - 1] : nullptr;
    return name ? name : "argument";
}

void frame::fail(const char* id, const char* fmt, ...)
{
    if (failed()) return;
    id_ = id;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text_, sizeof text_, fmt, ap);
    va_end(ap);
}

// An invalid argument: "<prefix>:<plug-in>:invalidInput", text "input k (name): ...".
void frame::fail_input(int k, const char* fmt, ...)
{
    if (failed()) return;
    std::snprintf(id_buf_, sizeof id_buf_, "%s:%s:invalidInput", row_.id_prefix, row_.name);
    id_ = id_buf_;
    const int head = std::snprintf(text_, sizeof text_, "input %d (%s): ", k, input_name(k));
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text_ + head, sizeof text_ - static_cast<std::size_t>(head), fmt, ap);
    va_end(ap);
}

bool frame::index_class(int k)
{
    if (failed()) return false;
    const array_class c = host::class_of(call_, k);
    if ((c == array_class::i64 || c == array_class::u64) && !host::is_complex(call_, k) &&
        !host::is_sparse(call_, k))
        return true;
    char what[80];
    describe_array(call_, k, what, sizeof what);
    fail_input(k, "must be an int64 or uint64 array, not %s.", what);
    return false;
}

core::index frame::raw_size(int k)
{
    if (!index_class(k)) return 0;
    if (numel(k) < 1) {
        fail_input(k, "must be an int64 or uint64 scalar, not an empty array.");
        return 0;
    }
    return *static_cast<const core::index*>(host::data(call_, k));
}

core::index frame::raw_count(int k)
{
    const core::index x = raw_size(k);
    if (!failed() && !(x >= 0 && static_cast<double>(x) < size_limit)) {
        fail_input(k, "%lld is not a size (a whole number from 0 to 2^60-1).", static_cast<long long>(x));
        return 0;
    }
    return x;
}

bool frame::numeric_scalar(int k)
{
    if (failed()) return false;
    if (!host::is_numeric(call_, k)) {
        char what[80];
        describe_array(call_, k, what, sizeof what);
        fail_input(k, "must be a numeric scalar, not %s.", what);
        return false;
    }
    if (numel(k) < 1) {
        fail_input(k, "must be a numeric scalar, not an empty array.");
        return false;
    }
    return true;
}

double frame::scalar(int k)
{
    // A flag may be logical as well: true and false read as 1 and 0.
    if (!failed() && host::class_of(call_, k) == array_class::logical && numel(k) >= 1) return host::scalar(call_, k);
    return numeric_scalar(k) ? host::scalar(call_, k) : 0;
}

core::index frame::size(int k)
{
    if (!numeric_scalar(k)) return 0;
    const double x = std::trunc(host::scalar(call_, k));
    if (!(x >= 0 && x < size_limit)) {
        fail_input(k, "%g is not a size (a whole number from 0 to 2^60-1).", x);
        return 0;
    }
    return static_cast<core::index>(x);
}

core::index_in frame::index_array(int k)
{
    if (!index_class(k)) return {};
    const core::index n = numel(k);
    return {n ? static_cast<const core::index*>(host::data(call_, k)) : nullptr, n, k};
}

core::value_in frame::double_array(int k)
{
    if (failed()) return {};
    if (host::class_of(call_, k) != array_class::dbl || host::is_complex(call_, k) || host::is_sparse(call_, k)) {
        char what[80];
        describe_array(call_, k, what, sizeof what);
        fail_input(k, "must be a real, full double array, not %s.", what);
        return {};
    }
    const core::index n = numel(k);
    return {n ? static_cast<const double*>(host::data(call_, k)) : nullptr, n, k};
}

core::tensor_in frame::tensor(int rowptr, int colidx, int vals)
{
    core::tensor_in t;
    t.rowptr = index_array(rowptr);
    t.colidx = index_array(colidx);
    if (vals > 0) t.vals = double_array(vals);
    if (failed()) return {};
    t.nnz = rows(colidx);
    t.states = vals > 0 ? rows(vals) : 0;
    return t;
}

core::grid_in frame::grid(int blkptr, int colidx, core::index nblk)
{
    core::grid_in b;
    b.blkptr = index_array(blkptr);
    b.colidx = index_array(colidx);
    if (failed()) return {};
    b.rows = rows(blkptr);
    b.nblk = nblk;
    return b;
}

core::dense_in frame::dense(int k)
{
    const core::value_in a = double_array(k);
    if (failed()) return {};
    return {a, rows(k), cols(k)};  // cols: every dimension after the first
}

core::index frame::rows(int k) const { return host::rows(call_, k); }
core::index frame::cols(int k) const { return host::cols(call_, k); }
core::index frame::numel(int k) const { return host::numel(call_, k); }

// An output of rows-by-cols 8-byte elements (negative extents count as 0) must have a byte size
// that fits; one that cannot exist is out of memory before the host is asked for it.
bool frame::creatable(core::index& rows, core::index& cols, core::index* count)
{
    if (failed()) return false;
    rows = rows < 0 ? 0 : rows;
    cols = cols < 0 ? 0 : cols;
    if (core::mul_overflow(rows, cols, count) || *count >= static_cast<core::index>(size_limit)) {
        fail(oom_id(), "%s", out_of_memory_text);
        return false;
    }
    return true;
}

void* frame::create(int k, array_class cls, core::index rows, core::index cols, bool whole, core::index* count)
{
    if (!creatable(rows, cols, count)) return nullptr;
    return host::create(call_, k, cls, rows, cols, whole);
}

core::index_out frame::index_output(const output& o)
{
    core::index n = 0;
    if (!index_class(o.class_of)) return {};
    void* p = create(o.k, host::class_of(call_, o.class_of), o.rows, o.cols, o.whole, &n);
    return {static_cast<core::index*>(p), failed() ? 0 : n, o.sized_by};
}

core::value_out frame::double_output(const output& o)
{
    core::index n = 0;
    void* p = create(o.k, array_class::dbl, o.rows, o.cols, o.whole, &n);
    return {static_cast<double*>(p), failed() ? 0 : n, o.sized_by};
}

core::tensor_out frame::tensor_like(const core::tensor_in& src, int rowptr, int colidx, int vals)
{
    core::tensor_out t;
    t.rowptr = index_output({.k = 1, .rows = rows(rowptr), .class_of = rowptr, .sized_by = rowptr});
    t.colidx = index_output({.k = 2, .rows = src.nnz, .cols = cols(colidx), .class_of = colidx, .sized_by = colidx});
    t.nnz = src.nnz;
    t.vals = double_output({.k = 3, .rows = src.states, .cols = cols(vals), .sized_by = vals});
    t.states = src.states;
    return t;
}

core::run_opts frame::opts() const
{
    core::run_opts o;
    const char* v = std::getenv("SPK_THREADS");
    char* end = nullptr;
    const long t = v ? std::strtol(v, &end, 10) : 1;
    if (v && *v && *end == '\0' && t >= 1 && t <= 256) o.threads = static_cast<int>(t);
    o.stop = host::stop(call_);
    return o;
}

void frame::raise(const message& m) { fail(m.id, "%s", m.text); }

void frame::describe(const core::fault& f)
{
    using core::fault;
    switch (f.kind) {
    case fault::short_array:
        fail_input(f.input, "has %lld %s, needs at least %llu (%s).", static_cast<long long>(f.value),
                   f.unit, static_cast<unsigned long long>(f.need), f.what);
        break;
    case fault::bad_value:
        fail_input(f.input, "entry %lld holds %lld, which is not %s (%lld..%lld).",
                   static_cast<long long>(f.at), static_cast<long long>(f.value), f.what,
                   static_cast<long long>(f.lo), static_cast<long long>(f.hi));
        break;
    case fault::bad_range:
        fail_input(f.input, "row %lld spans entries %lld..%lld, outside input %d (%s) of %lld entries.",
                   static_cast<long long>(f.at), static_cast<long long>(f.lo),
                   static_cast<long long>(f.hi), f.other, input_name(f.other),
                   static_cast<long long>(f.value));
        break;
    case fault::bad_number:
        fail_input(f.input, "entry %lld holds %g, which is not %s.", static_cast<long long>(f.at), f.number, f.what);
        break;
    case fault::too_many:
        fail_input(f.input, "%s has more than %lld entries.", f.what, static_cast<long long>(f.value));
        break;
    case fault::none:
        fail_input(f.input, "is not valid.");
        break;
    }
}

void frame::run(const core::status& s)
{
    switch (s.code) {
    case core::status::ok: break;
    case core::status::out_of_memory: fail(oom_id(), "%s", out_of_memory_text); break;
    case core::status::bad_input: describe(s.why); break;
    case core::status::states_differ: raise(*row_.states); break;
    case core::status::interrupted: interrupted_ = true; break;
    }
}

void frame::finish() { host::finish(call_, id_, id_ ? text_ : nullptr, interrupted_); }

}  // namespace gw
