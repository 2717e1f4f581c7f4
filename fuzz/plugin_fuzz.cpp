// plugin_fuzz.cpp: fuzz target of one plug-in (PLUGIN_NAME, loaded from MODULE_PATH) called
// through the stand-in host with any arguments.
//
// Input: the call byte, nrhs byte (high bit clear: the plug-in's input count, else
// 0 .. max_inputs+1), then per argument: class byte (a code of plugin_classes.h), flags byte (bit 0
// complex, bit 1 sparse, bit 2 an empty array with a huge extent (plugin_classes.h), bit 3 a
// recipe), rows and columns bytes (0..7), and the elements as numbers of fuzz_bytes.h, converted
// to the class. A recipe argument has its rows and columns as numbers instead and, instead of its
// elements, a recipe: code byte, numbers a and b, seed byte (plugin_classes.h), so that one short
// input makes lists of hundreds of rows. The recipe arguments of one call make at most
// recipe_max_elements elements together, so that what a call may rightly do (every product term
// of its arrays) stays within seconds and a call that runs longer is a loop over a size alone.
// The call byte: bits 0-3 nlhs (modulo outputs+2), bits 4-7 the environment variable
// SPK_THREADS for the call: 1..4 from bits 4-5; bit 6 unset; bit 7 a value the frame must take
// as 1 ("", "0", "2x" or "257" from bits 4-5).
// Every call must return or raise an error with a "MATLAB:" identifier, misuse nothing of the
// host, fill every output slot it returns, and leave no array behind.
#include <algorithm>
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

std::uint64_t splitmix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The n elements of a recipe (plugin_classes.h), read from r.
std::vector<fz::number> recipe(fz::reader& r, std::size_t n)
{
    const int code = r.byte() % fz::recipe_count;
    const fz::number a = r.num(), b = r.num();
    std::uint64_t rng = r.byte();
    std::vector<fz::number> v(n);
    if (code == fz::r_const) {
        std::fill(v.begin(), v.end(), a);
        return v;
    }
    std::vector<std::uint64_t> perm;
    if (code == fz::r_perm) {
        perm.resize(n);
        for (std::size_t k = 0; k < n; k++) perm[k] = k;
        for (std::size_t k = n; k > 1; k--) std::swap(perm[k - 1], perm[splitmix(rng) % k]);
    }
    const auto clamp = [&](std::uint64_t hi) { return static_cast<std::uint64_t>(std::clamp<fz::index>(b.i, 0, static_cast<fz::index>(hi))); };
    const std::uint64_t ua = static_cast<std::uint64_t>(a.i), ub = static_cast<std::uint64_t>(b.i);
    std::uint64_t last = ua;  // wrapping arithmetic: any a and b make some array
    for (std::size_t k = 0; k < n; k++) {
        std::uint64_t x = 0;
        switch (code) {
        case fz::r_ramp: x = ua + k * ub; break;
        case fz::r_steps: x = k == 0 ? ua : last + splitmix(rng) % (clamp(1 << 20) + 1); break;
        case fz::r_random: x = ua + splitmix(rng) % (clamp(std::uint64_t{1} << 40) + 1); break;
        case fz::r_perm: x = ua + perm[k]; break;
        default: x = ua + k % std::max<std::uint64_t>(clamp(INT64_MAX), 1); break;
        }
        last = x;
        const fz::index i = static_cast<fz::index>(x);
        v[k] = {i, static_cast<double>(i)};
    }
    return v;
}

// budget: the recipe elements the call's arguments may still make (recipe_max_elements in all).
standin::array argument(fz::reader& r, std::size_t& budget)
{
    const mxClassID c = classes[r.byte() % nclasses];
    const std::uint8_t flags = r.byte();
    std::size_t rows = 0, cols = 0;
    if (flags & fz::f_recipe) {  // sizes as numbers, within what the call's budget has left
        const auto size = [&] { return static_cast<std::size_t>(std::clamp<fz::index>(r.i(), 0, fz::recipe_max_elements)); };
        rows = size();
        cols = std::min(size(), budget);
        if (cols > 0) rows = std::min(rows, budget / cols);
        if (!(flags & fz::f_huge_empty)) budget -= rows * cols;
    } else {
        rows = r.byte() % 8;
        cols = r.byte() % 8;
    }
    if (flags & fz::f_huge_empty) {  // no elements, one extent far past what the data holds
        const std::size_t huge = fz::huge_extent(rows, cols);
        rows & 2 ? (rows = 0, cols = huge) : (rows = huge, cols = 0);
    }
    standin::array a = standin::make(c, rows, cols, flags & fz::f_complex, flags & fz::f_sparse);
    const std::size_t n = rows * cols;
    if (flags & fz::f_recipe) {
        const std::vector<fz::number> v = recipe(r, n);
        for (std::size_t k = 0; k < n; k++) store(c, mxGetData(a.get()), k, v[k]);
    } else {
        for (std::size_t k = 0; k < n; k++) store(c, mxGetData(a.get()), k, r.num());
    }
    return a;
}

// SPK_THREADS for the next call, from the high half of the call byte.
void set_threads(int h)
{
    static const char* const odd[] = {"", "0", "2x", "257"};
    static const char* const counts[] = {"1", "2", "3", "4"};
    if (h & 8)
        setenv("SPK_THREADS", odd[h & 3], 1);
    else if (h & 4)
        unsetenv("SPK_THREADS");
    else
        setenv("SPK_THREADS", counts[h & 3], 1);
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    static const gw::entry& row = this_plugin();
    static const standin::module mod(MODULE_PATH);
    fz::reader r{data, size};
    const std::uint8_t how = r.byte();
    const int nlhs = (how & 0x0F) % (row.outputs + 2);
    set_threads(how >> 4);
    const std::uint8_t rhs = r.byte();
    const int nrhs = rhs & 0x80 ? rhs % (gw::max_inputs + 2) : row.inputs;

    const std::size_t before = standin::live_arrays();
    {
        std::vector<standin::array> args;
        std::vector<const mxArray*> list;
        std::size_t budget = fz::recipe_max_elements;
        for (int k = 0; k < nrhs; k++) {
            args.push_back(argument(r, budget));
            list.push_back(args.back().get());
        }
        const std::size_t with_args = standin::live_arrays();
        const standin::outcome o = mod.call(nlhs, list);
        FZ_CHECK(o.faults.empty());
        std::size_t returned = 0;
        if (o.raised) {
            // a plug-in's own error, never one of the host's generic ones: "MATLAB:..." for the
            // fourteen, "spk:..." for what the project adds
            FZ_CHECK((o.id.rfind("MATLAB:", 0) == 0 && o.id.size() > 7) || (o.id.rfind("spk:", 0) == 0 && o.id.size() > 4));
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
