// spans.h: views over test vectors, as the gateway frame hands them to the kernels.
#pragma once

#include <vector>

#include "core/layout.h"

namespace support {

// A view of v (null when empty) stamped with the input position arg.
template <class T>
spk::span<const T> in(const std::vector<T>& v, int arg = 0)
{
    return {v.empty() ? nullptr : v.data(), static_cast<spk::index>(v.size()), arg};
}
template <class T>
spk::span<T> out(std::vector<T>& v, int arg = 0)
{
    return {v.empty() ? nullptr : v.data(), static_cast<spk::index>(v.size()), arg};
}

}  // namespace support
