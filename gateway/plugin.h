// plugin.h: what a plug-in's gateway source includes: the frame and the back end it is built for.
//
// The back end is the folder of gateway/ that the build puts on the include path (gateway/mex
// for the MEX interface, gateway/oct for Octave's own), so one gateway source makes every kind
// of module; its backend.h defines PLUGIN(name), the module's entry point.
#pragma once

#include "gateway/frame.h"

#include "backend.h"
