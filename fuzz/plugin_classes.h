// plugin_classes.h: the class byte, flags and recipes of a plug-in argument in the byte code of
// plugin_fuzz.cpp, one list for the fuzz target (which makes the arrays) and the corpus generator
// (which writes the bytes): X(code, mxClassID) in the order of the codes.
#pragma once

#include <cstddef>
#include <cstdint>

#define FZ_PLUGIN_CLASSES(X)                                                                        \
    X(dbl, mxDOUBLE_CLASS)                                                                          \
    X(single, mxSINGLE_CLASS)                                                                       \
    X(i8, mxINT8_CLASS)                                                                             \
    X(u8, mxUINT8_CLASS)                                                                            \
    X(i16, mxINT16_CLASS)                                                                           \
    X(u16, mxUINT16_CLASS)                                                                          \
    X(i32, mxINT32_CLASS)                                                                           \
    X(u32, mxUINT32_CLASS)                                                                          \
    X(i64, mxINT64_CLASS)                                                                           \
    X(u64, mxUINT64_CLASS)                                                                          \
    X(chr, mxCHAR_CLASS)                                                                            \
    X(logical, mxLOGICAL_CLASS)                                                                     \
    X(cell, mxCELL_CLASS)                                                                           \
    X(strct, mxSTRUCT_CLASS)                                                                        \
    X(function, mxFUNCTION_CLASS)

namespace fz {

// The class codes; the byte read is taken modulo class_count.
enum class_code : int {
#define FZ_CLASS_CODE(code, id) code,
    FZ_PLUGIN_CLASSES(FZ_CLASS_CODE)
#undef FZ_CLASS_CODE
    class_count
};

// The flags byte of an argument.
enum arg_flag : int {
    f_complex = 1,
    f_sparse = 2,
    f_huge_empty = 4,  // no elements, one extent far past what the data holds (huge_extent)
    f_recipe = 8,      // sizes as numbers, elements from a recipe instead of one number each
};

// The extent of an f_huge_empty argument from its rows and columns (bit 1 of rows: 0-by-extent,
// else extent-by-0). Bit 2 of rows clear: past every real size (2^62, bit 0: SIZE_MAX); set:
// 2^(20+4c) (+1 with bit 0) for c = cols mod 8, 2^20 .. 2^48, a size every check lets through,
// as zeros(0, 2^40) holds nothing, so that a loop whose trip count is that extent shows up.
inline std::size_t huge_extent(std::size_t rows, std::size_t cols)
{
    if (!(rows & 4)) return rows & 1 ? SIZE_MAX : std::size_t{1} << 62;
    return (std::size_t{1} << (20 + 4 * (cols % 8))) + (rows & 1);
}

// The most elements the recipes of one call make, in all (128 kB of doubles): enough for lists of
// hundreds of rows and for the work that makes a pass split its rows among threads, and few
// enough that every product term of the call's arrays is formed in seconds under the sanitizers
// (A's 8K entries each selecting B's one row of 8K: 2^26 terms, about 8 s; 2^30 took 112 s).
constexpr long long recipe_max_elements = 1 << 14;

// A recipe: code byte, numbers a and b, seed byte; element k (column-major) of n is
enum recipe_code : int {
    r_const,   // a
    r_ramp,    // a + k*b
    r_steps,   // a, then each the last plus 0..b (b clamped to 0..2^20): row pointers
    r_random,  // a + 0..b (b clamped to 0..2^40)
    r_perm,    // a + a permutation of 0..n-1
    r_cycle,   // a + k mod b (b < 1: 1)
    recipe_count
};

}  // namespace fz
