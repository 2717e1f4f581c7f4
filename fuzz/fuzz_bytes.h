// fuzz_bytes.h: the byte code every fuzz target reads (and the corpus generator writes), and the
// finding report.
//
// A number is one tag byte: 0x00..0xEF stand for -16..223 (sizes, indices and small values),
// and the tags above for the edge values that small bytes cannot reach. The stream reads as
// zeros once the input is used up, so every prefix of an input is an input.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/layout.h"
#include "tests/support/spans.h"

namespace fz {

using index = std::int64_t;

enum tag : std::uint8_t {
    t_raw = 0xF0,  // the next 8 bytes, little-endian
    t_max,         // INT64_MAX
    t_min,         // INT64_MIN
    t_nan,
    t_inf,
    t_ninf,
    t_half,        // 0.5: not a whole number
    t_2p60,        // 2^60: the first size no array can have
    t_2p62,
    t_2p31,        // 2^31: past 32-bit counts
    t_m1e6,        // -10^6
    t_big,         // 10^15: whole, in int64 and double
    t_2p20,        // 2^20, 2^32, 2^40: sizes that pass every check yet dwarf a small input's data
    t_2p32,
    t_2p40,
};
constexpr int small_base = 16;  // byte b < t_raw is b - 16

// A number as the code has it: integer part and, for the float-only tags, a double.
struct number {
    index i = 0;
    double d = 0;
};

struct reader {
    const std::uint8_t* p;
    std::size_t n;

    std::uint8_t byte()
    {
        if (n == 0) return 0;
        n--;
        return *p++;
    }
    bool empty() const { return n == 0; }

    number num()
    {
        const std::uint8_t b = byte();
        if (b < t_raw) return {b - small_base, static_cast<double>(b - small_base)};
        switch (b) {
        case t_raw: {
            std::uint64_t u = 0;
            for (int k = 0; k < 8; k++) u |= static_cast<std::uint64_t>(byte()) << (8 * k);
            const index i = static_cast<index>(u);
            return {i, static_cast<double>(i)};
        }
        case t_max: return {INT64_MAX, 9223372036854775807.0};
        case t_min: return {INT64_MIN, -9223372036854775808.0};
        case t_nan: return {0, std::numeric_limits<double>::quiet_NaN()};
        case t_inf: return {INT64_MAX, std::numeric_limits<double>::infinity()};
        case t_ninf: return {INT64_MIN, -std::numeric_limits<double>::infinity()};
        case t_half: return {0, 0.5};
        case t_2p60: return {index{1} << 60, std::ldexp(1.0, 60)};
        case t_2p62: return {index{1} << 62, std::ldexp(1.0, 62)};
        case t_2p31: return {index{1} << 31, std::ldexp(1.0, 31)};
        case t_m1e6: return {-1000000, -1e6};
        case t_2p20: return {index{1} << 20, std::ldexp(1.0, 20)};
        case t_2p32: return {index{1} << 32, std::ldexp(1.0, 32)};
        case t_2p40: return {index{1} << 40, std::ldexp(1.0, 40)};
        default: return {1000000000000000, 1e15};
        }
    }
    index i() { return num().i; }

    // A length: 0..max_len from one byte, so arrays stay small enough for the references.
    std::size_t len(std::size_t max_len) { return byte() % (max_len + 1); }

    std::vector<index> ints(std::size_t max_len)
    {
        std::vector<index> v(len(max_len));
        for (auto& x : v) x = i();
        return v;
    }
};

// The matching writer, for the corpus generator.
struct writer {
    std::vector<std::uint8_t> b;
    writer& byte(int x)
    {
        b.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    writer& num(index x)  // small values as one byte, the rest raw
    {
        if (x >= -small_base && x < t_raw - small_base) return byte(static_cast<int>(x + small_base));
        byte(t_raw);
        for (int k = 0; k < 8; k++) byte(static_cast<int>((static_cast<std::uint64_t>(x) >> (8 * k)) & 0xFF));
        return *this;
    }
    writer& ints(const std::vector<index>& v)
    {
        byte(static_cast<int>(v.size()));
        for (index x : v) num(x);
        return *this;
    }
};

// A broken property: the fuzzer records the input that led here.
[[noreturn]] inline void finding(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "FINDING %s:%d: %s\n", file, line, what);
    std::abort();
}

// Spans over the harness's vectors, as the gateway hands them to the kernels (null when empty),
// stamped with the input position arg.
using support::in;
using support::out;

// The same double bit for bit, any NaN matching any NaN.
inline bool same(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }

}  // namespace fz

#define FZ_CHECK(cond) \
    do {               \
        if (!(cond)) fz::finding(__FILE__, __LINE__, #cond); \
    } while (0)

// Once in every fuzz target: allocations the allocator cannot or may not make come back null, as
// the host's allocator does, instead of stopping the run: the kernels must turn them into
// out_of_memory. Above 256 MB an allocation counts as failed, so that no input exhausts the machine or the time
// limit (a table that large is filled in seconds under the sanitizers).
#define FZ_SANITIZER_OPTIONS                                                      \
    extern "C" const char* __asan_default_options()                               \
    {                                                                             \
        return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1"; \
    }
