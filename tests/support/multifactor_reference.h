// multifactor_reference.h: plain references of the multi-factor patterns, for tests and benchmarks.
//
// Each contraction step is done by its definition: every tuple of a row, every entry of the B
// row it selects, the columns below the bound filtered out, a tuple kept when a linear search
// of its row does not find it. Ranks come from enumerating the sorted tuples in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace mfref {

using index = std::int64_t;
using tuple = std::vector<index>;
using tensor = std::vector<std::vector<tuple>>;  // rows of tuples, in order of discovery

struct csr {
    std::vector<index> rowptr, colidx;  // 1-based
};

// Each tuple x of each row selects row x[J] of b; each column k (k >= x[J+1] when sorted) gives
// x with x[J] = k, appended to the row unless it is there already.
inline tensor step(const tensor& left, const csr& b, std::size_t J, bool sorted)
{
    tensor out(left.size());
    for (std::size_t i = 0; i < left.size(); i++)
        for (const tuple& x : left[i])
            for (index q = b.rowptr[static_cast<std::size_t>(x[J] - 1)]; q < b.rowptr[static_cast<std::size_t>(x[J])]; q++) {
                tuple y = x;
                y[J] = b.colidx[static_cast<std::size_t>(q - 1)];
                if (sorted && y[J] < x[J + 1]) continue;
                if (std::find(out[i].begin(), out[i].end(), y) == out[i].end()) out[i].push_back(y);
            }
    return out;
}

// Row pointers of a tensor, from 1.
inline std::vector<index> rowptr_of(const tensor& t)
{
    std::vector<index> p{1};
    for (const auto& row : t) p.push_back(p.back() + static_cast<index>(row.size()));
    return p;
}

// The k-tuples as a column-major nnz-by-k list, with `extra` zero rows after.
inline std::vector<index> colidx_of(const tensor& t, std::size_t k, index extra = 0)
{
    std::vector<tuple> all;
    for (const auto& row : t) all.insert(all.end(), row.begin(), row.end());
    const std::size_t ld = all.size() + static_cast<std::size_t>(extra);
    std::vector<index> c(ld * k, 0);
    for (std::size_t p = 0; p < all.size(); p++)
        for (std::size_t j = 0; j < k; j++) c[j * ld + p] = all[p][j];
    return c;
}

// Rank of every sorted tuple (a <= b or a <= b <= c) of 1..nk, by enumeration in order.
inline std::map<tuple, index> pair_ranks(index nk)
{
    std::map<tuple, index> r;
    index n = 0;
    for (index a = 1; a <= nk; a++)
        for (index b = a; b <= nk; b++) r[{a, b}] = ++n;
    return r;
}
inline std::map<tuple, index> triple_ranks(index nk)
{
    std::map<tuple, index> r;
    index n = 0;
    for (index a = 1; a <= nk; a++)
        for (index b = a; b <= nk; b++)
            for (index c = b; c <= nk; c++) r[{a, b, c}] = ++n;
    return r;
}

// R's tuples with the rank in front: (k1, k2) -> (rank(k2,k1), k1, k2), and likewise for triples.
inline tensor ranked_pairs(const tensor& r, index nk)
{
    const auto rank = pair_ranks(nk);
    tensor out(r.size());
    for (std::size_t i = 0; i < r.size(); i++)
        for (const tuple& x : r[i]) out[i].push_back({rank.at({x[1], x[0]}), x[0], x[1]});
    return out;
}
inline tensor ranked_triples(const tensor& r, index nk)
{
    const auto rank = triple_ranks(nk);
    tensor out(r.size());
    for (std::size_t i = 0; i < r.size(); i++)
        for (const tuple& x : r[i]) out[i].push_back({rank.at({x[2], x[1], x[0]}), x[0], x[1], x[2]});
    return out;
}

// A as a tensor of k-tuples: rows rows of 0 .. 2*per_row entries, index c drawn from 1..hi[c].
inline tensor random_left(std::mt19937_64& rng, index rows, const std::vector<index>& hi, index per_row)
{
    std::uniform_int_distribution<index> len(0, 2 * per_row);
    tensor a(static_cast<std::size_t>(rows));
    for (auto& row : a)
        for (index e = len(rng); e > 0; e--) {
            tuple x;
            for (index h : hi) x.push_back(std::uniform_int_distribution<index>(1, h)(rng));
            row.push_back(x);
        }
    return a;
}

// rows rows of distinct columns from 1..cols, 0 .. 2*per_row of them, increasing when sorted.
inline csr random_matrix(std::mt19937_64& rng, index rows, index cols, index per_row, bool sorted)
{
    csr b{{1}, {}};
    std::uniform_int_distribution<index> len(0, std::min(2 * per_row, cols));
    for (index i = 0; i < rows; i++) {
        std::vector<index> all(static_cast<std::size_t>(cols));
        for (index c = 0; c < cols; c++) all[static_cast<std::size_t>(c)] = c + 1;
        std::shuffle(all.begin(), all.end(), rng);
        all.resize(static_cast<std::size_t>(len(rng)));
        if (sorted) std::sort(all.begin(), all.end());
        b.colidx.insert(b.colidx.end(), all.begin(), all.end());
        b.rowptr.push_back(static_cast<index>(b.colidx.size()) + 1);
    }
    return b;
}

}  // namespace mfref
