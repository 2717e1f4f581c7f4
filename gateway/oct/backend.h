// backend.h (Octave): a call of a plug-in through Octave's own C++ interface, and its entry point.
//
// The same gateway as the MEX module, compiled as an Octave function: inputs are read in place,
// outputs are created as Octave arrays and returned as they are, without the copy that Octave
// makes of every array a MEX module returns.
#pragma once

#include <octave/oct.h>

#include "gateway/catalogue.h"
#include "gateway/host.h"

namespace gw {

// The outputs are held as arrays while the kernel writes them and go into the returned list at
// the end: a value made from a 1-by-1 array becomes a scalar of its own, which the kernel would
// not see.
struct call {
    call(const octave_value_list& a, octave_value_list& o, const char* n) : args(a), out(o), name(n) {}
    const octave_value_list& args;
    octave_value_list& out;
    const char* name;  // messages begin with it, as Octave's MEX interface does
    array_class cls[max_outputs] = {};
    NDArray dbl[max_outputs];
    int64NDArray i64[max_outputs];
    uint64NDArray u64[max_outputs];
    int created = 0;
    core::stop_flag stop;  // polls Octave's interrupt state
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
