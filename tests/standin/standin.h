// standin.h: the stand-in host for tests: make arrays, load a module, call it like the host does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

struct array_free {
    void operator()(mxArray* a) const;
};
using array = std::unique_ptr<mxArray, array_free>;

// Column vectors (rows = element count) unless a shape is given.
array int64s(const std::vector<std::int64_t>& v, std::size_t rows = SIZE_MAX, std::size_t cols = 1);
array uint64s(const std::vector<std::uint64_t>& v, std::size_t rows = SIZE_MAX, std::size_t cols = 1);
array doubles(const std::vector<double>& v, std::size_t rows = SIZE_MAX, std::size_t cols = 1);
array scalar(double x);
// Zero-filled array of any class; complex adds an imaginary part, sparse marks it sparse.
array make(mxClassID c, std::size_t rows, std::size_t cols, bool complex = false, bool sparse = false);

// A sparse double (or logical, its values x != 0) matrix from 0-based compressed columns:
// colptr[cols+1], rowidx and x of colptr[cols] entries.
array sparse(std::size_t rows, std::size_t cols, const std::vector<std::size_t>& colptr,
             const std::vector<std::size_t>& rowidx, const std::vector<double>& x, bool logical = false);
// A 1-by-n cell array of the arrays, which it takes over.
array cell(std::vector<array> elements);

// What a sparse array holds: its compressed columns, colptr[cols] entries.
struct sparse_matrix {
    std::size_t rows = 0, cols = 0;
    std::vector<std::size_t> colptr, rowidx;
    std::vector<double> x;
    bool operator==(const sparse_matrix&) const = default;
};
sparse_matrix sparse_values(const mxArray* a);
const mxArray* cell_element(const mxArray* a, std::size_t e);

std::vector<std::int64_t> int64_values(const mxArray* a);
std::vector<double> double_values(const mxArray* a);

// What a call returned: the outputs in the host's slots, or the raised error.
struct outcome {
    bool raised = false;
    std::string id, text;
    std::vector<array> out;    // max(1, nlhs) slots; an unset slot is null
    std::vector<std::string> faults;  // misuse of the host seen during the call
};

class module {
public:
    explicit module(const std::string& path);
    ~module();
    module(const module&) = delete;
    module& operator=(const module&) = delete;

    // Calls mexFunction with exactly max(1, nlhs) heap-allocated output slots. Arrays the call
    // created and did not return are freed, as the host does.
    outcome call(int nlhs, const std::vector<const mxArray*>& in) const;

private:
    void* handle_ = nullptr;
    decltype(&mexFunction) entry_ = nullptr;
};

// Number of arrays alive in the host: created and not yet freed, the elements of cells aside
// (they go with their cell).
std::size_t live_arrays();

// Allocation-failure injection. The stand-in host sets one hook of its own as the scratch failure
// hook of every module it loads (core/scratch.h, through the module's spk_set_scratch_fails), so
// one count covers all modules.
// fail_allocation_at(k) restarts the count and makes the k-th scratch allocation from now on fail
// and every later one succeed; k = 0 fails none. allocations() is the count since the last
// fail_allocation_at, the failed one included.
void fail_allocation_at(std::size_t k);
std::size_t allocations();

}  // namespace standin
