// values_fuzz.cpp: fuzz target of A's values by product term (expand_vals, expand_vals_colidx).
//
// Input: mode byte (bit 0: with colidx; bit 1: output shapes and row count as the gateway makes
// them), n, block, states, rowptrA, colidxA, the columns of valsA and their values, rowptrB,
// colidxB, the room for terms. An accepted call is compared with the plain term walk; a call
// whose every read is in range and whose terms fit must be accepted.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/values.h"
#include "fuzz_bytes.h"
#include "tests/support/values_reference.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
constexpr double sentinel = -7777.5;

using fz::in;
using fz::out;

using fz::same;

int one_input(const std::uint8_t* data, std::size_t size)
{
    fz::reader r{data, size};
    const std::uint8_t mode = r.byte();
    const bool with_colidx = mode & 1, gateway = mode & 2;
    const index n = r.i(), block = r.i();
    // states: the rows of valsA, never negative
    const index states = gateway ? r.byte() % 6 : std::max<index>(r.i(), 0);
    const index out_rows = gateway ? (r.byte() & 1 || states <= 1 ? 1 : states) : r.i();
    const vec ap = r.ints(10), aj = r.ints(20);
    // valsA: states x cols, a whole number of columns (none when the states are many)
    const std::size_t cols = states <= 5 ? r.len(12) : r.len(40) / static_cast<std::uint64_t>(states);
    std::vector<double> ax(cols * static_cast<std::size_t>(states));
    for (double& x : ax) x = r.num().d;
    const vec bp = r.ints(10), bj = r.ints(20);
    const std::size_t room_terms = r.len(40);
    std::vector<double> tx(gateway && out_rows >= 1 && out_rows <= 5 ? room_terms * out_rows : r.len(60), sentinel);
    vec tj(gateway ? room_terms : r.len(40), -7777);

    // What must be accepted: every read in range, and the terms within the room.
    const index rows_b = bp.empty() ? 0 : static_cast<index>(bp.size()) - 1;
    bool valid = states >= 1 && block >= 1 && (out_rows == 1 || out_rows == states) &&
                 (n < 0 || ap.size() >= static_cast<std::size_t>(n) + 1);
    unsigned __int128 nterms = 0;
    for (index i = 1; valid && i <= n; i++) {
        const index pa = ap[i - 1], pe = ap[i];
        if (pe <= pa) continue;
        valid = pa >= 1 && pe - 1 <= static_cast<index>(aj.size()) && pe - 1 <= static_cast<index>(ax.size()) / states;
        for (index l = pa; valid && l < pe; l++) {
            const index k = aj[l - 1];
            valid = k >= 1 && k <= rows_b;
            if (!valid || bp[k] <= bp[k - 1]) continue;
            if (with_colidx) valid = bp[k - 1] >= 1 && bp[k] - 1 <= static_cast<index>(bj.size());
            nterms += static_cast<std::uint64_t>(bp[k]) - static_cast<std::uint64_t>(bp[k - 1]);
        }
    }
    const std::size_t room = valid ? std::min(tx.size() / out_rows, with_colidx ? tj.size() : SIZE_MAX) : 0;
    const bool fits = valid && nterms <= room;

    // The host's zeros where the terms go (summed cells add into them), a mark past them.
    if (fits) std::fill_n(tx.begin(), static_cast<std::size_t>(nterms) * out_rows, 0.0);
    // The views as the frame builds them from bond1_vals_colidx's inputs, with their positions.
    const spk::tensor_in a{in(ap, 3), in(aj, 4), static_cast<index>(aj.size()), in(ax, 5), states};
    const spk::tensor_in b{in(bp, 6), in(bj, 7), static_cast<index>(bj.size()), {}, 0};
    const spk::term_layout how{{block, 11}, {out_rows, 12}};
    const spk::status s = with_colidx ? spk::expand_vals_colidx(n, how, a, b, out(tx, 10), out(tj, 10))
                                       : spk::expand_vals(n, how, a, b, out(tx, 10));
    if (s.code == spk::status::bad_input) {
        const int named = s.why.input;  // a refusal names one of the inputs the views came from
        FZ_CHECK(named == 3 || named == 4 || named == 5 || named == 6 || named == 7 || (named >= 10 && named <= 12));
    }
    if (fits && (states - 1) / block < (1 << 20)) FZ_CHECK(s);  // a block table surely allocated
    if (!s) return 0;
    FZ_CHECK(fits);

    // The plain walk: ref::terms reads B's row pointers only, as expand_vals does.
    const ref::csr ra{vec(ap.begin(), ap.begin() + std::max<index>(n, 0) + (n >= 0)), aj};
    const auto terms = n > 0 ? ref::terms(ra, ref::csr{bp, bj}) : std::vector<ref::term>{};
    FZ_CHECK(terms.size() == static_cast<std::size_t>(nterms));
    // Sums are compared bit for bit where the reference's order is the kernel's: blocks of fewer
    // than four states, or values whose sums are exact in any order.
    const bool exact_sums = block < 4 || std::all_of(ax.begin(), ax.end(), [](double x) {
                                return std::isfinite(x) && std::fabs(x) <= 1e15 && std::floor(2 * x) == 2 * x;
                            });
    for (std::size_t p = 0; p < terms.size(); p++) {
        const double* x = ax.data() + (terms[p].l - 1) * states;
        const double* cell = tx.data() + p * out_rows;
        if (with_colidx) FZ_CHECK(tj[p] == bj[terms[p].q - 1]);
        if (out_rows == 1) {
            double want = 0;
            for (index f = 0; f < states; f += block) {
                double blk = 0;
                for (index st = f; st < std::min(f + block, states); st++) blk += x[st];
                want += blk;
            }
            if (exact_sums) FZ_CHECK(same(cell[0], want));
        } else {
            for (index st = 0; st < states; st++) FZ_CHECK(same(cell[st], x[st]));
        }
    }
    // nothing past the last term is touched
    for (std::size_t e = terms.size() * out_rows; e < tx.size(); e++) FZ_CHECK(same(tx[e], sentinel));
    if (with_colidx)
        for (std::size_t e = terms.size(); e < tj.size(); e++) FZ_CHECK(tj[e] == -7777);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return one_input(data, size); }
