// backend.h (Octave): a call of a plug-in through Octave's own C++ interface, and its entry point.
//
// The same gateway as the MEX module, compiled as an Octave function: inputs are read in place,
// outputs are created as Octave arrays and returned as they are, without the copy that Octave
// makes of every array a MEX module returns.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include <octave/oct.h>

#include "gateway/catalogue.h"
#include "gateway/host.h"

namespace gw {

// Rooms (outputs made at a bound) come from the C allocator, so that a cut shrinks them where
// they lie (realloc) and hands them to an array: libstdc++'s operator delete, with which
// Octave's arrays free their memory, is free(). A sanitizer's allocator tells the two apart,
// so under it rooms come from operator new and a cut copies.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool rooms_shrink = false;
inline void* new_room(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }
inline void free_room(void* p) { ::operator delete(p); }
#else
constexpr bool rooms_shrink = true;
inline void* new_room(std::size_t bytes) { return std::malloc(bytes); }
inline void free_room(void* p) { std::free(p); }
#endif

// An output, held as an array while the kernel writes it and made a value at the end: a value
// made from a 1-by-1 array becomes a scalar of its own, which the kernel would not see.
struct out_array {
    array_class cls = array_class::other;  // dbl, i64, u64 or cell
    bool sparse = false;                   // a dbl held in sp
    NDArray dbl;
    int64NDArray i64;
    uint64NDArray u64;
    SparseMatrix sp;
    // An output made at a bound (create_room) is written here until its cut shrinks it to its
    // final size and hands it to an array: Octave's arrays free their memory by their own
    // length, so a larger one cannot be handed over, and Octave copies a slice of one on a
    // single thread.
    struct room_free {
        void operator()(void* p) const { free_room(p); }
    };
    std::unique_ptr<void, room_free> room;
    std::unique_ptr<void, room_free> packed;  // a room kept readable for a pack (remake)
    std::vector<out_array> elements;  // of a cell
    octave_value value() const;
};

struct call {
    call(const octave_value_list& a, octave_value_list& o, const char* n) : args(a), out(o), name(n) {}
    const octave_value_list& args;
    octave_value_list& out;
    const char* name;  // messages begin with it, as Octave's MEX interface does
    out_array outs[max_outputs];
    int created = 0;
    spk::stop_flag stop;  // polls Octave's interrupt state
    // The arrays that values in forms of Octave's own stand for (readable), by the value and the
    // form asked for; a map's elements stay where they are while it grows.
    mutable std::map<std::pair<const void*, bool>, octave_value> held;
};

}  // namespace gw

// The plug-in's help, from its .m help file (generated into the build).
#include "plugin_help.h"

// Defines the Octave function `name` around the body that follows, over frame `g`.
#define PLUGIN(name)                                                       \
    static void plugin_body(gw::frame& g);                                 \
    DEFUN_DLD(name, args, nargout, GW_PLUGIN_HELP)                         \
    {                                                                      \
        octave_value_list out;                                             \
        gw::call c(args, out, #name);                                             \
        gw::frame g(gw::plugin::name, nargout, args.length(), c);          \
        if (!g.failed()) plugin_body(g);                                   \
        g.finish();                                                        \
        return out;                                                        \
    }                                                                      \
    static void plugin_body(gw::frame& g)
