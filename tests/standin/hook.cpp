// hook.cpp: compiled into every module built for tests (the stand-in's and the fuzz build's, never
// a host's), so that the test host can set the module's scratch failure hook.
#include "hook.h"

#include "core/scratch.h"

void spk_set_scratch_fails(bool (*fails)()) { spk::set_scratch_fails(fails); }
