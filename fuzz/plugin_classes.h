// plugin_classes.h: the class byte of a plug-in argument in the byte code of plugin_fuzz.cpp,
// one list for the fuzz target (which makes the arrays) and the corpus generator (which writes
// the byte): X(code, mxClassID) in the order of the codes.
#pragma once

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

}  // namespace fz
