// plugin_fuzz.cpp: fuzz target of one plug-in (PLUGIN_NAME, loaded from MODULE_PATH) called
// through the stand-in host with any arguments.
//
// Input: nlhs byte (0 .. outputs+1), nrhs byte (high bit clear: the plug-in's input count,
// else 0 .. max_inputs+1), then per argument: class byte (a code of plugin_classes.h), flags byte (bit 0 complex, bit 1
// sparse, bit 2 an empty array with a huge extent), rows and columns bytes (0..7), and the
// elements as numbers of fuzz_bytes.h, converted to the class.
// Every call must return or raise an error with a "MATLAB:" identifier, misuse nothing of the
// host, fill every output slot it returns, and leave no array behind.
#include <string>

#include "fuzz_bytes.h"
#include "gateway/catalogue.h"
#include "plugin_classes.h"
#include "standin.h"

FZ_SANITIZER_OPTIONS

namespace {

// The class of each code of plugin_classes.h.
constexpr mxClassID classes[] = {
#define FZ_CLASS_ID(code, id) id,
    FZ_PLUGIN_CLASSES(FZ_CLASS_ID)
#undef FZ_CLASS_ID
};
constexpr int nclasses = fz::class_count;

const gw::entry& this_plugin()
{
    for (int k = 0; k < gw::plugin_count; k++) {
        const gw::entry& e = gw::catalogue(static_cast<gw::plugin>(k));
        if (std::string(e.name) == PLUGIN_NAME) return e;
    }
    fz::finding(__FILE__, __LINE__, "plug-in not in the catalogue");
}

template <class T>
void put(void* data, std::size_t k, T x)
{
    static_cast<T*>(data)[k] = x;
}

// The number as an element of class c: integers wrap, floats take the double (NaN, Inf, ...).
void store(mxClassID c, void* data, std::size_t k, const fz::number& x)
{
    switch (c) {
    case mxDOUBLE_CLASS: return put<double>(data, k, x.d);
    case mxSINGLE_CLASS: return put<float>(data, k, static_cast<float>(x.d));
    case mxINT8_CLASS: return put<std::int8_t>(data, k, static_cast<std::int8_t>(x.i));
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return put<std::uint8_t>(data, k, static_cast<std::uint8_t>(x.i));
    case mxINT16_CLASS: return put<std::int16_t>(data, k, static_cast<std::int16_t>(x.i));
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return put<std::uint16_t>(data, k, static_cast<std::uint16_t>(x.i));
    case mxINT32_CLASS: return put<std::int32_t>(data, k, static_cast<std::int32_t>(x.i));
    case mxUINT32_CLASS: return put<std::uint32_t>(data, k, static_cast<std::uint32_t>(x.i));
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return put<std::int64_t>(data, k, x.i);
    default: return;  // cells, structs and handles hold no numbers
    }
}

standin::array argument(fz::reader& r)
{
    const mxClassID c = classes[r.byte() % nclasses];
    const std::uint8_t flags = r.byte();
    std::size_t rows = r.byte() % 8, cols = r.byte() % 8;
    if (flags & 4) {  // no elements, one extent past every real size
        const std::size_t huge = rows & 1 ? SIZE_MAX : std::size_t{1} << 62;
        rows & 2 ? (rows = 0, cols = huge) : (rows = huge, cols = 0);
    }
    standin::array a = standin::make(c, rows, cols, flags & 1, flags & 2);
    const std::size_t n = rows * cols;
    for (std::size_t k = 0; k < n; k++) store(c, mxGetData(a.get()), k, r.num());
    return a;
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    static const gw::entry& row = this_plugin();
    static const standin::module mod(MODULE_PATH);
    fz::reader r{data, size};
    const int nlhs = r.byte() % (row.outputs + 2);
    const std::uint8_t rhs = r.byte();
    const int nrhs = rhs & 0x80 ? rhs % (gw::max_inputs + 2) : row.inputs;

    const std::size_t before = standin::live_arrays();
    {
        std::vector<standin::array> args;
        std::vector<const mxArray*> list;
        for (int k = 0; k < nrhs; k++) {
            args.push_back(argument(r));
            list.push_back(args.back().get());
        }
        const std::size_t with_args = standin::live_arrays();
        const standin::outcome o = mod.call(nlhs, list);
        FZ_CHECK(o.faults.empty());
        std::size_t returned = 0;
        if (o.raised) {
            // a plug-in's own error, never one of the host's generic ones
            FZ_CHECK(o.id.rfind("MATLAB:", 0) == 0 && o.id.size() > 7);
            FZ_CHECK(!o.text.empty());
        } else {
            FZ_CHECK(o.out.size() == static_cast<std::size_t>(nlhs > 1 ? nlhs : 1));
            for (const auto& a : o.out) {
                FZ_CHECK(a != nullptr);  // every slot the host gave is filled
                returned++;
            }
        }
        FZ_CHECK(standin::live_arrays() == with_args + returned);
    }
    FZ_CHECK(standin::live_arrays() == before);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return one_input(data, size); }
