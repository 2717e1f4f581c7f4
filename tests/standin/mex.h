/* mex.h: the stand-in host's MEX and matrix interface: exactly the operations our gateways use,
 * with the signatures of the documented large-array interface (sizes are unsigned here, as in
 * MATLAB; Octave's are signed, and the gateways are built against both). */
#pragma once

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

typedef enum {
    mxUNKNOWN_CLASS,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL, mxCOMPLEX } mxComplexity;

std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
double mxGetScalar(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsLogical(const mxArray* a);
bool mxIsCell(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);

// Sparse arrays: column pointers jc[n+1], row indices ir[nzmax], values in the data (0-based).
mwIndex* mxGetJc(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwSize mxGetNzmax(const mxArray* a);
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag);
// A smaller nzmax over the same arrays (a larger one would need them made anew).
void mxSetNzmax(mxArray* a, mwSize nzmax);

// Cell arrays: element e, null until set; a cell owns the elements set into it.
mxArray* mxGetCell(const mxArray* a, mwIndex e);
void mxSetCell(mxArray* a, mwIndex e, mxArray* value);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);

// New dimensions of a full array, its data as it is (at least m*n elements).
void mxSetM(mxArray* a, mwSize m);
void mxSetN(mxArray* a, mwSize n);

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID c, mxComplexity flag);
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
mxArray* mxCreateUninitNumericMatrix(std::size_t m, std::size_t n, mxClassID c, mxComplexity flag);
void mxDestroyArray(mxArray* a);

[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...);
int mexPrintf(const char* fmt, ...);

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}
