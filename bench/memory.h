// memory.h: the state of the memory every candidate of a benchmark gets its arrays from, set once
// for all of them.
//
// Ours and every peer take their outputs and their scratch from glibc's malloc (ours through
// operator new and calloc, CSparse through malloc and realloc, GraphBLAS and Eigen through
// malloc, scipy through numpy's), so the state is set there, for the whole process, in one of two
// modes (the one exception: the walks' scratch on threads, which our kernels map themselves
// whatever the mode, as they do in the host):
//   fresh  every block of 128 KiB or more is a mapping of its own, made when it is asked for and
//          unmapped when it is freed: each call first touches its arrays page by page, as a call
//          in a new process does (the host creates the arrays it hands a call that way). glibc's
//          threshold is held at its starting value; left alone, it rises to the size of the first
//          mapped block freed (up to 32 MiB), and later blocks come from recycled heap.
//   warm   every block comes from the heap, which keeps all that is freed (no mapping, no trim):
//          a call right after one that freed blocks of its sizes gets them back, touched, as a
//          long-running process recycles its memory.
// Both keep every thread on the main arena: a thread's own arena maps its large blocks even when
// the main one may not, so warm would not be warm on threads.
//
// A subprocess (scipy's python) gets the same settings from its environment (memory_env), which
// glibc reads at its start.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <string>

namespace bench {

enum class memory { fresh, warm };

inline const char* name(memory m) { return m == memory::fresh ? "fresh" : "warm"; }

struct malloc_setting {
    int param;          // mallopt's
    const char* env;    // the environment variable of the same setting
    long long fresh, warm;
};

// -1: no trim at all (the environment takes it as the largest size).
inline constexpr malloc_setting malloc_settings[] = {
    {M_ARENA_MAX, "MALLOC_ARENA_MAX", 1, 1},
    {M_MMAP_THRESHOLD, "MALLOC_MMAP_THRESHOLD_", 128 << 10, 128 << 10},
    {M_MMAP_MAX, "MALLOC_MMAP_MAX_", 1 << 16, 0},
    {M_TRIM_THRESHOLD, "MALLOC_TRIM_THRESHOLD_", 128 << 10, -1},
};

inline long long for_mode(const malloc_setting& s, memory m) { return m == memory::fresh ? s.fresh : s.warm; }

// Sets mode m for this process; false when glibc refuses a setting. Call it before any thread is
// made (the arena setting holds for threads that have no arena yet).
inline bool use_memory(memory m)
{
    bool ok = true;
    for (const malloc_setting& s : malloc_settings) ok = mallopt(s.param, static_cast<int>(for_mode(s, m))) == 1 && ok;
    return ok;
}

// The settings of mode m as environment assignments for a command line: "MALLOC_ARENA_MAX=1 ...".
inline std::string memory_env(memory m)
{
    std::string env;
    for (const malloc_setting& s : malloc_settings) {
        const long long v = for_mode(s, m);
        env += std::string(s.env) + "=" + (v < 0 ? std::to_string(SIZE_MAX) : std::to_string(v)) + " ";
    }
    return env;
}

// Bytes the heap holds, the free part of them, and bytes in blocks mapped on their own. In fresh
// memory the free part must stay small: malloc serves a large block from free heap room that fits
// it before it maps a new one.
struct memory_held {
    double heap, heap_free, mapped;
};
inline memory_held held()
{
    const struct mallinfo2 mi = mallinfo2();
    return {static_cast<double>(mi.arena), static_cast<double>(mi.fordblks), static_cast<double>(mi.hblkhd)};
}

}  // namespace bench
