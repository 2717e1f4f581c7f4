// backend.cpp (MEX): the frame's host calls over the MEX interface.
#include "gateway/mex/backend.h"
#include "gateway/pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace gw::host {

namespace {

const mxArray* mx(array a) { return static_cast<const mxArray*>(a); }

// Places a new array as output k, or as element `cell` of output k.
void place(call& c, int k, mxArray* a, std::int64_t cell)
{
    if (cell >= 0) {
        mxSetCell(c.out[k - 1], static_cast<mwIndex>(cell), a);
        return;
    }
    c.out[k - 1] = a;
    if (c.created < k) c.created = k;  // the one-call multi-factor kernels make R's outputs last
    if (k <= c.room) c.plhs[k - 1] = a;
}

}  // namespace

array input(const call& c, int k) { return c.prhs[k - 1]; }
array cell_element(array a, std::int64_t e) { return mxGetCell(mx(a), static_cast<mwIndex>(e)); }
// The MEX interface hands every value over as a plain array (Octave's MEX layer makes the full
// array of a range, a diagonal or a permutation matrix).
array readable(const call&, array a, bool) { return a; }

array_class class_of(array a)
{
    switch (mxGetClassID(mx(a))) {
    case mxDOUBLE_CLASS: return array_class::dbl;
    case mxSINGLE_CLASS: return array_class::single;
    case mxINT8_CLASS: return array_class::i8;
    case mxUINT8_CLASS: return array_class::u8;
    case mxINT16_CLASS: return array_class::i16;
    case mxUINT16_CLASS: return array_class::u16;
    case mxINT32_CLASS: return array_class::i32;
    case mxUINT32_CLASS: return array_class::u32;
    case mxINT64_CLASS: return array_class::i64;
    case mxUINT64_CLASS: return array_class::u64;
    case mxLOGICAL_CLASS: return array_class::logical;
    case mxCHAR_CLASS: return array_class::chr;
    case mxCELL_CLASS: return array_class::cell;
    default: return array_class::other;
    }
}

matrix_form form_of(array) { return matrix_form::plain; }
bool is_complex(array a) { return mxIsComplex(mx(a)); }
bool is_sparse(array a) { return mxIsSparse(mx(a)); }
bool is_numeric(array a) { return mxIsNumeric(mx(a)); }
const char* class_name(array a) { return mxGetClassName(mx(a)); }
std::int64_t rows(array a) { return static_cast<std::int64_t>(mxGetM(mx(a))); }
std::int64_t cols(array a) { return static_cast<std::int64_t>(mxGetN(mx(a))); }
std::int64_t numel(array a) { return static_cast<std::int64_t>(mxGetNumberOfElements(mx(a))); }
std::int64_t ndims(array a) { return static_cast<std::int64_t>(mxGetNumberOfDimensions(mx(a))); }
const void* data(array a) { return mxGetData(mx(a)); }
double scalar(array a) { return mxGetScalar(mx(a)); }

spk::csc_in matrix(array a)
{
    const mxArray* m = mx(a);
    spk::csc_in v;
    v.rows = rows(a);
    v.cols = cols(a);
    const bool logical = mxIsLogical(m);
    const void* p = mxGetData(m);
    if (mxIsSparse(m)) {
        // mwIndex is 64 bits in both hosts; the kernels read it as a signed index
        v.colptr = reinterpret_cast<const spk::index*>(mxGetJc(m));
        v.rowidx = reinterpret_cast<const spk::index*>(mxGetIr(m));
        v.room = static_cast<spk::index>(mxGetNzmax(m));
    } else {
        v.room = numel(a);
    }
    if (logical)
        v.l = static_cast<const unsigned char*>(p);
    else
        v.x = static_cast<const double*>(p);
    return v;
}

void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole, std::int64_t cell)
{
    // Two dimensions {rows, cols}: an L-by-1 column is the same array in every host.
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
    const mxClassID id = cls == array_class::dbl ? mxDOUBLE_CLASS : cls == array_class::u64 ? mxUINT64_CLASS : mxINT64_CLASS;
    mxArray* a = whole ? mxCreateUninitNumericMatrix(dims[0], dims[1], id, mxREAL)
                 : id == mxDOUBLE_CLASS ? mxCreateDoubleMatrix(dims[0], dims[1], mxREAL)
                                        : mxCreateNumericArray(2, dims, id, mxREAL);
    place(c, k, a, cell);
    if (rows < 1 || cols < 1) return nullptr;
    void* p = mxGetData(a);
    if (whole) huge_pages(p, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 8);
    return p;
}

// The host raises its own error when an array cannot be had, so the room is first asked of the
// system's allocator, untouched, and given back.
void* create_room(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, int)
{
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 8;
    void* volatile probe = std::malloc(bytes > 0 ? bytes : 1);  // volatile: a compiler may elide the pair
    if (!probe) return nullptr;
    std::free(probe);
    return create(c, k, cls, rows, cols, true, -1);
}

// mxSetM and mxSetN change the dimensions alone (MATLAB documents that mxSetN does not
// reallocate; Octave copies the elements the dimensions cover on return).
void* cut(call& c, int k, std::int64_t rows, std::int64_t cols, int)
{
    mxSetM(c.out[k - 1], static_cast<mwSize>(rows));
    mxSetN(c.out[k - 1], static_cast<mwSize>(cols));
    return mxGetData(c.out[k - 1]);
}

void* remake(call& c, int k, std::int64_t rows, std::int64_t cols)
{
    mxArray* room = c.out[k - 1];
    const array_class cls = mxGetClassID(room) == mxDOUBLE_CLASS ? array_class::dbl
                            : mxGetClassID(room) == mxUINT64_CLASS ? array_class::u64
                                                                   : array_class::i64;
    const int created = c.created;
    void* p = create(c, k, cls, rows, cols, true, -1);
    c.created = created > k ? created : k;
    c.packed[k - 1] = room;
    return p;
}

bool cuts_in_place() { return true; }

const char* module_kind() { return "mex"; }
void print(call&, const char* line) { mexPrintf("%s", line); }

// The host raises its own error when the arrays cannot be had (Octave's MEX layer keeps those it
// had made), so the frame asks the system's allocator for them first (spk::can_allocate).
spk::csc_out create_sparse(call& c, int k, std::int64_t rows, std::int64_t cols, std::int64_t nzmax, std::int64_t cell, int)
{
    mxArray* a = mxCreateSparse(static_cast<mwSize>(rows), static_cast<mwSize>(cols),
                                static_cast<mwSize>(nzmax > 0 ? nzmax : 1), mxREAL);
    place(c, k, a, cell);
    return {reinterpret_cast<spk::index*>(mxGetJc(a)), reinterpret_cast<spk::index*>(mxGetIr(a)), mxGetPr(a),
            nzmax, 0};
}

// A smaller nzmax over the same arrays, which the MEX interface allows; Octave copies nzmax
// entries on return.
void fit_sparse(call& c, int k, std::int64_t cell, std::int64_t nnz)
{
    mxArray* a = cell >= 0 ? mxGetCell(c.out[k - 1], static_cast<mwIndex>(cell)) : c.out[k - 1];
    const std::int64_t room = static_cast<std::int64_t>(mxGetNzmax(a)), n = nnz > 0 ? nnz : 1;
    if (n < room - room / 5) mxSetNzmax(a, static_cast<mwSize>(n));  // the rule of Octave's Sparse::change_length
}

void create_cell(call& c, int k, std::int64_t n)
{
    place(c, k, mxCreateCellMatrix(1, static_cast<mwSize>(n)), -1);
}

spk::stop_flag* stop(call&) { return nullptr; }

void finish(call& c, const char* id, const char* text, bool)
{
    for (int k = c.room; k < c.created; k++) mxDestroyArray(c.out[k]);
    for (mxArray* room : c.packed)
        if (room) mxDestroyArray(room);
    if (id) mexErrMsgIdAndTxt(id, "%s", text);
}

}  // namespace gw::host
