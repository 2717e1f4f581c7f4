// frame.cpp: the gateway frame: counts, readers and their checks, outputs, the error raise.
#include "gateway/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gw {
namespace {

// Carries one plug-in call from its raw arguments to its outputs or to a single recorded error.
// The constructor checks the argument counts against the catalogue row, the readers check inputs
// and return views tagged with their input number, the output makers check sizes before asking the
// host, run turns a kernel's status into a message, and finish hands the outcome to the host.
// Errors are recorded, not thrown: the first one stays and later steps return empty views or
// zeros. A caller can thus chain several reads and test failed() once before it starts a kernel.
static_assert(std::is_trivially_destructible_v<frame>,
              "the error raise may leave the frame without unwinding it");

// "a double array", "a sparse double array", "a complex int64 array", "an int32 array", ...
void describe_array(host::array a, char* buf, std::size_t len)
{
    // Sparse is tested before complex, so an array that is both is described as sparse.
    const char* kind = host::is_sparse(a) ? "sparse " : host::is_complex(a) ? "complex " : "";
    const char* name = host::class_name(a);
    // The letter u is left out of the vowels because of the unsigned classes: "an int32 array" but
    // "a uint32 array". With "sparse" or "complex" in front the article is "a" whatever the class.
    const bool vowel = *kind == '\0' && std::strchr("aeio", name[0]) != nullptr;
    std::snprintf(buf, len, "%s %s%s array", vowel ? "an" : "a", kind, name);
}

// Smaller arrays are not asked of the system first: they fail only when it is out of memory.
constexpr std::size_t probe_from = std::size_t{1} << 26;  // 64 MiB

// Whether the system's allocator gives `bytes` at all: asked, untouched, and given back, so that
// an output past memory raises the plug-in's out-of-memory error, not the host's.
bool gives(std::size_t bytes) { return bytes < probe_from || spk::can_allocate(bytes); }

}  // namespace

// A wrong count is recorded like any other error and the object is still built, so the caller has
// to test failed() or go through the readers, which do.
frame::frame(plugin p, int nlhs, int nrhs, call& c) : row_(catalogue(p)), call_(c), nrhs_(nrhs), nlhs_(nlhs)
{
    verbose_ = verbose_from(std::getenv("SPK_VERBOSE"));
    // All three times start equal. verbose_line later tells from t_run_ > t0_ whether a kernel has
    // run at all.
    if (verbose_) t0_ = t_out_ = t_run_ = clock::now();
    // With fewest_inputs at -1 the count must match exactly: bond1_rowptr takes 6 and nothing
    // else. spk_to_sparse has 2 and 4, so 2, 3 and 4 pass. Inputs are checked first, so a call
    // wrong in both counts reports its inputs.
    if (nrhs > row_.inputs || nrhs < (row_.fewest_inputs < 0 ? row_.inputs : row_.fewest_inputs))
        raise(row_.input_count_id, "%s", row_.input_count_text);
    else if (nlhs > row_.outputs)
        raise(row_.output_count_id, "%s", row_.output_count_text);
}

const char* frame::input_name(int k) const
{
    // Inputs count from 1, the array from 0. Slots a row does not fill are null, so input 3 of
    // spk_mtimes reads as "argument" and the result is never null.
    const char* name = k >= 1 && k <= max_inputs ? row_.input_names[k - 1] : nullptr;
    return name ? name : "argument";
}

void frame::raise(const char* id, const char* fmt, ...)
{
    // Keeps the first error. Later steps may fail merely because an earlier one did, and their
    // messages would hide the cause.
    if (failed()) return;
    // The pointer is kept, not the characters, so id must live until finish: a literal, a
    // catalogue string or id_buf_. The text, by contrast, is formatted into text_ and cut off at
    // its size.
    id_ = id;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text_, sizeof text_, fmt, ap);
    va_end(ap);
}

// An invalid argument: "<prefix>:<plug-in>:invalidInput", text "input k (name): ...".
void frame::refuse(int k, const char* fmt, ...)
{
    if (failed()) return;
    // bond1_vals has no invalid_id and gives "MATLAB:bond1_vals:invalidInput"; spk_mtimes has one
    // and gives "spk:from_sparse:invalidInput".
    if (row_.invalid_id)
        std::snprintf(id_buf_, sizeof id_buf_, "%s", row_.invalid_id);
    else
        std::snprintf(id_buf_, sizeof id_buf_, "%s:%s:invalidInput", row_.id_prefix, row_.name);
    // Pointing id_ at the buffer also marks the error as an invalid argument, which
    // as_layout_fault tests for.
    id_ = id_buf_;
    // head is the length of "input 3 (colidx): " and the reason is written right behind it. The
    // prefix has to be shorter than text_, since the room left is the difference of the two; keep
    // this in mind when giving inputs longer names.
    const int head = std::snprintf(text_, sizeof text_, "input %d (%s): ", k, input_name(k));
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text_ + head, sizeof text_ - static_cast<std::size_t>(head), fmt, ap);
    va_end(ap);
}

// Checks the class only, not the size: an empty int64 array passes. It also returns false when an
// error is already recorded, so callers need no test of their own.
bool frame::index_class(int k)
{
    if (failed()) return false;
    const array_class c = host::class_of(in(k));
    if ((c == array_class::i64 || c == array_class::u64) && !host::is_complex(in(k)) &&
        !host::is_sparse(in(k)))
        return true;
    char what[80];
    describe_array(in(k), what, sizeof what);
    refuse(k, "must be an int64 or uint64 array, not %s.", what);
    return false;
}

// Takes the first element as it is, with no range check, and ignores any further ones. uint64 data
// is read through an int64 pointer, so 2^63 and above arrive here as negative numbers.
spk::index frame::raw_size(int k)
{
    if (!index_class(k)) return 0;
    if (numel(k) < 1) {
        refuse(k, "must be an int64 or uint64 scalar, not an empty array.");
        return 0;
    }
    const void* p = data(k, in(k));
    // A null pointer means that data has already recorded the error, so the 0 returned is not a
    // value to go on with.
    return p ? *static_cast<const spk::index*>(p) : 0;
}

// raw_size with a range check. The negative numbers that large uint64 values turn into are refused
// here as well.
spk::index frame::raw_count(int k)
{
    const spk::index x = raw_size(k);
    if (!failed() && !(x >= 0 && static_cast<double>(x) < static_cast<double>(spk::size_limit))) {
        refuse(k, "%lld is not a size (a whole number from 0 to 2^60-1).", static_cast<long long>(x));
        return 0;
    }
    return x;
}

// Despite the name, an array with several elements passes; it is the empty one that is refused.
// whole_size adds the test for exactly one element.
bool frame::numeric_scalar(int k)
{
    if (failed()) return false;
    if (!host::is_numeric(in(k))) {
        char what[80];
        describe_array(in(k), what, sizeof what);
        refuse(k, "must be a numeric scalar, not %s.", what);
        return false;
    }
    if (numel(k) < 1) {
        refuse(k, "must be a numeric scalar, not an empty array.");
        return false;
    }
    return true;
}

double frame::scalar(int k)
{
    // A flag may be logical as well: true and false read as 1 and 0.
    if (!failed() && host::class_of(in(k)) == array_class::logical && numel(k) >= 1) return read_scalar(k);
    // Anything else goes through the numeric check, which also refuses an empty logical, since
    // that one fell through the line above.
    return numeric_scalar(k) ? read_scalar(k) : 0;
}

spk::index frame::size(int k)
{
    if (!numeric_scalar(k)) return 0;
    // The fraction is dropped, not refused: 3.7 becomes 3, and -0.5 becomes -0, which passes the
    // test below as 0.
    const double x = std::trunc(read_scalar(k));
    // read_scalar returns 0 when it fails, and 0 is a valid size, so the error has to be tested
    // before the value.
    if (failed()) return 0;
    // Written as the negation of the accepted range so that NaN, for which both comparisons are
    // false, is refused. The test must also precede the cast, which is undefined for a double
    // outside the range of the integer.
    if (!(x >= 0 && x < static_cast<double>(spk::size_limit))) {
        refuse(k, "%g is not a size (a whole number from 0 to 2^60-1).", x);
        return 0;
    }
    return static_cast<spk::index>(x);
}

// The strict form of size: one element exactly and no truncation, so 3.7 is refused here where
// size gives 3.
spk::index frame::whole_size(int k)
{
    if (!numeric_scalar(k)) return 0;
    if (numel(k) != 1) {
        refuse(k, "must be a numeric scalar, not a %lld-by-%lld array.", static_cast<long long>(rows(k)),
               static_cast<long long>(cols(k)));
        return 0;
    }
    const double x = host::scalar(in(k));
    // NaN fails the first comparison. Infinity equals its own truncation and is caught by the
    // upper limit.
    if (!(x == std::trunc(x) && x >= 0 && x < static_cast<double>(spk::size_limit))) {
        refuse(k, "%.15g is not a size (a whole number from 0 to 2^60-1).", x);
        return 0;
    }
    return static_cast<spk::index>(x);
}

spk::index_in frame::index_array(int k)
{
    if (!index_class(k)) return {};
    const spk::index n = numel(k);
    // An empty array is not asked for its data, because data treats a null pointer as an error and
    // an empty input is allowed here.
    const void* p = n ? data(k, in(k)) : nullptr;
    // When the data could not be had the count is 0 too, so no view pairs a null pointer with a
    // positive count. The input number k travels along so that a kernel's fault can name the
    // argument.
    return {static_cast<const spk::index*>(p), failed() ? 0 : n, k};
}

spk::value_in frame::double_array(int k)
{
    if (failed()) return {};
    if (host::class_of(in(k)) != array_class::dbl || host::is_complex(in(k)) || host::is_sparse(in(k))) {
        char what[80];
        describe_array(in(k), what, sizeof what);
        refuse(k, "must be a real, full double array, not %s.", what);
        return {};
    }
    const spk::index n = numel(k);
    const void* p = n ? data(k, in(k)) : nullptr;
    return {static_cast<const double*>(p), failed() ? 0 : n, k};
}

// Reads in the order rowptr, colidx, vals, so the first bad one is reported. A vals of 0 means the
// plug-in takes no values, which leaves that view empty and states at 0.
spk::tensor_in frame::tensor(int rowptr, int colidx, int vals)
{
    spk::tensor_in t;
    t.rowptr = index_array(rowptr);
    t.colidx = index_array(colidx);
    if (vals > 0) t.vals = double_array(vals);
    if (failed()) return {};
    // The entry count is the number of rows of colidx, not of its elements, since colidx may have
    // several index columns: 5-by-2 is 5 entries and 10 elements. With vals of 3-by-5, states is
    // 3.
    t.nnz = rows(colidx);
    t.states = vals > 0 ? rows(vals) : 0;
    return t;
}

void frame::one_column(int k)
{
    // A row vector passes as well as a column: 1-by-7 and 7-by-1 are both one index an entry, and
    // only an array with more than one row and more than one column is refused.
    if (!failed() && rows(k) > 1 && cols(k) > 1)
        refuse(k, "has %lld columns, needs 1 (one index an entry).", static_cast<long long>(cols(k)));
}

spk::grid_in frame::grid(int blkptr, int colidx, spk::index nblk)
{
    spk::grid_in b;
    b.blkptr = index_array(blkptr);
    b.colidx = index_array(colidx);
    if (failed()) return {};
    // Rows of the blkptr array itself, one of its two extents; nblk comes from the caller and is
    // not checked against it here.
    b.rows = rows(blkptr);
    b.nblk = nblk;
    return b;
}

spk::dense_in frame::dense(int k)
{
    const spk::value_in a = double_array(k);
    if (failed()) return {};
    return {a, rows(k), cols(k)};  // cols: every dimension after the first
}

host::array frame::readable(host::array a, bool sparse)
{
    // The host may answer with another array than a, so callers go on with the result and not with
    // their argument. A null answer is recorded as out of memory.
    const host::array r = host::readable(call_, a, sparse);
    if (!r) out_of_memory();
    return r;
}

// The data of a non-empty array a of input k, read in place; null, with the error recorded, when
// it cannot be had.
const void* frame::data(int k, host::array a)
{
    const host::array r = readable(a, false);
    const void* p = r ? host::data(r) : nullptr;
    // Two failures are kept apart: without r the out-of-memory error is already recorded, while an
    // r without data is refused as an argument. Callers must rule out empty arrays first, or a
    // null pointer for zero elements would be refused too.
    if (r && !p) refuse(k, "cannot be read as an array.");
    return p;
}

// The host's scalar read of input k; a sparse one read here, as the first stored value (0 when
// none), where Octave's MEX layer refuses a complex one with an error of its own.
double frame::read_scalar(int k)
{
    const host::array r = readable(in(k), false);
    if (!r) return 0;
    if (host::is_sparse(r)) {
        const spk::csc_in m = host::matrix(r);
        // The last column pointer is the number of stored entries, so below 1 there is no value to
        // read and the scalar is 0.
        if (!m.colptr || m.cols < 1 || m.colptr[m.cols] < 1) return 0;
        // x holds double values and l logical ones; the one that is set is used.
        return m.x ? m.x[0] : m.l ? m.l[0] : 0;
    }
    // The pointer itself is not used. The call makes sure the data can be read, and records the
    // error if not, before the host converts the first element to a double.
    return data(k, r) ? host::scalar(r) : 0;
}

spk::index frame::rows(int k) const { return host::rows(in(k)); }
spk::index frame::cols(int k) const { return host::cols(in(k)); }
spk::index frame::numel(int k) const { return host::numel(in(k)); }

// An output of rows-by-cols 8-byte elements (negative extents count as 0) must have a byte size
// that fits, and with `probe` one the system can give (gives): one that cannot exist or be had is
// out of memory before the host is asked for it.
bool frame::creatable(spk::index& rows, spk::index& cols, spk::index* count, bool probe)
{
    if (failed()) return false;
    // rows and cols are references: the caller goes on with the clamped extents, not with those it
    // passed.
    rows = rows < 0 ? 0 : rows;
    cols = cols < 0 ? 0 : cols;
    // The order matters: count is usable only once the product has not overflowed, and a count
    // below 2^60 keeps the byte size, 8 times that, below 2^63. From 8388608 elements on, which is
    // 64 MiB, the allocator is asked as well.
    if (spk::mul_overflow(rows, cols, count) || *count >= spk::size_limit ||
        (probe && !gives(static_cast<std::size_t>(*count) * 8))) {
        raise(oom_id(), "%s", out_of_memory_text);
        return false;
    }
    return true;
}

void* frame::create(const output& o, array_class cls, spk::index* count)
{
    // Copies, because creatable writes to its arguments and o is const.
    spk::index rows = o.rows, cols = o.cols;
    if (!creatable(rows, cols, count)) return nullptr;
    if (verbose_) {
        // made_ is still 0 until an output with at least one element is made, so this keeps the
        // time of the first such output and ends the checks phase.
        if (made_ == 0) t_out_ = clock::now();
        made_ += 8.0 * static_cast<double>(rows) * static_cast<double>(cols);
    }
    return host::create(call_, o.k, cls, rows, cols, o.whole, o.cell);
}

// A room the host cannot give is no error (the caller takes another way), so it is not probed here.
void* frame::create_room(const output& o, array_class cls, spk::index* count, bool* had)
{
    spk::index rows = o.rows, cols = o.cols;
    *had = false;
    // Extents whose byte size does not fit are still an error. Only the probe of the allocator is
    // left out, so that a mere lack of memory comes back through had.
    if (!creatable(rows, cols, count, false)) return nullptr;
    void* p = host::create_room(call_, o.k, cls, rows, cols, opts().threads);
    *had = p || *count == 0;
    // had is true for a room of zero elements even if the host returns null, so callers must judge
    // by had and not by the pointer. Only a real room counts towards the bytes made.
    if (verbose_ && p) {
        if (made_ == 0) t_out_ = clock::now();
        made_ += 8.0 * static_cast<double>(rows) * static_cast<double>(cols);
    }
    return p;
}

spk::index_out frame::index_room(const output& o, bool* had)
{
    spk::index n = 0;
    *had = false;
    // The output takes the class of the input named by class_of, so uint64 pointers in give uint64
    // pointers out; without one it is int64.
    if (o.class_of > 0 && !index_class(o.class_of)) return {};
    void* p = create_room(o, o.class_of > 0 ? host::class_of(in(o.class_of)) : array_class::i64, &n, had);
    // A room that was not had is returned with length 0, so a kernel that checks lengths finds
    // nothing to write to.
    return {static_cast<spk::index*>(p), *had ? n : 0, o.sized_by};
}

spk::value_out frame::double_room(const output& o, bool* had)
{
    spk::index n = 0;
    void* p = create_room(o, array_class::dbl, &n, had);
    return {static_cast<double*>(p), *had ? n : 0, o.sized_by};
}

// Remakes output k at the given extents. No class is handed to the host, so o.class_of has no
// effect here, and the bytes are not added to the verbose total.
spk::index_out frame::index_exact(const output& o)
{
    spk::index rows = o.rows, cols = o.cols, n = 0;
    if (!creatable(rows, cols, &n)) return {};
    return {static_cast<spk::index*>(host::remake(call_, o.k, rows, cols)), n, o.sized_by};
}

spk::value_out frame::double_exact(const output& o)
{
    spk::index rows = o.rows, cols = o.cols, n = 0;
    if (!creatable(rows, cols, &n)) return {};
    return {static_cast<double*>(host::remake(call_, o.k, rows, cols)), n, o.sized_by};
}

void* frame::cut(int k, spk::index rows, spk::index cols)
{
    // Once an error is recorded nothing is cut and the result is null, so the caller must not take
    // the pointer for the old data.
    return failed() ? nullptr : host::cut(call_, k, rows, cols, opts().threads);
}

// The outputs are tagged with A's row pointer input as sized_by, because the lengths follow from
// it: a kernel that finds one too short then names an argument the user passed.
spk::index_out product_outputs::rowptr(spk::index rows)
{
    return g_.index_output({.k = at.rowptr, .rows = rows, .class_of = rowptr_, .sized_by = rowptr_, .whole = true});
}

// Takes exactly len rows and the class of A's colidx. A failure here is recorded as an error,
// unlike in columns_at_bound.
spk::index_out product_outputs::columns(spk::index len)
{
    return g_.index_output({.k = at.colidx, .rows = len, .cols = at.cols, .class_of = colidx_, .sized_by = rowptr_, .whole = true});
}

spk::value_out product_outputs::values(spk::index states, spk::index len)
{
    return g_.double_output({.k = at.vals, .rows = states, .cols = len, .sized_by = rowptr_, .whole = true});
}

// Asks for a room that may be larger than the result. If the host cannot give it, had is false, no
// error is recorded for that, and the driver can choose another way.
spk::index_out product_outputs::columns_at_bound(spk::index len, bool* had)
{
    return g_.index_room({.k = at.colidx, .rows = len, .cols = at.cols, .class_of = colidx_, .sized_by = rowptr_}, had);
}

spk::value_out product_outputs::values_at_bound(spk::index states, spk::index len, bool* had)
{
    return g_.double_room({.k = at.vals, .rows = states, .cols = len, .sized_by = rowptr_}, had);
}

// The other way to get the same output: remade at its exact length, with failure of the size check
// recorded as an error.
spk::index_out product_outputs::columns_anew(spk::index len)
{
    return g_.index_exact({.k = at.colidx, .rows = len, .cols = at.cols, .sized_by = rowptr_});
}

spk::value_out product_outputs::values_anew(spk::index states, spk::index len)
{
    return g_.double_exact({.k = at.vals, .rows = states, .cols = len, .sized_by = rowptr_});
}

void run_outer(frame& g, outer_kernel kernel)
{
    // The order is that of the inputs in the catalogue rows of outer2_pairs and outer3_triples,
    // counted from 1. Changing a row's order means changing this one.
    enum : int { in_nrows = 1, in_nj, in_nk, in_a_rowptr, in_a_colidx, in_b_rowptr, in_b_colidx };
    // Values in braces are evaluated from left to right, so with several bad sizes the first input
    // is the one reported.
    const spk::sorted_sizes n{g.raw_size(in_nrows), g.raw_size(in_nj), g.raw_size(in_nk)};
    const spk::tensor_in a = g.tensor(in_a_rowptr, in_a_colidx), b = g.tensor(in_b_rowptr, in_b_colidx);
    // One test covers all seven inputs, since the readers after a failure return empty values. It
    // has to come before the kernel, which would otherwise take those as real, empty tensors.
    if (g.failed()) return;
    tuples_outputs out(g, in_a_rowptr, in_a_colidx);
    g.run(kernel(n, a, b, g.rows(in_a_rowptr), out, g.opts()));
}

spk::csc_out frame::sparse_output(const output& o, spk::index nzmax)
{
    // the entries and the column pointers, 8 bytes each, must have byte sizes that fit
    spk::index one = 1, entries = std::max<spk::index>(nzmax, 1), count = 0;
    // A matrix of c columns has c + 1 pointers. Clamping first keeps the + 1 from overflowing, and
    // a clamped value is still past the limit, so creatable refuses it.
    spk::index ptrs = std::clamp<spk::index>(o.cols, 0, spk::index{1} << 61) + 1;  // past 2^60: refused
    if (!creatable(entries, one, &count, false) || !creatable(ptrs, one, &count, false)) return {};
    // An entry takes a row index and a value, a column one pointer, 8 bytes each. For nzmax 10 and
    // 4 columns that is 20 + 5 = 25 words, or 200 bytes; nzmax 0 is counted as one entry.
    const std::uint64_t words = 2 * static_cast<std::uint64_t>(entries) + static_cast<std::uint64_t>(ptrs);
    // The parts were checked one by one without a probe; here their sum is checked and the
    // allocator is asked for it in one go, also when it is small.
    if (words >= static_cast<std::uint64_t>(spk::size_limit) || !spk::can_allocate(static_cast<std::size_t>(words) * 8)) {
        out_of_memory();
        return {};
    }
    if (verbose_) {
        if (made_ == 0) t_out_ = clock::now();
        made_ += 8.0 * static_cast<double>(words);
    }
    spk::csc_out m = host::create_sparse(call_, o.k, std::max<spk::index>(o.rows, 0), std::max<spk::index>(o.cols, 0),
                                          std::max<spk::index>(nzmax, 0), o.cell, opts().threads);
    // The column pointers exist even for a matrix without entries, so their absence is the sign
    // that the host could not make it.
    if (!m.colptr) {
        out_of_memory();
        return {};
    }
    m.arg = o.sized_by;
    return m;
}

void frame::fit_sparse(const output& o, spk::index nnz)
{
    if (!failed()) host::fit_sparse(call_, o.k, o.cell, nnz);
}

spk::value_out frame::double_output_checked(const output& o)
{
    spk::index rows = o.rows, cols = o.cols, n = 0;
    if (!creatable(rows, cols, &n)) return {};
    // creatable leaves sizes under 64 MiB unprobed. This asks for them too, so a small output that
    // cannot be had also ends in the plug-in's own error.
    if (!spk::can_allocate(static_cast<std::size_t>(n) * 8)) {
        out_of_memory();
        return {};
    }
    return double_output(o);
}

void frame::cell_output(int k, spk::index n)
{
    spk::index rows = 1, count = 0;
    // Checked as n elements of 8 bytes. creatable also turns a negative n into 0 before the host
    // sees it.
    if (creatable(rows, n, &count)) host::create_cell(call_, k, n);
}

// Tests in advance whether `arrays` outputs of `words` 8-byte words each can be had together.
// Three arrays of 100 words count as 3 * (800 + 256) = 3168 bytes.
bool frame::outputs_fit(spk::index arrays, spk::index words)
{
    constexpr std::uint64_t header = 256;  // an array's header and bookkeeping on the host
    if (failed()) return false;
    const std::uint64_t n = static_cast<std::uint64_t>(std::max<spk::index>(arrays, 0));
    const std::uint64_t w = static_cast<std::uint64_t>(std::max<spk::index>(words, 0));
    std::uint64_t total = 0;
    // w is limited first so that 8 * w + header cannot wrap; the product with n is then checked
    // for overflow, and the total must fit a signed size before it is probed.
    if (w >= static_cast<std::uint64_t>(spk::size_limit) || __builtin_mul_overflow(n, 8 * w + header, &total) ||
        total > PTRDIFF_MAX || !gives(static_cast<std::size_t>(total))) {
        out_of_memory();
        return false;
    }
    return true;
}

bool frame::is_cell(int k) const { return host::class_of(in(k)) == array_class::cell; }

matrix_form frame::form(int k, spk::index cell) const
{
    const host::array a = cell >= 0 ? host::cell_element(in(k), cell) : in(k);
    // A negative cell means the input itself. An element that was never set counts as plain here
    // and raises nothing; matrix refuses it with a message.
    return a ? host::form_of(a) : matrix_form::plain;
}

spk::csc_in frame::matrix(int k, spk::index cell, const char* what, bool numeric)
{
    if (failed()) return {};
    const host::array a = cell >= 0 ? host::cell_element(in(k), cell) : in(k);
    if (!a) {  // a cell element never set (MATLAB)
        refuse(k, "%s holds no array", what);
        return {};
    }
    // A negative extent is how the host layer reports one that does not fit the index type.
    if (host::rows(a) < 0 || host::cols(a) < 0) {
        refuse(k, "%s has more rows or columns than an index can count", what);
        return {};
    }
    const array_class c = host::class_of(a);
    if (host::is_complex(a)) {
        refuse(k, "%s is complex", what);
        return {};
    }
    // With numeric set, full arrays of the other numeric classes, such as single or int32, are let
    // through. Sparse ones of another class are not.
    const bool other = numeric && host::is_numeric(a) && !host::is_sparse(a) && c != array_class::dbl;
    if (c != array_class::dbl && c != array_class::logical && !other) {
        const char* name = host::class_name(a);
        refuse(k, "%s is %s %s, not a %s matrix", what, std::strchr("aeiou", name[0]) ? "an" : "a", name,
               numeric ? "numeric or logical" : "real double or logical");
        return {};
    }
    if (host::ndims(a) > 2) {
        refuse(k, "%s has %lld dimensions, not 2", what, static_cast<long long>(host::ndims(a)));
        return {};
    }
    spk::csc_in m;
    if (other) {  // converted by the caller
        // For these only the extents and the element count are filled in; there is no pointer to
        // values, so the caller must tell them apart before it reads any.
        m.rows = host::rows(a);
        m.cols = host::cols(a);
        m.room = host::numel(a);
    } else {
        // a diagonal or permutation matrix is read as the sparse matrix it stands for
        const host::array r = readable(a, true);
        if (!r) return {};
        m = host::matrix(r);
        if (host::is_sparse(r) && !m.colptr) {  // a host that could not make them
            refuse(k, "%s is a sparse matrix without column pointers", what);
            return {};
        }
        // A full matrix with elements must have doubles in x or logicals in l. An empty one may
        // lack both.
        if (m.full() && m.room > 0 && !m.x && !m.l) {
            refuse(k, "%s cannot be read as an array", what);
            return {};
        }
    }
    m.arg = k;
    return m;
}

spk::index frame::state_count(int k)
{
    if (failed()) return 0;
    // An input that is not a cell array is a single state.
    if (!is_cell(k)) return 1;
    const spk::index n = numel(k);
    // The 0 is still returned, with the error recorded, so test failed() before sizing anything by
    // it.
    if (n < 1) refuse(k, "the cell array holds no states");
    return n;
}

void frame::states(int k, spk::csc_in* m, spk::index S, bool numeric)
{
    const bool cell = is_cell(k);
    // m needs room for S matrices, S being what state_count gave. The loop ends at the first error
    // and leaves the rest of m as it was.
    for (spk::index s = 0; s < S && !failed(); s++) {
        char what[32];
        std::snprintf(what, sizeof what, "state %lld", static_cast<long long>(s + 1));
        m[s] = matrix(k, cell ? s : -1, what, numeric);
        // Each state is compared with the first, which is enough to make all of them equal in
        // shape.
        if (!failed() && s > 0 && (m[s].rows != m[0].rows || m[s].cols != m[0].cols))
            refuse(k, "state %lld is [%lld %lld], state 1 is [%lld %lld]", static_cast<long long>(s + 1),
                   static_cast<long long>(m[s].rows), static_cast<long long>(m[s].cols),
                   static_cast<long long>(m[0].rows), static_cast<long long>(m[0].cols));
    }
}

spk::numbers_in frame::numbers(int k, spk::index cell)
{
    if (failed()) return {};
    const host::array a = cell >= 0 ? host::cell_element(in(k), cell) : in(k);
    if (!a) {
        refuse(k, "element %lld holds no array", static_cast<long long>(cell + 1));
        return {};
    }
    const array_class c = host::class_of(a);
    if (!(host::is_numeric(a) || c == array_class::logical) || host::is_complex(a) || host::is_sparse(a)) {
        char desc[80];
        describe_array(a, desc, sizeof desc);
        refuse(k, "must be a real, full numeric array, not %s.", desc);
        return {};
    }
    using spk::number_kind;
    // Stands for double, which has no case of its own and falls to the default.
    number_kind kind = number_kind::f64;
    switch (c) {
    case array_class::single: kind = number_kind::f32; break;
    case array_class::i8: kind = number_kind::i8; break;
    case array_class::u8: kind = number_kind::u8; break;
    case array_class::i16: kind = number_kind::i16; break;
    case array_class::u16: kind = number_kind::u16; break;
    case array_class::i32: kind = number_kind::i32; break;
    case array_class::u32: kind = number_kind::u32; break;
    case array_class::i64: kind = number_kind::i64; break;
    case array_class::u64: kind = number_kind::u64; break;
    case array_class::logical: kind = number_kind::logical; break;
    default: break;
    }
    const spk::index n = host::numel(a);
    if (n < 0) {
        refuse(k, "has more elements than an index can count.");
        return {};
    }
    // The data stays in its own class; kind tells the reader how to interpret p, so the two must
    // be passed on together.
    const void* p = n ? data(k, a) : nullptr;
    return {p, failed() ? 0 : n, kind, k};
}

spk::index_in frame::whole_indices(int k, spk::scratch& s)
{
    const spk::numbers_in v = numbers(k);
    if (failed()) return {};
    // int64 data is used in place and s stays untouched. uint64 is not, though it has the same
    // width: it goes through the conversion below, which can refuse what an int64 cannot hold.
    if (v.kind == spk::number_kind::i64) return {static_cast<const spk::index*>(v.p), v.n, k};
    if (!s.alloc({v.n})) {
        out_of_memory();
        return {};
    }
    // A value that is no whole number comes back as a status, and run turns it into the refusal of
    // input k.
    run(spk::whole_numbers(v, s.data()));
    // The view points into s, so s has to outlive it.
    return {s.data(), failed() ? 0 : v.n, k};
}

void frame::out_of_memory() { raise(oom_id(), "%s", out_of_memory_text); }

spk::index_out frame::index_output(const output& o)
{
    spk::index n = 0;
    if (o.class_of > 0 && !index_class(o.class_of)) return {};
    // A class_of of 0 means int64. Otherwise the named input has been checked just above to be
    // int64 or uint64, both 8 bytes wide as creatable assumes.
    void* p = create(o, o.class_of > 0 ? host::class_of(in(o.class_of)) : array_class::i64, &n);
    return {static_cast<spk::index*>(p), failed() ? 0 : n, o.sized_by};
}

spk::value_out frame::double_output(const output& o)
{
    spk::index n = 0;
    void* p = create(o, array_class::dbl, &n);
    return {static_cast<double*>(p), failed() ? 0 : n, o.sized_by};
}

// Makes outputs 1 to 3 in the shapes of the three inputs, so a plug-in that only rearranges or
// rescales entries can fill them. If one cannot be made, the ones after it are not asked for.
spk::tensor_out frame::tensor_like(const spk::tensor_in& src, int rowptr, int colidx, int vals)
{
    spk::tensor_out t;
    t.rowptr = index_output({.k = 1, .rows = rows(rowptr), .class_of = rowptr, .sized_by = rowptr});
    t.colidx = index_output({.k = 2, .rows = src.nnz, .cols = cols(colidx), .class_of = colidx, .sized_by = colidx});
    t.nnz = src.nnz;
    t.vals = double_output({.k = 3, .rows = src.states, .cols = cols(vals), .sized_by = vals});
    t.states = src.states;
    return t;
}

spk::run_opts frame::opts() const
{
    spk::run_opts o;
    o.threads = threads_from(std::getenv("SPK_THREADS"));
    // Kept for verbose_line; a call that never asks for options reports that no threads were
    // asked.
    threads_asked_ = o.threads;
    o.stop = host::stop(call_);
    // The options point into this frame, so they must not be used after it is gone.
    if (verbose_) o.report = &report_;
    return o;
}

void frame::raise(const message& m) { raise(m.id, "%s", m.text); }

// The number is tested before the input is touched, because a fault may carry one that is no
// argument of this call.
bool frame::unsigned_input(int k) const { return k >= 1 && k <= nrhs_ && host::class_of(in(k)) == array_class::u64; }

// v, read from input k, as the caller's class holds it: uint64 data the kernels read as int64
// printed unsigned (2^63 and above would show negative).
frame::held_text frame::held(int k, spk::index v) const
{
    // The bits of 2^63 read as int64 are -9223372036854775808; for a uint64 input they are printed
    // as 9223372036854775808. The text is returned by value, and as a temporary it lasts until the
    // refuse call it is passed to has formatted it.
    held_text t;
    if (unsigned_input(k))
        std::snprintf(t.s, sizeof t.s, "%llu", static_cast<unsigned long long>(static_cast<std::uint64_t>(v)));
    else
        std::snprintf(t.s, sizeof t.s, "%lld", static_cast<long long>(v));
    return t;
}

void frame::describe(const spk::fault& f)
{
    using spk::fault;
    // The fields of a fault mean different things from kind to kind: lo and hi are limits for
    // bad_value, but the ends of a span for bad_range. Check the kernel that fills a kind before
    // changing its message.
    switch (f.kind) {
    case fault::short_array:
        refuse(f.input, "has %lld %s, needs at least %llu (%s).", static_cast<long long>(f.value),
                   f.unit, static_cast<unsigned long long>(f.need), f.what);
        break;
    case fault::bad_value:
        refuse(f.input, "entry %lld holds %s, which is not %s (%lld..%lld).",
                   static_cast<long long>(f.at), held(f.input, f.value).s, f.what,
                   static_cast<long long>(f.lo), static_cast<long long>(f.hi));
        break;
    // input is the pointer array at fault, other the array its row points into, and value the
    // number of entries there.
    case fault::bad_range:
        refuse(f.input, "row %lld spans entries %s..%s, outside input %d (%s) of %lld entries.",
                   static_cast<long long>(f.at), held(f.input, f.lo).s, held(f.input, f.hi).s, f.other,
                   input_name(f.other), static_cast<long long>(f.value));
        break;
    case fault::bad_number:
        if (unsigned_input(f.input))  // past a double's digits: the value's bits
            refuse(f.input, "entry %lld holds %s, which is not %s.", static_cast<long long>(f.at),
                   held(f.input, f.value).s, f.what);
        else
            refuse(f.input, "entry %lld holds %g, which is not %s.", static_cast<long long>(f.at), f.number, f.what);
        break;
    // Here hi is the position of the earlier entry and lo its value, not a range.
    case fault::decreasing:
        refuse(f.input, "entry %lld holds %lld, below entry %lld (%lld): pointers must not decrease.",
               static_cast<long long>(f.at), static_cast<long long>(f.value), static_cast<long long>(f.hi),
               static_cast<long long>(f.lo));
        break;
    case fault::too_many:
        refuse(f.input, "%s has more than %lld entries.", f.what, static_cast<long long>(f.value));
        break;
    case fault::not_count:
        refuse(f.input, "has %lld %s, needs %llu (%s).", static_cast<long long>(f.value), f.unit,
               static_cast<unsigned long long>(f.need), f.what);
        break;
    case fault::bad_pointer:
        refuse(f.input, "entry %lld holds %s, must be %lld: %s.", static_cast<long long>(f.at),
               held(f.input, f.value).s, static_cast<long long>(f.lo), f.what);
        break;
    case fault::bad_index:
        // A negative hi means that no extent is known for this column, which leaves the lower
        // limit of 1 as the rule to report.
        if (f.hi >= 0)
            refuse(f.input, "entry (%lld, %d) holds %s, outside 1..%lld (the extent of index column %d).",
                   static_cast<long long>(f.at), f.other, held(f.input, f.value).s, static_cast<long long>(f.hi),
                   f.other);
        else
            refuse(f.input, "entry (%lld, %d) holds %s: indices start at 1.", static_cast<long long>(f.at), f.other,
                   held(f.input, f.value).s);
        break;
    // lo and at are the two entries out of order and hi is their row. other is the number of index
    // columns; above 1 the entries are compared as tuples and the text says so.
    case fault::unsorted:
        refuse(f.input, "entries %lld and %lld of row %lld are not in increasing order%s.",
               static_cast<long long>(f.lo), static_cast<long long>(f.at), static_cast<long long>(f.hi),
               f.other > 1 ? " (tuples, index column 1 first)" : "");
        break;
    case fault::none:
        refuse(f.input, "is not valid.");
        break;
    }
}

void frame::run(const spk::status& s)
{
    // Taken on each call, so after several kernels it holds the return of the last one.
    if (verbose_) t_run_ = clock::now();
    switch (s.code) {
    case spk::status::ok: break;
    case spk::status::out_of_memory: raise(oom_id(), "%s", out_of_memory_text); break;
    case spk::status::bad_input: describe(s.why); break;
    case spk::status::states_differ:
        // Compares addresses, not texts: product_states_differ is an inline constant and has one
        // address throughout the program. The fixed input numbers 5 and 8 are right for
        // bond1_product alone, so a row with another input order must not share this message
        // object.
        if (row_.states == &product_states_differ)  // bond1_product: valsA is input 5, valsB input 8
            raise(row_.states->id, "valsA is %lld-by-%lld and valsB is %lld-by-%lld: both need one row a state, the same number of rows and at least one.",
                  static_cast<long long>(rows(5)), static_cast<long long>(cols(5)), static_cast<long long>(rows(8)),
                  static_cast<long long>(cols(8)));
        else
            raise(*row_.states);
        break;
    // Recorded apart from the errors: it sets no identifier or text, and finish passes it on as
    // its own outcome.
    case spk::status::interrupted: interrupted_ = true; break;
    }
}

void frame::as_layout_fault(const char* id)
{
    // Only refuse points id_ at the buffer, so invalid-argument errors get the new identifier
    // while out-of-memory and count errors keep theirs. Without an error nothing happens.
    if (id_ == id_buf_) std::snprintf(id_buf_, sizeof id_buf_, "%s", id);
}

// One line a call: "bond1_product (oct): 4 threads asked, 4 used; one walk at a bound, packed;
// checks 0.000012 s, outputs and kernel 0.000034 s, to the end 0.000001 s; 48 bytes made; ok".
// Threads used: the most a pass of the call was split over (1 when no pass split its work); the
// path only where a driver chose one. The phases end at the first output, at the last kernel's
// return and at the hand-over; a call that made no output or ran no kernel counts its phases to
// the end of its checks.
void frame::verbose_line() const
{
    const clock::time_point t_end = clock::now();
    // With no output made, the checks last until the last kernel returned, and with no kernel
    // either until now. In that case the other two phases come out as 0.
    const clock::time_point out = made_ > 0 ? t_out_ : t_run_ > t0_ ? t_run_ : t_end;
    // If no kernel returned after the first output, the middle phase is given length 0 instead of
    // a negative one.
    const clock::time_point run = t_run_ > out ? t_run_ : out;
    auto secs = [](clock::time_point a, clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    char line[1024];
    const char* made_unit = made_ >= 1e6 ? "MB" : made_ >= 1e3 ? "kB" : "bytes";
    // 48 is shown as "48 bytes" and 2400 as "2.4 kB"; the precision passed below drops the decimal
    // for plain bytes.
    const double made = made_ >= 1e6 ? made_ / 1e6 : made_ >= 1e3 ? made_ / 1e3 : made_;
    char threads[120] = "no threads asked";
    if (threads_asked_ > 0)
        std::snprintf(threads, sizeof threads, "%d thread%s asked, %d used%s%s", threads_asked_, threads_asked_ > 1 ? "s" : "",
                      std::max(report_.threads, 1), report_.path ? "; " : "", report_.path ? report_.path : "");
    std::snprintf(line, sizeof line, "%s (%s): %s; checks %.6f s, outputs and kernel %.6f s, to the end %.6f s; %.*f %s made; %s%s\n",
                  row_.name, host::module_kind(), threads, secs(t0_, out), secs(out, run), secs(run, t_end),
                  made_ >= 1e3 ? 1 : 0, made, made_unit, interrupted_ ? "interrupted" : id_ ? "error " : "ok",
                  id_ && !interrupted_ ? id_ : "");
    host::print(call_, line);
}

void frame::finish()
{
    // The line is printed first because the hand-over may raise the error and not come back, in
    // which case nothing after it would run.
    if (verbose_) verbose_line();
    host::finish(call_, id_, id_ ? text_ : nullptr, interrupted_);
}

}  // namespace gw
