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

std::recursive_mutex& encoder_mutex()
{
    return g_encoder_mutex;
}

} // namespace kesa
