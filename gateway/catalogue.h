// catalogue.h: the error catalogue: every plug-in's argument counts, identifiers and texts.
#pragma once

namespace gw {

enum class plugin {
#define GW_PLUGIN(name) name,
#include "gateway/plugins.def"
#undef GW_PLUGIN
};

// The plug-ins' names, in the order of enum plugin.
inline constexpr const char* plugin_names[] = {
#define GW_PLUGIN(name) #name,
#include "gateway/plugins.def"
#undef GW_PLUGIN
};
inline constexpr int plugin_count = sizeof plugin_names / sizeof plugin_names[0];

constexpr int max_inputs = 13;
constexpr int max_outputs = 6;

struct message {
    const char* id;
    const char* text;
};

// The further messages of the value kernels and of the scaling plug-ins.
inline constexpr message states_differ = {"MATLAB:states",
                                          "A.vals and B.vals must have the same number of rows."};
inline constexpr message product_states_differ = {"spk:bond1_product:states",
                                                  "A.vals and B.vals must have the same number of rows."};
inline constexpr message bond2_states_differ = {"spk:bond2_product:states",
                                                "A.vals, B.vals and C.vals must have the same number of rows."};
inline constexpr message mtimes_states = {"spk:bond1_product:states", "A and B must have the same number of states."};
inline constexpr message not_a_vector = {"MATLAB:rscale", "second argument is not a vector."};
inline constexpr message incompatible = {"MATLAB:rscale", "incompatible dimensions."};

struct entry {
    const char* name;
    const char* id_prefix;  // invalid inputs raise "<id_prefix>:<name>:invalidInput"
    int inputs;   // nrhs must equal this
    int outputs;  // nlhs may not exceed this
    const char* input_count_id;
    const char* input_count_text;
    const char* output_count_id;
    const char* output_count_text;
    const char* out_of_memory_id;  // null: the plug-in allocates no scratch
    const char* input_names[max_inputs];  // how messages name input k: "input k (name)"
    const message* states = &states_differ;  // what the states rule raises
    int fewest_inputs = -1;                   // nrhs may be as low as this (-1: inputs)
    const char* invalid_id = nullptr;         // the invalid-input identifier, when not the rule above
};

// Text of every out-of-memory error.
inline constexpr const char* out_of_memory_text = "Out of memory.";

const entry& catalogue(plugin p);

}  // namespace gw
