// consumer: the pattern of a small product C = A*B with the installed kernels
// (spk::bond1_rowptr, spk::bond1_colidx), printed and checked against a dense product.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <spk/core/pattern.h>

namespace {

using spk::index;

// A dense matrix in compressed-row form: rowptr (rows+1), colidx (1-based).
struct csr {
    // rowptr starts with the 1 at which the first row begins; each row then appends only its end,
    // so even a matrix without rows has a valid rowptr.
    std::vector<index> rowptr{1}, colidx;
};

// Each row's end is the entry count so far plus 1: A in main gives rowptr 1 3 4 6 and colidx 1 3 4
// 1 2, columns ascending within a row.
csr from_dense(const std::vector<std::vector<int>>& d)
{
    csr c;
    for (const auto& row : d) {
        for (std::size_t j = 0; j < row.size(); ++j)
            if (row[j] != 0) c.colidx.push_back(static_cast<index>(j) + 1);
        c.rowptr.push_back(static_cast<index>(c.colidx.size()) + 1);
    }
    return c;
}

// The view borrows c's arrays, so c must outlive it and its vectors must not grow meanwhile.
spk::tensor_in view(const csr& c, int rowptr_arg, int colidx_arg)
{
    const auto nnz = static_cast<index>(c.colidx.size());
    return {.rowptr = {c.rowptr.data(), static_cast<index>(c.rowptr.size()), rowptr_arg},
            .colidx = {c.colidx.data(), nnz, colidx_arg},
            .nnz = nnz};
}

}  // namespace

int main()
{
    const std::vector<std::vector<int>> A = {{1, 0, 2, 0}, {0, 0, 0, 3}, {4, 5, 0, 0}};
    const std::vector<std::vector<int>> B = {{0, 1, 0, 0, 1}, {1, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 0}};
    const index n = 3, m = 5;
    const csr a = from_dense(A), b = from_dense(B);
    const spk::tensor_in ta = view(a, 3, 4), tb = view(b, 5, 6);
    const spk::run_opts opts{.threads = 1};

    // Two calls are needed: the row pointers come first, because their last value gives the size
    // of colidx.
    std::vector<index> rowptr(n + 1);
    spk::status st = spk::bond1_rowptr(n, m, ta, tb, {rowptr.data(), n + 1, 3}, opts);
    if (!st) {
        std::printf("bond1_rowptr failed (code %d)\n", static_cast<int>(st.code));
        return 1;
    }
    // With 1-based pointers the last one is the entry count plus 1. Here the rows of C hold
    // columns {2,3,5}, {4} and {1,2,5}, so rowptr is 1 4 5 8 and nnz is 7.
    const index nnz = rowptr[n] - 1;
    std::vector<index> colidx(static_cast<std::size_t>(nnz));
    st = spk::bond1_colidx(n, m, ta, tb, {colidx.data(), nnz, 7}, opts);
    if (!st) {
        std::printf("bond1_colidx failed (code %d)\n", static_cast<int>(st.code));
        return 1;
    }

    std::printf("C = A*B: %lld rows, %lld stored entries\n", static_cast<long long>(n),
                static_cast<long long>(nnz));
    bool same = true;
    for (index i = 0; i < n; ++i) {
        // Subtracting 1 turns the pointers into offsets: row 1 with pointers 1 and 4 copies
        // offsets 0 to 2.
        std::vector<index> cols(colidx.begin() + (rowptr[i] - 1), colidx.begin() + (rowptr[i + 1] - 1));
        std::printf("row %lld:", static_cast<long long>(i + 1));
        for (index c : cols) std::printf(" %lld", static_cast<long long>(c));
        // the dense product's nonzero columns of row i (A and B have no cancelling terms)
        std::vector<index> want;
        // Column 2 of row 1 is reached twice, 1*1 + 2*1 = 3, yet is listed once, so a repeated
        // column in the kernel's row would fail the comparison.
        for (index j = 0; j < m; ++j) {
            int sum = 0;
            for (std::size_t k = 0; k < B.size(); ++k) sum += A[i][k] * B[k][j];
            if (sum != 0) want.push_back(j + 1);
        }
        // want is ascending, so cols is sorted to compare sets of columns whatever order the
        // kernel left; the printout above shows that order.
        std::sort(cols.begin(), cols.end());
        // Once false, same stays false, so a later matching row cannot hide a mismatch.
        same = same && cols == want;
        std::printf("   (dense product: %zu columns)\n", want.size());
    }
    std::printf("same pattern as the dense product: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
