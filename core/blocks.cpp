// blocks.cpp: splitting rows into blocks of about equal cost.
#include "blocks.h"

#include <algorithm>

namespace spk {

void split_rows(const std::uint64_t* cum, index n, int nb, index* bounds)
{
    const double total = static_cast<double>(cum[n]);
    bounds[0] = 1;
    for (int k = 1; k < nb; k++) {
        // Block k starts after the first row that brings the running cost to k/nb of the total.
        const double target = total * k / nb;
        const std::uint64_t* at =
            std::lower_bound(cum, cum + n + 1, target, [](std::uint64_t c, double t) { return static_cast<double>(c) < t; });
        bounds[k] = std::max<index>(bounds[k - 1], std::min<index>(at - cum + 1, n + 1));
    }
    bounds[nb] = n + 1;
}

}  // namespace spk
