// hook.h: what a module built for tests exports beside mexFunction: the setter of its own scratch
// failure hook (spk::set_scratch_fails), which the stand-in host calls after loading it.
#pragma once

// Exported explicitly: the modules are compiled with hidden visibility.
extern "C" __attribute__((visibility("default"))) void spk_set_scratch_fails(bool (*fails)());
