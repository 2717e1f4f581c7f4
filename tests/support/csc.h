// csc.h: a host sparse matrix for tests, as the host keeps it: 0-based compressed columns.
#pragma once

#include <cstddef>
#include <vector>

#include "core/layout.h"

namespace support {

struct csc {
    spk::index rows = 0, cols = 0;
    std::vector<spk::index> colptr{0}, rowidx;
    std::vector<double> x;
    // The view a gateway hands the kernels, stamped with the input position arg.
    spk::csc_in in(int arg = 1) const
    {
        return {rows, cols, colptr.data(), rowidx.data(), x.data(), nullptr, static_cast<spk::index>(rowidx.size()), arg};
    }
    // The dense matrix, column-major, repeats summed.
    std::vector<double> dense() const
    {
        std::vector<double> d(static_cast<std::size_t>(rows * cols));
        for (spk::index j = 0; j < cols; j++)
            for (spk::index e = colptr[j]; e < colptr[j + 1]; e++) d[j * rows + rowidx[e]] += x[e];
        return d;
    }
};

}  // namespace support
