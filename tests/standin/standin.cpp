// standin.cpp: the stand-in host: arrays, the interface our gateways call, and the module loader.
#include "standin.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "hook.h"

// Implements the mx and mex functions in memory and loads modules as shared libraries.
// module::call points three globals at its own lists, enters mexFunction and catches the
// raised_error thrown by mexErrMsgIdAndTxt or a failed allocation. Meanwhile create records new
// arrays in live and in the call's list. Afterwards the outputs become owning handles and what is
// left in the list is freed. Misuse is noted as a fault and does not by itself raise an error.
// This state is global and has no lock, so calls must not overlap.
struct mxArray_tag {
    mxClassID cls;
    std::size_t rows, cols;
    std::size_t elem;  // bytes per element
    void* data;        // rows*cols elements, zero-filled; null when empty
    void* imag;        // imaginary part of a complex array, else null
    bool sparse;
    // A sparse array: column pointers jc[cols+1] (null when there are too many columns to have
    // them), row indices ir[nzmax]; its data and imag hold nzmax elements.
    std::size_t* jc = nullptr;
    std::size_t* ir = nullptr;
    std::size_t nzmax = 0;
    mxArray** cells = nullptr;  // a cell array's rows*cols elements, null until set; owned
    std::size_t room = 0;       // the elements data holds, as created
    std::size_t room_nz = 0;    // the entries a sparse array's ir and data hold, as created
};

namespace {

// The error a module raised, carried from mexErrMsgIdAndTxt back to the loader.
struct raised_error {
    std::string id, text;
};

// Looked up by pointer value alone, so a freed array can be asked about without reading its
// memory. Elements owned by a cell are not listed.
std::unordered_set<mxArray*> live;             // every array not yet freed
// This and the next two are null outside module::call, so arrays a test builds itself are left to
// their handles and not freed at the end of a call.
std::vector<mxArray*>* call_arrays = nullptr;   // created during the current call
std::vector<std::string>* call_faults = nullptr;
const std::vector<const mxArray*>* call_inputs = nullptr;
std::size_t scratch_count = 0, scratch_fail_at = 0;  // fail_allocation_at's state

// Every loaded module's scratch failure hook: true makes the allocation fail.
bool scratch_fails() { return ++scratch_count == scratch_fail_at; }

void fault(const std::string& what)
{
    if (call_faults) call_faults->push_back(what);
}

std::size_t elem_size(mxClassID c)
{
    switch (c) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    // Besides double and the 64-bit integers this covers cells, structs and function handles. They
    // get data too, so for a non-empty one mxGetScalar reaches its class error and not the one for
    // empty arrays.
    default: return 8;
    }
}

void* zeroed(std::size_t count, std::size_t elem)
{
    // Null stands for "no elements", which mxGetScalar tests for. Past this line a null from
    // calloc can only mean failure.
    if (count == 0) return nullptr;
    void* p = std::calloc(count, elem);
    if (!p) throw raised_error{"MATLAB:nomem", "Out of memory."};
    return p;
}

mxArray* create(mxClassID c, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    const std::size_t e = elem_size(c);
    std::size_t bytes = 0;  // a real host refuses an array whose size cannot be represented
    // 2^61 by 1 doubles passes the first product and overflows in the second, 2^61 * 8 = 2^64,
    // while 2^61 by 0 is a valid empty array. Unchecked, the size could wrap to a small one.
    if (__builtin_mul_overflow(rows, cols, &bytes) || __builtin_mul_overflow(bytes, e, &bytes))
        throw raised_error{"MATLAB:nomem", "Out of memory."};
    // The data first: a failed allocation raises with nothing held.
    void* data = zeroed(rows * cols, e);
    void* imag = nullptr;
    if (complex) {
        try {
            imag = zeroed(rows * cols, e);
        } catch (...) {
            std::free(data);
            throw;
        }
    }
    auto* a = new mxArray{c, rows, cols, e, data, imag, sparse};
    a->room = rows * cols;
    if (sparse) {  // no entry stored, room for every element (the fuzz target fills the data)
        a->nzmax = a->room_nz = rows * cols;
        // One more than needed, so calloc is not asked for 0 bytes and a null result means
        // failure.
        a->ir = static_cast<std::size_t*>(std::calloc(a->nzmax + 1, sizeof(std::size_t)));
        if (cols < (std::size_t{1} << 40)) a->jc = static_cast<std::size_t*>(std::calloc(cols + 1, sizeof(std::size_t)));
    }
    if (c == mxCELL_CLASS && rows * cols > 0) a->cells = static_cast<mxArray**>(std::calloc(rows * cols, sizeof(mxArray*)));
    if ((sparse && !a->ir) || (c == mxCELL_CLASS && rows * cols > 0 && !a->cells)) {
        std::free(a->ir), std::free(data), std::free(imag);
        delete a;
        throw raised_error{"MATLAB:nomem", "Out of memory."};
    }
    live.insert(a);
    if (call_arrays) call_arrays->push_back(a);
    return a;
}

void release(mxArray* a)
{
    live.erase(a);
    // Elements go first, while cells and the dimensions that count them still exist. The recursion
    // also frees cells inside cells.
    if (a->cells)
        for (std::size_t e = 0; e < a->rows * a->cols; e++)
            if (a->cells[e]) release(a->cells[e]);
    std::free(a->cells);
    std::free(a->jc);
    std::free(a->ir);
    std::free(a->data);
    std::free(a->imag);
    delete a;
}

template <class T>
double first_as_double(const void* p)
{
    // memcpy reads the element whatever type the memory was written as. The conversion rounds
    // 64-bit integers past 2^53: 2^53+1 becomes 2^53.
    T x;
    std::memcpy(&x, p, sizeof x);
    return static_cast<double>(x);
}

}  // namespace

extern "C" {

std::size_t mxGetM(const mxArray* a) { return a->rows; }
std::size_t mxGetN(const mxArray* a) { return a->cols; }
std::size_t mxGetNumberOfElements(const mxArray* a) { return a->rows * a->cols; }
double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->data); }
void* mxGetData(const mxArray* a) { return a->data; }
mxClassID mxGetClassID(const mxArray* a) { return a->cls; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsComplex(const mxArray* a) { return a->imag != nullptr; }

bool mxIsNumeric(const mxArray* a)
{
    // Relies on the order of mxClassID: the floating and integer classes are contiguous, with
    // logical and char before them and the function handle after.
    return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}
bool mxIsLogical(const mxArray* a) { return a->cls == mxLOGICAL_CLASS; }
bool mxIsCell(const mxArray* a) { return a->cls == mxCELL_CLASS; }
// mxCreateNumericArray folds higher dimensions into the columns, so there are never more than two.
mwSize mxGetNumberOfDimensions(const mxArray*) { return 2; }

mwIndex* mxGetJc(const mxArray* a) { return a->jc; }
mwIndex* mxGetIr(const mxArray* a) { return a->ir; }
mwSize mxGetNzmax(const mxArray* a) { return a->nzmax; }

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag)
{
    // Starts as an empty full array so that it is registered before the allocations below. If one
    // of them raises during a call, module::call finds it in its list and frees it.
    mxArray* a = create(mxDOUBLE_CLASS, 0, 0, false, false);
    a->rows = m, a->cols = n, a->sparse = true, a->nzmax = a->room_nz = nzmax;
    a->data = zeroed(nzmax, 8);
    if (flag == mxCOMPLEX) a->imag = zeroed(nzmax, 8);
    a->ir = static_cast<std::size_t*>(std::calloc(nzmax + 1, sizeof(std::size_t)));
    a->jc = static_cast<std::size_t*>(std::calloc(n + 1, sizeof(std::size_t)));
    if (!a->ir || !a->jc) throw raised_error{"MATLAB:nomem", "Out of memory."};  // freed with the call
    return a;
}

void mxSetNzmax(mxArray* a, mwSize nzmax)
{
    // room_nz stays as created, so after shrinking from 10 to 4 a return to 8 is still accepted.
    if (!a->sparse || nzmax < 1 || nzmax > a->room_nz) fault("mxSetNzmax past the arrays' room");
    a->nzmax = nzmax;
}

mxArray* mxGetCell(const mxArray* a, mwIndex e)
{
    if (!a->cells || e >= a->rows * a->cols) {
        fault("mxGetCell outside the cell array");
        return nullptr;
    }
    return a->cells[e];
}

// The cell takes the element over: it is freed with the cell, not at the end of the call.
void mxSetCell(mxArray* a, mwIndex e, mxArray* value)
{
    if (!a->cells || e >= a->rows * a->cols) {
        fault("mxSetCell outside the cell array");
        return;
    }
    if (a->cells[e]) fault("mxSetCell over an element already set");
    // Left in the list, it would be freed by module::call once on its own and once more through
    // its cell.
    if (call_arrays) std::erase(*call_arrays, value);
    live.erase(value);  // no longer an array of its own: it goes with the cell
    a->cells[e] = value;
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return create(mxCELL_CLASS, m, n, false, false); }

// The stand-in holds modules to what the data has room for (MATLAB does not check).
void mxSetM(mxArray* a, mwSize m)
{
    // The other dimension counts as it stands, so order matters: 2 by 5 becomes 5 by 2 with
    // mxSetN(2) first, needing 4 and then 10 elements, but mxSetM(5) first would need 25 of 10.
    // Cells are refused because release counts their elements by these dimensions.
    if (a->sparse || a->cls == mxCELL_CLASS || m * a->cols > a->room) fault("mxSetM past the array's elements");
    a->rows = m;
}

void mxSetN(mxArray* a, mwSize n)
{
    if (a->sparse || a->cls == mxCELL_CLASS || a->rows * n > a->room) fault("mxSetN past the array's elements");
    a->cols = n;
}

const char* mxGetClassName(const mxArray* a)
{
    switch (a->cls) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
    }
}

// As in Octave, an empty array has no scalar: the host raises its own error, with no identifier.
double mxGetScalar(const mxArray* a)
{
    if (!a->data) throw raised_error{"", "mxGetScalar: the array is empty"};
    switch (a->cls) {
    case mxDOUBLE_CLASS: return first_as_double<double>(a->data);
    case mxSINGLE_CLASS: return first_as_double<float>(a->data);
    case mxINT8_CLASS: return first_as_double<std::int8_t>(a->data);
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return first_as_double<std::uint8_t>(a->data);
    case mxINT16_CLASS: return first_as_double<std::int16_t>(a->data);
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return first_as_double<std::uint16_t>(a->data);
    case mxINT32_CLASS: return first_as_double<std::int32_t>(a->data);
    case mxUINT32_CLASS: return first_as_double<std::uint32_t>(a->data);
    case mxINT64_CLASS: return first_as_double<std::int64_t>(a->data);
    case mxUINT64_CLASS: return first_as_double<std::uint64_t>(a->data);
    default: throw raised_error{"", "mxGetScalar: not a numeric array"};
    }
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID c, mxComplexity flag)
{
    std::size_t rows = ndim > 0 ? dims[0] : 0, cols = 1;
    if (ndim == 1) cols = 1;
    // Dimensions 2, 3, 4 become 2 by 12; in column-major order the elements stay where they are.
    for (mwSize d = 1; d < ndim; d++) cols *= dims[d];
    return create(c, rows, cols, flag == mxCOMPLEX, false);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag)
{
    return create(mxDOUBLE_CLASS, m, n, flag == mxCOMPLEX, false);
}

// Uninitialised, as far as the module may know: filled with 0xA5 bytes, so that an element the
// module leaves unwritten shows in the results.
mxArray* mxCreateUninitNumericMatrix(std::size_t m, std::size_t n, mxClassID c, mxComplexity flag)
{
    mxArray* a = create(c, m, n, flag == mxCOMPLEX, false);
    if (a->data) std::memset(a->data, 0xA5, a->rows * a->cols * a->elem);
    return a;
}

void mxDestroyArray(mxArray* a)
{
    if (!a) return;
    // Comes before any read through a, which may already be freed. An element held by a cell is
    // not in live and is refused here too.
    if (!live.count(a)) {
        fault("mxDestroyArray on an array that is not alive (freed twice?)");
        return;
    }
    // Inputs are alive as well and pass the check above, but they belong to the caller.
    if (call_inputs) {
        for (const mxArray* in : *call_inputs)
            if (in == a) {
                fault("mxDestroyArray on an input");
                return;
            }
    }
    if (call_arrays) std::erase(*call_arrays, a);
    release(a);
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    // Text past 4095 characters is cut. It is formatted before the throw, because unwinding may
    // destroy module objects that the arguments point into.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    throw raised_error{id, text};
}

// Printed text goes to the test's standard output.
int mexPrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    return n;
}

}  // extern "C"

namespace standin {

void array_free::operator()(mxArray* a) const
{
    // An array no longer in live was freed already or belongs to a cell that will free it, so the
    // handle leaves it alone.
    if (a && live.count(a)) release(a);
}

namespace {

template <class T>
array filled(mxClassID c, const std::vector<T>& v, std::size_t rows, std::size_t cols)
{
    // SIZE_MAX asks for one row per value: with one column, three values become 3 by 1.
    if (rows == SIZE_MAX) rows = v.size();
    if (rows * cols != v.size()) throw std::invalid_argument("shape does not match the values");
    array a(create(c, rows, cols, false, false));
    if (!v.empty()) std::memcpy(a->data, v.data(), v.size() * sizeof(T));
    return a;
}

}  // namespace

array int64s(const std::vector<std::int64_t>& v, std::size_t rows, std::size_t cols)
{
    return filled(mxINT64_CLASS, v, rows, cols);
}
array uint64s(const std::vector<std::uint64_t>& v, std::size_t rows, std::size_t cols)
{
    return filled(mxUINT64_CLASS, v, rows, cols);
}
array doubles(const std::vector<double>& v, std::size_t rows, std::size_t cols)
{
    return filled(mxDOUBLE_CLASS, v, rows, cols);
}
array scalar(double x) { return doubles({x}); }

array make(mxClassID c, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    return array(create(c, rows, cols, complex, sparse));
}

array sparse(std::size_t rows, std::size_t cols, const std::vector<std::size_t>& colptr,
             const std::vector<std::size_t>& rowidx, const std::vector<double>& x, bool logical)
{
    // The last column pointer is the entry count: {0, 2, 3} goes with two columns and three
    // entries. The length is tested first, which ensures that back() has an element.
    if (colptr.size() != cols + 1 || rowidx.size() != colptr.back() || x.size() != rowidx.size())
        throw std::invalid_argument("compressed columns do not match their shape");
    array a(mxCreateSparse(rows, cols, x.size(), mxREAL));
    std::copy(colptr.begin(), colptr.end(), a->jc);
    std::copy(rowidx.begin(), rowidx.end(), a->ir);
    if (logical) {
        // The buffer was made for doubles and now holds one byte an entry, so just its first
        // x.size() bytes are used.
        a->cls = mxLOGICAL_CLASS;
        a->elem = 1;
        auto* l = static_cast<unsigned char*>(a->data);
        for (std::size_t e = 0; e < x.size(); e++) l[e] = x[e] != 0;
    } else if (!x.empty()) {
        std::memcpy(a->data, x.data(), x.size() * sizeof(double));
    }
    return a;
}

array cell(std::vector<array> elements)
{
    array c(mxCreateCellMatrix(1, elements.size()));
    for (std::size_t e = 0; e < elements.size(); e++) {
        // The handle gives up ownership, or both it and the cell would free the element.
        c->cells[e] = elements[e].release();
        live.erase(c->cells[e]);  // it goes with the cell
    }
    return c;
}

sparse_matrix sparse_values(const mxArray* a)
{
    if (!a->sparse || !a->jc) throw std::invalid_argument("not a sparse array");
    sparse_matrix m{a->rows, a->cols, std::vector<std::size_t>(a->jc, a->jc + a->cols + 1), {}, {}};
    // The last column pointer counts the stored entries; nzmax is only the room and may be larger.
    const std::size_t nnz = a->jc[a->cols];
    m.rowidx.assign(a->ir, a->ir + nnz);
    m.x.assign(static_cast<const double*>(a->data), static_cast<const double*>(a->data) + nnz);
    return m;
}

const mxArray* cell_element(const mxArray* a, std::size_t e)
{
    if (!a->cells || e >= a->rows * a->cols) throw std::invalid_argument("no such cell element");
    return a->cells[e];
}

std::vector<std::int64_t> int64_values(const mxArray* a)
{
    std::vector<std::int64_t> v(mxGetNumberOfElements(a));
    // Copies 8 bytes an element without looking at the class, so a uint64 of 2^64-5 comes back as
    // -5. The array's elements must be 8 bytes wide.
    if (!v.empty()) std::memcpy(v.data(), a->data, v.size() * sizeof v[0]);
    return v;
}

std::vector<double> double_values(const mxArray* a)
{
    std::vector<double> v(mxGetNumberOfElements(a));
    if (!v.empty()) std::memcpy(v.data(), a->data, v.size() * sizeof v[0]);
    return v;
}

std::size_t live_arrays() { return live.size(); }

void fail_allocation_at(std::size_t k)
{
    // The count restarts, so k is relative to this call: 1 fails the next request. With 0 none
    // fails, and allocations() then tells how many were made.
    scratch_count = 0;
    scratch_fail_at = k;
}
std::size_t allocations() { return scratch_count; }

module::module(const std::string& path)
{
    // RTLD_LOCAL keeps the modules' equally named mexFunction symbols apart; RTLD_NOW makes an
    // unresolved function fail here and not in the middle of a call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    entry_ = reinterpret_cast<decltype(entry_)>(dlsym(handle_, "mexFunction"));
    const auto set_fails =
        reinterpret_cast<decltype(&spk_set_scratch_fails)>(dlsym(handle_, "spk_set_scratch_fails"));
    if (!entry_ || !set_fails) {
        // The destructor does not run when the constructor throws, so the library is closed here.
        dlclose(handle_);
        throw std::runtime_error(path + (entry_ ? " has no spk_set_scratch_fails (tests/standin/hook.cpp)"
                                                : " has no mexFunction"));
    }
    set_fails(scratch_fails);  // one count over every module loaded
}

module::~module()
{
    if (handle_) dlclose(handle_);
}

outcome module::call(int nlhs, const std::vector<const mxArray*>& in) const
{
    outcome r;
    const int room = nlhs > 1 ? nlhs : 1;
    std::vector<mxArray*> made;
    // The trailing parentheses zero the slots, so one the module leaves unset reads as null.
    auto* plhs = new mxArray*[static_cast<std::size_t>(room)]();  // exactly the host's room
    call_arrays = &made;
    call_faults = &r.faults;
    call_inputs = &in;
    try {
        entry_(nlhs, plhs, static_cast<int>(in.size()), const_cast<const mxArray**>(in.data()));
    } catch (const raised_error& e) {
        r.raised = true;
        r.id = e.id;
        r.text = e.text;
    }
    // All three point at locals or arguments of this call and would dangle after it.
    call_arrays = nullptr;
    call_faults = nullptr;
    call_inputs = nullptr;
    // After an error out stays empty even if slots were filled; those arrays are still in made and
    // are freed below.
    if (!r.raised) {
        for (int k = 0; k < room; k++) {
            mxArray* a = plhs[k];
            if (a && !live.count(a)) r.faults.push_back("output slot holds a freed array");
            // Off the list, so that the loop below spares it and the handle in out becomes its
            // owner. A null or freed slot still adds an empty handle, which keeps out[k] in step
            // with output k.
            if (a && live.count(a)) std::erase(made, a);
            r.out.emplace_back(a && live.count(a) ? a : nullptr);
        }
    }
    for (mxArray* a : made) release(a);  // temporaries, and every output of a failed call
    delete[] plhs;
    return r;
}

}  // namespace standin
