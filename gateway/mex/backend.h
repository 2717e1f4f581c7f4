// backend.h (MEX): a call of a plug-in through the MEX interface, and its entry point.
#pragma once

#include "gateway/catalogue.h"
#include "gateway/host.h"
#include "mex.h"

namespace gw {

struct call {
    int room;  // output slots the host gave: max(1, nlhs)
    mxArray** plhs;
    const mxArray** prhs;
    mxArray* out[max_outputs] = {};
    mxArray* packed[max_outputs] = {};  // rooms kept readable for a pack (remake), destroyed at the end
    int created = 0;
};

}  // namespace gw

#if defined(__GNUC__) || defined(__clang__)
#define GW_EXPORT extern "C" __attribute__((visibility("default")))
#elif defined(_MSC_VER)
#define GW_EXPORT extern "C" __declspec(dllexport)
#endif

// Defines mexFunction for the plug-in `name` around the body that follows, over frame `g`.
#define PLUGIN(name)                                                                       \
    static void plugin_body(gw::frame& g);                                                 \
    GW_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) \
    {                                                                                      \
        gw::call c{nlhs > 1 ? nlhs : 1, plhs, prhs};                                       \
        gw::frame g(gw::plugin::name, nlhs, nrhs, c);                                      \
        if (!g.failed()) plugin_body(g);                                                   \
        g.finish();                                                                        \
    }                                                                                      \
    static void plugin_body(gw::frame& g)
