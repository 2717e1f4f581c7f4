// values_reference.h: plain reference of A's values by product term of C = A*B, for the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/pattern_reference.h"

namespace ref {

// One product term: A's entry l paired with B's entry q (both 1-based).
struct term {
    index l, q;
};

// The terms of A*B by the definition: A's rows ascending, A's entries, then B's, in storage order.
inline std::vector<term> terms(const csr& a, const csr& b)
{
    std::vector<term> t;
    for (index i = 0; i < a.rows(); i++)
        for (index l = a.rowptr[i]; l < a.rowptr[i + 1]; l++) {
            const index k = a.colidx[l - 1];
            for (index q = b.rowptr[k - 1]; q < b.rowptr[k]; q++) t.push_back({l, q});
        }
    return t;
}

struct expanded {
    std::vector<double> vals;    // out_rows-by-nterms, column-major
    std::vector<index> colidx;   // nterms
};

// term_vals and term_colidx with room for nterms terms. Summed (or with one state), each block
// of `block` states is summed left to right from 0 and added into the cell, block after block:
// the kernel's order wherever a block has fewer than four states.
inline expanded expand(const csr& a, const csr& b, const std::vector<double>& vals_a, index states,
                       index nterms, index block, bool sum)
{
    const index rows = sum || states == 1 ? 1 : states;
    expanded e{std::vector<double>(static_cast<std::size_t>(rows * nterms), 0.0),
               std::vector<index>(static_cast<std::size_t>(nterms), 0)};
    index p = 0;
    for (const term& t : terms(a, b)) {
        const double* x = vals_a.data() + (t.l - 1) * states;
        e.colidx[static_cast<std::size_t>(p)] = b.colidx[static_cast<std::size_t>(t.q - 1)];
        double* cell = e.vals.data() + p * rows;
        if (rows == 1) {
            for (index f = 0; f < states; f += block) {
                double s = 0;
                for (index st = f; st < std::min(f + block, states); st++) s += x[st];
                cell[0] += s;
            }
        } else {
            std::copy_n(x, states, cell);
        }
        p++;
    }
    return e;
}

// rows-by-cols doubles: small whole numbers (exact in any order of summation), negative zeros
// and, when `wide`, values whose sums depend on the order.
inline std::vector<double> random_values(std::mt19937_64& rng, index rows, index cols, bool wide)
{
    std::vector<double> v(static_cast<std::size_t>(rows * cols));
    std::uniform_int_distribution<int> pick(-20, 20);
    std::uniform_real_distribution<double> real(-1, 1);
    for (double& x : v) {
        const int k = pick(rng);
        x = k == 0 ? -0.0 : wide ? real(rng) * std::ldexp(1.0, k) : k;
    }
    return v;
}

}  // namespace ref
