// rows_reference.h: plain references of the row gather and the block labels, and random tensors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ref {

using index = std::int64_t;

// A sparse tensor with all its index columns and states: colidx e x k, vals s x (e or more).
struct tensor {
    std::vector<index> rowptr;  // rows+1 pointers, 1-based
    index e = 0, k = 1, s = 1;  // rows of colidx, index columns, states
    std::vector<index> colidx;  // e*k, column-major
    std::vector<double> vals;   // s*ev, column-major
    index ev() const { return s > 0 ? static_cast<index>(vals.size()) / s : 0; }
    index rows() const { return static_cast<index>(rowptr.size()) - 1; }
};

// The gather by the definition, entry by entry, into outputs of the source's shapes (zeros).
// A row whose end is not above its start is empty.
inline tensor gather(const tensor& src, const std::vector<index>& pick, index n)
{
    tensor out = src;
    std::fill(out.rowptr.begin(), out.rowptr.end(), 0);
    std::fill(out.colidx.begin(), out.colidx.end(), 0);
    std::fill(out.vals.begin(), out.vals.end(), 0.0);
    out.rowptr[0] = 1;
    index t = 1;
    for (index j = 0; j < n; j++) {
        const index r = pick[static_cast<std::size_t>(j)];
        for (index p = src.rowptr[static_cast<std::size_t>(r - 1)]; p < src.rowptr[static_cast<std::size_t>(r)]; p++, t++) {
            for (index c = 0; c < src.k; c++)
                out.colidx[static_cast<std::size_t>(c * src.e + t - 1)] = src.colidx[static_cast<std::size_t>(c * src.e + p - 1)];
            for (index q = 0; q < src.s; q++)
                out.vals[static_cast<std::size_t>((t - 1) * src.s + q)] = src.vals[static_cast<std::size_t>((p - 1) * src.s + q)];
        }
        out.rowptr[static_cast<std::size_t>(j + 1)] = t;
    }
    return out;
}

// Entries of the result of a gather: the sum of the listed rows' lengths.
inline index gathered_entries(const tensor& src, const std::vector<index>& pick, index n)
{
    index t = 0;
    for (index j = 0; j < n; j++) {
        const index r = pick[static_cast<std::size_t>(j)];
        t += std::max<index>(0, src.rowptr[static_cast<std::size_t>(r)] - src.rowptr[static_cast<std::size_t>(r - 1)]);
    }
    return t;
}

// rows rows of 0..max_len entries, k index columns and s states of random content, with
// `spare` entry slots after the last row.
inline tensor random_tensor(std::mt19937_64& rng, index rows, index max_len, index k, index s, index spare)
{
    tensor t;
    t.k = k;
    t.s = s;
    std::uniform_int_distribution<index> len(0, max_len), col(1, 1000);
    std::uniform_real_distribution<double> x(-10, 10);
    t.rowptr.push_back(1);
    for (index i = 0; i < rows; i++) t.rowptr.push_back(t.rowptr.back() + len(rng));
    t.e = t.rowptr.back() - 1 + spare;
    t.colidx.resize(static_cast<std::size_t>(t.e * k));
    for (index& c : t.colidx) c = col(rng);
    t.vals.resize(static_cast<std::size_t>(t.e * s));
    for (double& v : t.vals) v = x(rng);
    return t;
}

// labels(lo .. hi) = c for every block of the grid, rows then blocks in order, by the definition.
inline std::vector<index> labels(const std::vector<index>& blkptr, index rows, index cols, index len)
{
    std::vector<index> out(static_cast<std::size_t>(len), 0);
    for (index i = 0; cols > 1 && i < rows; i++)
        for (index c = 1; c < cols; c++)
            for (index p = blkptr[static_cast<std::size_t>((c - 1) * rows + i)]; p < blkptr[static_cast<std::size_t>(c * rows + i)]; p++)
                out[static_cast<std::size_t>(p - 1)] = c;
    return out;
}

}  // namespace ref
