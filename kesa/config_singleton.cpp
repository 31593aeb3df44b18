#include "kesa/config_singleton.h"

#include "kesa/advanced_options_panel.h"
#include "kesa/kesa_utils.h"

namespace kesa {

namespace {

// Constant-initialised: the values hold their defaults before main.
toggle_item g_toggles[config_singleton::toggle_count] = {
    {21, "Disable low-res controller rendering", false, true},
    {22, "VFX realtime debug (Dev feat.)", false, true},
    {23, "Force Root Rendering", false, true},
    {24, "Vertex Tracking Shader", false, true},
    {25, "RTC Discard Parent Points", false, true},
    {26, "Multicast UDP data", true, true},
    {27, "Use new file dialog", true, true},
    {28, "VCI Threaded Async", false, true},
    {29, "VCI dual-PBO", true, true},
    {30, "VCI Threaded PBO", false, true},
    {31, "Tex Cache Recycler", true, true},
    {32, "Render Target Recycler", false, true},
    {33, "Disable RT splitting", false, true},
    {34, "Soft Silhouettes", false, true},
    {35, "Force LDR timeline", false, true},
    {36, "Canvas splitting (WIP)", false, true},
    {37, "Artnet Channel Release", true, true},
    {38, "FM Dravel Non Sync", false, true},
    {39, "SLAC Full + Clean", false, true},
    {40, "Measurement mode", true, true},
    {41, "RT Calib Passive - Non-rigid Align", false, true},
    {42, "RT Calib Passive - Rigid Align", false, true},
    {43, "x64 conversion", false, false},
    {44, "Dev Mode Debug", false, false},
    {45, "TCP unclean shutdown", false, false},
    {46, "Use Profiler V2 (WIP)", false, true},
    {47, "Convert Rec 601", false, false},
    {48, "Table id in cells", false, true},
    {49, "CUVID Async decode", false, true},
    {50, "Use SW h264 conversion", true, true},
    {51, "GL Profilers", false, false},
    {52, "Show Profilers", false, false},
    {53, "Serialized PJLink control", false, true},
    {54, "Fast Quit", false, true},
    {55, "Use Legacy P2P", false, true},
    {56, "FBX enable animation", false, true},
    {57, "SLAC Filter Y", false, true},
    {58, "Graph force update", false, true},
    {59, "Use Custom Skin", false, false},
    {60, "SLAC skip blend update", false, true},
    {61, "New Display Ident", true, true},
    {62, "Conversion YA16 Fix", true, true},
    {63, "Adjust Reconstruction", true, true},
    {64, "Shadow Blender", false, false},
    {65, "Shadow Samples", false, false},
    {66, "Time-independent Fluid", true, true},
    {67, "FPS stats", false, true},
    {68, "Core Affinity", false, true},
    {69, "Ctrl - GL Sync disable", false, true},
    {70, "Optitrack Tracker Exclusion", true, true},
};

std::atomic<texture_cache_target*> g_texture_cache_target{nullptr};
std::atomic<bool> g_allow_console_output{true};

bool check_toggle_id(std::int32_t id)
{
    return KESA_ASSERT(id > menu_cs_begin_static && id < menu_cs_end_static,
                       "id > menu_cs_begin_static && id < menu_cs_end_static");
}

std::uint64_t gigabytes_to_bytes(double gigabytes)
{
    const double bytes = gigabytes * 1073741824.0;
    if (!(bytes > 0.0)) // also NaN
        return 0;
    if (bytes >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(bytes);
}

} // namespace

config_singleton::~config_singleton()
{
    // Not destroy_panel: it would hand the open groups to the options object
    // through the instance, which is already gone.
    if (panel_.load())
        advanced_options::discard_panel();
}

bool config_singleton::get_toggle(std::int32_t id)
{
    if (!check_toggle_id(id))
        return false;
    return g_toggles[id - menu_cs_begin_static - 1].value.load(std::memory_order_relaxed);
}

void config_singleton::set_toggle(std::int32_t id, bool value)
{
    if (!check_toggle_id(id))
        return;
    g_toggles[id - menu_cs_begin_static - 1].value.store(value, std::memory_order_relaxed);
    if (id == menu_cs_tex_cache_recycler) {
        if (auto* target = g_texture_cache_target.load())
            target->set_cache_enabled(value);
    }
}

const toggle_item* config_singleton::get_toggle_item(std::int32_t id)
{
    if (id <= menu_cs_begin_static || id >= menu_cs_end_static)
        return nullptr;
    return &g_toggles[id - menu_cs_begin_static - 1];
}

const toggle_item* config_singleton::get_toggle_items()
{
    return g_toggles;
}

void config_singleton::set_texture_cache_target(texture_cache_target* target)
{
    g_texture_cache_target.store(target);
    if (!target)
        return;
    target->set_cache_enabled(get_toggle(menu_cs_tex_cache_recycler));
    target->set_cache_limit_bytes(gigabytes_to_bytes(instance().get_gpu_cache_max_size()));
}

#define KESA_LOCKED_SETTING(type, name)                          \
    type config_singleton::get_##name() const                    \
    {                                                            \
        std::lock_guard<std::recursive_mutex> lock(mutex_);      \
        return name##_;                                          \
    }                                                            \
    void config_singleton::set_##name(type v)                    \
    {                                                            \
        std::lock_guard<std::recursive_mutex> lock(mutex_);      \
        name##_ = v;                                             \
    }

KESA_LOCKED_SETTING(bool, zlib)
KESA_LOCKED_SETTING(bool, d_show_control)
KESA_LOCKED_SETTING(bool, d_send_message)
KESA_LOCKED_SETTING(bool, restart_on_thread_crash)
KESA_LOCKED_SETTING(double, update_ids_ref_point_precision)
KESA_LOCKED_SETTING(double, mipmap_level)
KESA_LOCKED_SETTING(std::int32_t, opti_jpeg)
KESA_LOCKED_SETTING(std::int64_t, log_file_expiration)
KESA_LOCKED_SETTING(std::int32_t, vp_transformation_delay)
KESA_LOCKED_SETTING(double, h264_max_size)

#undef KESA_LOCKED_SETTING

void config_singleton::set_gpu_cache_max_size(double gigabytes)
{
    gpu_cache_max_size_.store(gigabytes);
    if (auto* target = g_texture_cache_target.load())
        target->set_cache_limit_bytes(gigabytes_to_bytes(gigabytes));
}

void config_singleton::set_gpu_pbo_num_buffers(std::int32_t v)
{
    gpu_pbo_num_buffers_.store(v < 2 ? 2 : v);
}

bool get_allow_console_output()
{
    return g_allow_console_output.load(std::memory_order_relaxed);
}

void set_allow_console_output(bool allow)
{
    g_allow_console_output.store(allow, std::memory_order_relaxed);
}

} // namespace kesa

namespace kesa {

namespace {
std::atomic<std::uint32_t> swap_frame_counter{0};
}

void config_singleton::set_swap_frame_counter(std::uint32_t counter)
{
    swap_frame_counter.store(counter);
}

std::uint32_t config_singleton::get_swap_frame_counter()
{
    return swap_frame_counter.load();
}

} // namespace kesa
