// backend.cpp (MEX): the frame's host calls over the MEX interface.
#include "gateway/mex/backend.h"
#include "gateway/pages.h"

#include <cstddef>
#include <cstdint>


namespace gw::host {

namespace {

const mxArray* in(const call& c, int k) { return c.prhs[k - 1]; }

}  // namespace

array_class class_of(const call& c, int k)
{
    switch (mxGetClassID(in(c, k))) {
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
    default: return array_class::other;
    }
}

bool is_complex(const call& c, int k) { return mxIsComplex(in(c, k)); }
bool is_sparse(const call& c, int k) { return mxIsSparse(in(c, k)); }
bool is_numeric(const call& c, int k) { return mxIsNumeric(in(c, k)); }
const char* class_name(const call& c, int k) { return mxGetClassName(in(c, k)); }
std::int64_t rows(const call& c, int k) { return static_cast<std::int64_t>(mxGetM(in(c, k))); }
std::int64_t cols(const call& c, int k) { return static_cast<std::int64_t>(mxGetN(in(c, k))); }
std::int64_t numel(const call& c, int k) { return static_cast<std::int64_t>(mxGetNumberOfElements(in(c, k))); }
const void* data(const call& c, int k) { return mxGetData(in(c, k)); }
double scalar(const call& c, int k) { return mxGetScalar(in(c, k)); }

void* create(call& c, int k, array_class cls, std::int64_t rows, std::int64_t cols, bool whole)
{
    // Two dimensions {rows, cols}: an L-by-1 column is the same array in every host.
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
    const mxClassID id = cls == array_class::dbl ? mxDOUBLE_CLASS : cls == array_class::u64 ? mxUINT64_CLASS : mxINT64_CLASS;
    mxArray* a = whole ? mxCreateUninitNumericMatrix(dims[0], dims[1], id, mxREAL)
                 : id == mxDOUBLE_CLASS ? mxCreateDoubleMatrix(dims[0], dims[1], mxREAL)
                                        : mxCreateNumericArray(2, dims, id, mxREAL);
    c.out[k - 1] = a;
    c.created = k;
    if (k <= c.room) c.plhs[k - 1] = a;
    if (rows < 1 || cols < 1) return nullptr;
    void* p = mxGetData(a);
    if (whole) huge_pages(p, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 8);
    return p;
}

core::stop_flag* stop(call&) { return nullptr; }

void finish(call& c, const char* id, const char* text, bool)
{
    for (int k = c.room; k < c.created; k++) mxDestroyArray(c.out[k]);
    if (id) mexErrMsgIdAndTxt(id, "%s", text);
}

}  // namespace gw::host
