// check_cost: what the input checks of the product passes cost, as the ratio of the checked
// kernels to their unchecked twins. The two run alternately and the fastest run of each
// counts, since the machine's other load only ever adds time.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/pattern.h"
#include "workloads.h"

namespace {

using bench::csr;
using core::index;
using pass = core::status (*)(index, index, core::index_in, core::index_in, core::index_in,
                              core::index_in, core::index_out);

// The result borrows v's storage, so v must outlive it and must not be resized while a kernel
// reads it.
core::index_in in(const std::vector<index>& v) { return {v.data(), static_cast<index>(v.size())}; }

double run_ms(pass kernel, const csr& a, const csr& b, std::vector<index>& out)
{
    const auto t0 = std::chrono::steady_clock::now();
    // Only the outer dimensions go in as numbers; the inner one shows only in the length of
    // b.rowptr, less one.
    const core::status s = kernel(a.rows, b.cols, in(a.rowptr), in(a.colidx), in(b.rowptr),
                                  in(b.colidx), {out.data(), static_cast<index>(out.size())});
    const auto t1 = std::chrono::steady_clock::now();
    if (!s) std::printf("kernel failed\n");
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void compare(const char* name, const csr& a, const csr& b, int rounds)
{
    std::vector<index> rowptr(a.rowptr.size());
    // This untimed pass has to come first, because the length of colidx is known only from the row
    // pointers it writes.
    core::bond1_rowptr(a.rows, b.cols, in(a.rowptr), in(a.colidx), in(b.rowptr), in(b.colidx),
                       {rowptr.data(), static_cast<index>(rowptr.size())});
    // Row pointers are 1-based, so the last one is the entry count plus one: rows of 2 and 3
    // entries give 1, 3, 6, hence 5 column indices.
    std::vector<index> colidx(static_cast<std::size_t>(rowptr.back() - 1));
    const double candidates = static_cast<double>(bench::candidates(a, b));
    // Both twins of a pass write into the same vector, sized and zeroed before timing, so neither
    // pays for first touching its pages.
    struct {
        const char* kernel;
        pass checked, unchecked;
        std::vector<index>* out;
    } passes[] = {{"bond1_rowptr", core::bond1_rowptr, core::bond1_rowptr_unchecked, &rowptr},
                  {"bond1_colidx", core::bond1_colidx, core::bond1_colidx_unchecked, &colidx}};
    for (auto& p : passes) {
        // The start value exceeds any real time, so the first round replaces it; rounds must be at
        // least 1.
        double best_c = 1e30, best_u = 1e30;
        for (int r = 0; r < rounds; r++) {
            best_c = std::min(best_c, run_ms(p.checked, a, b, *p.out));
            best_u = std::min(best_u, run_ms(p.unchecked, a, b, *p.out));
        }
        // Milliseconds times 1e6 are nanoseconds: 64 ms over 12.8 million candidates prints 5.00
        // ns/candidate.
        std::printf("%-28s %s  checked %7.2f ms (%.2f ns/candidate)  unchecked %7.2f ms  ratio %.3f\n",
                    name, p.kernel, best_c, best_c * 1e6 / candidates, best_u, best_c / best_u);
    }
}

}  // namespace

int main()
{
    const csr ra = bench::random_csr(200000, 200000, 8, 1), rb = bench::random_csr(200000, 200000, 8, 2);
    compare("random 200000x8 * 200000x8", ra, rb, 30);
    const csr lap = bench::laplacian_2d(700);
    compare("laplacian 700x700 squared", lap, lap, 60);
}
