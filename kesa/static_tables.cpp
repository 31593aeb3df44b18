// The framework's constant tables.
#include "kesa/static_tables.h"

#include "kesa/install_paths.h"

namespace kesa {

namespace {
std::recursive_mutex g_encoder_mutex;
} // namespace

const std::array<key_binding, 18> global_key_bindings = {{
    {"Delete", "Global", 0}, {"Down", "Global", 0}, {"F1", "Global", 0},    {"F2", "Global", 0},
    {"F3", "Global", 0},     {"F4", "Global", 0},   {"F5", "Global", 0},    {"F6", "Global", 0},
    {"F7", "Global", 0},     {"F8", "Global", 0},   {"F9", "Global", 0},    {"F10", "Global", 0},
    {"F11", "Global", 0},    {"F12", "Global", 0},  {"Left", "Global", 0},  {"Right", "Global", 0},
    {"Space", "Global", 0},  {"Up", "Global", 0},
}};

const char* const host_keeper_install_dir = registry_install_dir;

const std::array<const char*, 25> clip_kind_names = {
    "Empty Clip",    "Media",         "Not Supported",     "FX Stack",        "Not Supported",
    "Cue",           "Not Supported", "Not Supported",     "Not Supported",   "Input Device",
    "Not Supported", "Not Supported", "Proxy",             "Composer",        "",
    "Virtual Projector", "Particle System", "Not Supported", "Volumetric FX", "FX Graph",
    "Composition",   "Shadow Session", "Graph V2",         "Marker",          "Scheduler",
};

const char* const no_type_text = "No Type";

namespace {
/// The rgb of a full colour with the alpha given.
rgba_constant with_alpha(const rgba_constant& full, double alpha)
{
    return {full[0], full[1], full[2], alpha};
}
} // namespace

const rgba_constant red_alpha_08 = with_alpha({1.0, 0.0, 0.0, 1.0}, 0.8);
const rgba_constant cyan_alpha_08 = with_alpha({0.0, 1.0, 1.0, 1.0}, 0.8);

const std::array<const char*, 3> data_type_names = {"Scalar", "Texture", "Voxel"};

const std::array<const char*, 12> display_ident_option_keys = {
    "display_ident_dot",  "display_ident_text",      "gradient_dst_color", "gradient_dst_pos",
    "gradient_fuzzyness", "gradient_show_positions", "gradient_src_color", "gradient_src_pos",
    "gradient_type",      "output_type",             "test_pattern",       "solid_color",
};

std::recursive_mutex& encoder_mutex()
{
    return g_encoder_mutex;
}

} // namespace kesa
