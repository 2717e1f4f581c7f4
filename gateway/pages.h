// pages.h: asking the system for huge pages behind a fresh output, before its first touch.
#pragma once

#include <cstddef>

#include "core/portable.h"

namespace gw {

// The kernels' own rule (core/portable.h), for outputs the host's arrays are made of.
inline void huge_pages(void* p, std::size_t bytes) { spk::advise_huge_pages(p, bytes); }

}  // namespace gw
