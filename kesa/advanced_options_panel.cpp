// The Advanced Options panel. One table describes every control other than
// the option toggles: the builder, the event handler and the refresh all
// read it, so that a control shows what its event sets.
#include "kesa/advanced_options_panel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/nvapi_wrapper.h"
#include "kesa/gl/program.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/io/light_sensor_support.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/path.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"

namespace kesa::advanced_options {

namespace {

using kglui::container;
using kglui::item;

constexpr int no_id = -999999999;
constexpr int group_width = 180;
constexpr int inner_group_width = 170;

enum class kind { flag, slider, button };

struct control {
    int offset;
    kind type;
    const char* text;
    const char* tooltip; ///< null: the text
    double minimum = 0;
    double maximum = 0;
    std::function<double()> get;       ///< the shown value (flags: 0 or 1)
    std::function<void(double)> set;   ///< from the clamped value (flags: 0 or 1)
    bool refreshed = true;             ///< set again by `update_kglui`
};

// What the panel last gave the toolkit; the toolkit keeps no getter.
double sdf_filter_size = 22.0;

config_singleton& config() { return config_singleton::instance(); }
gl::gl_options& gl_debug() { return config().get_gl_debug_options(); }

// Truncation toward zero of a value already inside its control's range.
std::int64_t truncated(double v) { return static_cast<std::int64_t>(v); }

std::function<double()> flag_of(std::function<bool()> get)
{
    return [get = std::move(get)] { return get() ? 1.0 : 0.0; };
}
std::function<void(double)> flag_to(std::function<void(bool)> set)
{
    return [set = std::move(set)](double v) { set(v != 0.0); };
}

/// Every control but the option toggles and the shader-language combo.
const std::vector<control>& controls()
{
    static const std::vector<control> table = [] {
        std::vector<control> t;
        auto flag = [&t](int offset, const char* text, const char* tooltip, std::function<bool()> get,
                         std::function<void(bool)> set, bool refreshed = true) {
            t.push_back({offset, kind::flag, text, tooltip, 0, 1, flag_of(std::move(get)), flag_to(std::move(set)),
                         refreshed});
        };
        auto value = [&t](int offset, const char* text, const char* tooltip, double minimum, double maximum,
                          std::function<double()> get, std::function<void(double)> set, bool refreshed = true) {
            t.push_back({offset, kind::slider, text, tooltip, minimum, maximum, std::move(get), std::move(set),
                         refreshed});
        };
        auto mask_flags = [&flag](int first, std::initializer_list<const char*> names, auto has, auto set) {
            std::uint32_t bit = 1;
            int offset = first;
            for (const char* name : names) {
                flag(offset++, name, nullptr, [bit, has] { return (gl_debug().*has)(bit); },
                     [bit, set](bool on) { (gl_debug().*set)(bit, on); }, false);
                bit <<= 1;
            }
        };
        flag(5, "Zlib Compression", nullptr, [] { return config().get_zlib(); }, [](bool on) { config().set_zlib(on); });
        flag(7, "Disable UDP Show Control", nullptr, [] { return config().get_d_show_control(); },
             [](bool on) { config().set_d_show_control(on); });
        flag(8, "Disable UDP Send Message", nullptr, [] { return config().get_d_send_message(); },
             [](bool on) { config().set_d_send_message(on); });
        flag(12, "Restart on thread crash", nullptr, [] { return config().get_restart_on_thread_crash(); },
             [](bool on) { config().set_restart_on_thread_crash(on); });
        value(103, "Mipmap Level", nullptr, 0, 8, [] { return config().get_mipmap_level(); },
              [](double v) { config().set_mipmap_level(v); });
        value(106, "Log File Expiry (days)", nullptr, 0, 365,
              [] { return static_cast<double>(config().get_log_file_expiration()); },
              [](double v) { config().set_log_file_expiration(truncated(v)); });
        value(107, "VP Xform fifo (experimental)", nullptr, 0, 365,
              [] { return static_cast<double>(config().get_vp_transformation_delay()); },
              [](double v) { config().set_vp_transformation_delay(static_cast<std::int32_t>(truncated(v))); });
        value(108, "Max wait (ms)",
              "Time after which an operation is considered as having failed. Increasing this value will give the "
              "system more time to complete.",
              -1, 200000, [] { return static_cast<double>(config().get_p2p_max_wait()); },
              [](double v) { config().set_p2p_max_wait(static_cast<std::int32_t>(truncated(v))); });
        value(109, "IO pool size (MB)", "Size of the IO pool in MB. It is pointless to go above 50.", 8, 512,
              [] { return static_cast<double>(config().get_p2p_pool_size()) / 1048576.0; },
              [](double v) {
                  config().set_p2p_pool_size(static_cast<std::int64_t>(static_cast<std::uint64_t>(v) * 1048576u));
              });
        value(110, "P2P/Conversion Perf (%)",
              "Percentage of system ressources allowed for P2P import and media conversion. Lowering this value "
              "will reduce import/conversion performances but allow more ressources for smoother system playback.",
              1, 100, [] { return config().get_p2p_convert_perf() * 100.0; },
              [](double v) { config().set_p2p_convert_perf(v / 100.0); });
        value(111, "Optitrack cam threads", nullptr, 0, 4, [] { return static_cast<double>(config().get_opti_jpeg()); },
              [](double v) { config().set_opti_jpeg(static_cast<std::int32_t>(truncated(v))); });
        flag(113, "Use Core Paths", "Activates modern OpenGL paths requiring Core profile.",
             [] { return gl_debug().get_use_core_paths(); }, [](bool on) { gl_debug().set_use_core_paths(on); },
             false);
        flag(115, "Verbose", "Activates a few extra error messages.", [] { return gl_debug().get_verbose(); },
             [](bool on) { gl_debug().set_verbose(on); }, false);
        flag(116, "Use Debug Groups", "Activates debug groups usage.", [] { return gl_debug().get_use_debug_groups(); },
             [](bool on) { gl_debug().set_use_debug_groups(on); }, false);
        flag(117, "Debug Output", nullptr, [] { return gl_debug().get_debug_output(); },
             [](bool on) { gl_debug().set_debug_output(on); }, false);
        mask_flags(118, {"API", "Window System", "Shader Compiler", "Third Party", "Application", "Other"},
                   &gl::gl_options::has_source, &gl::gl_options::set_source);
        mask_flags(124,
                   {"Error", "Deprecated Behavior", "Undefined Behavior", "Portability", "Performance", "Marker",
                    "Push Group", "Pop Group", "Other"},
                   &gl::gl_options::has_type, &gl::gl_options::set_type);
        mask_flags(133, {"High", "Medium", "Low", "Notification"}, &gl::gl_options::has_severity,
                   &gl::gl_options::set_severity);
        t.push_back({137, kind::button, "Trigger OpenGL error", nullptr, 0, 0, {}, {}, false});
        t.push_back({138, kind::button, "Dump OpenGL state", nullptr, 0, 0, {}, {}, false});
        flag(139, "Skip fonts", "Skips font rendering (to profile performance).", [] { return gl_debug().get_skip_fonts(); },
             [](bool on) { gl_debug().set_skip_fonts(on); }, false);
        value(140, "SDF filter size", nullptr, 0, 100, [] { return sdf_filter_size; },
              [](double v) {
                  sdf_filter_size = v;
                  kglui::kglui_interface::instance().set_sdf_text(static_cast<float>(v), false);
              },
              false);
        value(141, "GPU Cache Size (GB)", "GPU texture and PBO max cache size (GB).", 0, 16,
              [] { return config().get_gpu_cache_max_size(); }, [](double v) { config().set_gpu_cache_max_size(v); });
        flag(143, "GPU persistent PBO", "GPU persistent mapped PBO - should be enabled",
             [] { return config().get_gpu_persistent_mapped_pbo(); },
             [](bool on) { config().set_gpu_persistent_mapped_pbo(on); });
        value(144, "GPU PBO num buffers", "GPU number of buffers used for PBO transfers.", 0, 10,
              [] { return static_cast<double>(config().get_gpu_pbo_num_buffers()); },
              [](double v) { config().set_gpu_pbo_num_buffers(static_cast<std::int32_t>(truncated(v))); });
        flag(145, "Prompt on error", "Stalls execution and prompt to attach a debugger when an OpenGL error occurs",
             [] { return gl::gl_tools::get_prompt_on_error(); }, [](bool on) { gl::gl_tools::set_prompt_on_error(on); },
             false);
        flag(146, "Break on error", "Calls DebugBreak() when an OpenGL error occurs",
             [] { return gl::gl_tools::get_break_on_error(); }, [](bool on) { gl::gl_tools::set_break_on_error(on); }, false);
        value(148, "H264 Decoder Max Size (GB)", nullptr, 0, 16, [] { return config().get_h264_max_size(); },
              [](double v) { config().set_h264_max_size(v); });
        flag(149, "Virtual Depth Sensors", nullptr, [] { return config().get_virtual_depth_sensors_enabled(); },
             [](bool on) { config().set_virtual_depth_sensors_enabled(on); });
        value(150, "Virtual Depth Sensors Count", nullptr, 0, 8,
              [] { return static_cast<double>(config().get_virtual_depth_sensors_count()); },
              [](double v) { config().set_virtual_depth_sensors_count(static_cast<std::int32_t>(truncated(v))); });
        flag(151, "LIDAR Logging", "Activates detailed logging of LIDAR events.",
             [] { return config().get_owned_flag("lidar_logging"); },
             [](bool on) { config().set_owned_flag("lidar_logging", on); });
        flag(152, "Debug Exceptions", "When an exception occurs, pops a window and wait for a debugger to connect.",
             [] { return get_debug_exceptions(); }, [](bool on) { set_debug_exceptions(on); });
        flag(153, "Natural Sort Order", "Uses natural sort everywhere possible.",
             [] { return string_utils::is_natural_sort_order(); },
             [](bool on) { string_utils::set_natural_sort_order(on); });
        flag(154, "Yocto Support", "Re-enables support for deprecated Yocto light sensors.",
             [] { return io::get_yocto_enabled(); }, [](bool on) { io::set_yocto_enabled(on, false); });
        flag(155, "Allow Console Output",
             "Allow outputing messages to the Console window.\nDisabling this might help avoid stutters in high "
             "frame-rate scenarios.",
             [] { return get_allow_console_output(); }, [](bool on) { set_allow_console_output(on); });
        flag(156, "Stutter fix (V1)",
             "Enables the original (unsafe) stutter fix,\nUse as a last resort if it still happens despite being "
             "officially fixed.\nWARNING: When active, G-Sync state no longer updated.",
             [] { return config().get_stutter_fix_v1(); }, [](bool on) { config().set_stutter_fix_v1(on); });
        t.push_back({157, kind::button, "NVAPI Full Refresh", "Refreshes all internal NVAPI states manually", 0, 0, {}, {}, false});
        return t;
    }();
    return table;
}

const control* find_control(int offset)
{
    for (const control& c : controls())
        if (c.offset == offset)
            return &c;
    return nullptr;
}

/// The panel's groups and their contents, by entry: a number 21 to 70 is an
/// option toggle, 1000 + offset a control of the table, and the group
/// markers open and close inner groups.
struct group_entry {
    int what;
    const char* title = nullptr; ///< for an inner group
};
constexpr int ctl = 1000;
constexpr int open_gl_group = -1;
constexpr int close_group = -2;
constexpr int shader_row = -3;
constexpr int open_inner = -4;

struct group_layout {
    const char* title;
    std::vector<group_entry> entries;
};

const std::vector<group_layout>& groups()
{
    static const std::vector<group_layout> list = {
        {"3D Scene", {{40}, {41}, {42}}},
        {"SLAC", {{39}, {57}, {60}}},
        {"Timeline", {{21}, {23}, {35}}},
        {"Media",
         {{28}, {29}, {30}, {31}, {32}, {33}, {43}, {47}, {49}, {50}, {56}, {ctl + 148}, {open_inner, "P2P options"},
          {ctl + 109}, {ctl + 108}, {ctl + 110}, {close_group}}},
        {"I/O", {{38}, {53}, {ctl + 111}}},
        {"Networking", {{ctl + 7}, {ctl + 8}, {ctl + 5}, {26}, {37}, {45}, {55}}},
        {"System", {{24}, {25}, {36}, {48}, {54}, {ctl + 106}, {ctl + 153}}},
        {"(Developer)",
         {{ctl + 12}, {22}, {34}, {44}, {46}, {51}, {52}, {58}, {59}, {ctl + 149}, {ctl + 150}, {open_gl_group},
          {ctl + 113}, {shader_row}, {ctl + 115}, {ctl + 116}, {ctl + 117}, {open_inner, "Source"}, {ctl + 118},
          {ctl + 119}, {ctl + 120}, {ctl + 121}, {ctl + 122}, {ctl + 123}, {close_group}, {open_inner, "Type"},
          {ctl + 124}, {ctl + 125}, {ctl + 126}, {ctl + 127}, {ctl + 128}, {ctl + 129}, {ctl + 130}, {ctl + 131},
          {ctl + 132}, {close_group}, {open_inner, "Severity"}, {ctl + 133}, {ctl + 134}, {ctl + 135}, {ctl + 136},
          {close_group}, {ctl + 137}, {ctl + 138}, {ctl + 139}, {ctl + 140}, {ctl + 141}, {ctl + 144}, {ctl + 143},
          {ctl + 145}, {ctl + 146}, {close_group}, {ctl + 103}, {ctl + 107}, {ctl + 151}, {ctl + 152}, {ctl + 155},
          {ctl + 156}, {ctl + 157}}},
        {"(Deprecated)", {{27}, {ctl + 154}}},
    };
    return list;
}

struct panel_state {
    kglui::widget* panel = nullptr;
    // The toolkit owns the panel and deletes it with its interface: this
    // notices when the panel died before the options object.
    kglui::item_ref panel_alive;
    std::int32_t first_id = -1;
    std::set<int> used_ids;
};

panel_state& state()
{
    static panel_state s;
    return s;
}

kglui::widget* make_group(const std::string& title, int width)
{
    auto* group = new kglui::widget(title, no_id, true, true, false, {0, 0});
    group->set_minimizable(true);
    group->set_layout_mode(0);
    group->set_item_spacing(0);
    group->set_edge_offset(0);
    group->set_width(width);
    group->minimize();
    return group;
}

void place(container* group, item* it, int group_w)
{
    auto& s = state();
    if (it->get_id() != no_id) {
        KESA_ASSERT(s.used_ids.find(it->get_id()) == s.used_ids.end(),
                    "used_ids.find( item->id() ) == used_ids.end()");
        s.used_ids.insert(it->get_id());
    }
    it->set_width(std::min(170, group_w - 10));
    group->add_item(it);
}

item* make_control(const control& c, int first_id)
{
    const int id = first_id + c.offset;
    const std::string tooltip = c.tooltip ? c.tooltip : c.text;
    item* it = nullptr;
    if (c.type == kind::flag) {
        it = new kglui::toggle(c.text, id, c.get() != 0.0);
    } else if (c.type == kind::slider) {
        it = new kglui::slider(c.text, id, std::clamp(c.get(), c.minimum, c.maximum), c.minimum, c.maximum);
    } else {
        it = new kglui::button(c.text, id);
    }
    it->set_size(170, 16);
    it->set_tooltip(tooltip);
    return it;
}

item* make_option_toggle(int toggle_id, int first_id)
{
    const toggle_item* entry = config_singleton::get_toggle_item(toggle_id);
    const std::string label = entry ? entry->label : std::to_string(toggle_id);
    auto* t = new kglui::toggle(label, first_id + toggle_id, config_singleton::get_toggle(toggle_id));
    t->set_size(170, 16);
    t->set_tooltip(label);
    return t;
}

void collect_groups(container* c, std::vector<std::string>& out)
{
    for (item* child : c->get_children()) {
        auto* group = dynamic_cast<kglui::widget*>(child);
        if (!group)
            continue;
        if (group->is_title_bar_visible() && !group->get_text().empty() && group->child_count() > 0 &&
            !group->is_minimized())
            out.push_back(group->get_text());
        collect_groups(group, out);
    }
}

void apply_groups(container* c, const std::vector<std::string>& names)
{
    for (item* child : c->get_children()) {
        auto* group = dynamic_cast<kglui::widget*>(child);
        if (!group)
            continue;
        if (group->is_title_bar_visible() && !group->get_text().empty()) {
            if (std::find(names.begin(), names.end(), group->get_text()) != names.end())
                group->restore();
            else
                group->minimize();
        }
        apply_groups(group, names);
    }
}

/// Events from the network, a remote client or a replay carry one of these.
bool is_local_input(const kglui::event& e)
{
    return !e.remote_event && !e.network_event && !e.external_trigger && !e.cue_trigger;
}

void trigger_gl_error(const kglui::event& e)
{
    const auto& keys = e.key_modifiers_state;
    // Only an operator at this machine may end the process: the same event
    // relayed from elsewhere carries its sender's modifier flags.
    if (keys.ctrl && keys.alt && keys.shift && config_singleton::get_toggle(44) && is_local_input(e)) {
        log_error() << "Triggering intentional crash (likely to test dump functionality).";
        if (log_manager::has_instance())
            log_manager::instance().flush();
        // The process ends through the fault a crash handler catches.
        std::abort();
    }
    if (glDebugMessageInsert)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 0, GL_DEBUG_SEVERITY_HIGH, -1,
                             "Advanced options triggered an intentional error.");
}

/// "Use Custom Skin": on gives back the skin chosen at start-up, off the
/// built-in one. Both are remembered the first time the toggle changes.
void use_custom_skin(bool on)
{
    static const std::string startup_folder = directory_manager::instance().get_directory(dir_skin);
    static const int startup_variant =
        kglui::kglui_interface::instance().get_skin().variant;
    static const std::string builtin_folder = [] {
        const char* env = std::getenv("KESA_SKINS_DIR");
        if (env && *env)
            return std::string(env);
        return (std::filesystem::path(system::get_module_folder()) / ".." / "skin").string() + "/";
    }();
    auto& ui = kglui::kglui_interface::instance();
    ui.get_skin().variant = on ? startup_variant : 1;
    ui.reload_skin(on ? startup_folder : builtin_folder);
    config_singleton::set_toggle(59, on);
}

} // namespace

void create_panel(std::int32_t first_id)
{
    auto& s = state();
    destroy_panel();
    s.first_id = first_id;
    s.used_ids.clear();
    auto* panel = new kglui::widget("Advanced Options", first_id + 1, false, true, false, {0, 0});
    panel->set_layout_mode(0);
    panel->set_edge_offset(8);
    kglui::widget* system_group = nullptr;
    for (const group_layout& layout : groups()) {
        auto* group = make_group(layout.title, group_width);
        if (std::string(layout.title) == "System")
            system_group = group;
        std::vector<kglui::widget*> stack{group};
        for (const group_entry& entry : layout.entries) {
            container* into = stack.back();
            const int width = stack.size() > 1 ? inner_group_width : group_width;
            if (entry.what == open_inner || entry.what == open_gl_group) {
                const std::string title = entry.what == open_inner ? entry.title : gl_debug().describe();
                auto* inner = make_group(title, inner_group_width);
                into->add_item(inner);
                stack.push_back(inner);
            } else if (entry.what == close_group) {
                stack.pop_back();
            } else if (entry.what == shader_row) {
                auto* row = new kglui::widget("", no_id, true, false, false, {0, 0});
                row->set_layout_mode(1);
                row->add_item(new kglui::label("Def. Shader Lang", no_id));
                auto* lang = new kglui::combo("Default Shader Lang", first_id + 114);
                lang->set_size(45, 16);
                lang->add_entry("Cg", 1);
                lang->add_entry("GLSL", 2);
                lang->set_current_index(0);
                row->add_item(lang);
                s.used_ids.insert(first_id + 114);
                into->add_item(row);
            } else if (entry.what >= ctl) {
                place(into, make_control(*find_control(entry.what - ctl), first_id), width);
            } else {
                place(into, make_option_toggle(entry.what, first_id), width);
            }
        }
        panel->add_item(group);
    }
    // Toggles no group names go to "System", so that a new toggle is never
    // out of the operator's reach.
    int added = 0;
    for (int id = 21; id <= 70; ++id) {
        if (s.used_ids.count(first_id + id))
            continue;
        place(system_group, make_option_toggle(id, first_id), group_width);
        ++added;
    }
    if (added > 0)
        log_warning() << string_utils::format_string("Added %d ConfigSingleton items.", added);
    gl_debug().apply_debug_filter();
    panel->compute_layout();
    kglui::kglui_interface::instance().add_widget(panel);
    panel->set_visible_in_place(false);
    const std::vector<std::string> open = config().get_open_groups();
    s.panel = panel;
    s.panel_alive = kglui::item_ref(panel);
    config().set_panel_id(first_id);
    config().set_panel(panel);
    apply_groups(panel, open);
}

void destroy_panel()
{
    auto& s = state();
    if (!s.panel)
        return;
    config().set_open_groups(open_groups(s.panel));
    discard_panel();
    config().set_panel(nullptr);
}

void discard_panel()
{
    auto& s = state();
    if (!s.panel)
        return;
    if (s.panel_alive.get() && kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().remove_widget(s.panel, true);
    else if (s.panel_alive.get())
        delete s.panel;
    s.panel = nullptr;
    s.panel_alive = {};
}

bool on_kglui_event(const kglui::event& e)
{
    auto& s = state();
    const int offset = e.id - s.first_id;
    if (s.first_id < 0 || offset < 0 || offset >= 500)
        return false;
    if (offset == 0) {
        if (!s.panel || e.remote_event)
            return true;
        if (s.panel->is_visible()) {
            s.panel->set_visible_in_place(false);
        } else {
            s.panel->set_visible_in_place(true);
            kglui::kglui_interface::instance().set_foreground_container(s.panel);
        }
        return true;
    }
    if (offset >= 21 && offset <= 70) {
        if (offset == 46)
            return true;
        if (offset == 59) {
            use_custom_skin(e.b_value);
            return true;
        }
        config_singleton::set_toggle(offset, e.b_value);
        return true;
    }
    if (offset == 112 || offset == 142 || offset == 147)
        return true;
    if (offset == 114) {
        const int lang = e.i_value;
        if (lang == 1 || lang == 2)
            gl::set_default_shader_lang(static_cast<gl::shader_lang>(lang));
        return true;
    }
    if (offset == 137) {
        trigger_gl_error(e);
        return true;
    }
    if (offset == 138) {
        gl::gl_tools::dump_state();
        return true;
    }
    if (offset == 157) {
        gl::nvapi_wrapper::instance().full_refresh();
        return true;
    }
    const control* c = find_control(offset);
    if (!c || c->type == kind::button)
        return false;
    if (c->type == kind::flag) {
        c->set(e.b_value ? 1.0 : 0.0);
        return true;
    }
    // A Ctrl-drag or a typed value may leave the slider's range; a setting
    // only ever gets a value inside it (a negative pool size would not
    // survive the unsigned conversion).
    const double v = e.value_type == 2 ? static_cast<double>(e.i_value) : e.d_value;
    if (!std::isfinite(v)) {
        log_error() << "Advanced Options: refused a non-numeric value for " << c->text;
        return true;
    }
    c->set(std::clamp(v, c->minimum, c->maximum));
    return true;
}

void update_kglui()
{
    auto& s = state();
    if (!s.panel)
        return;
    std::lock_guard<std::recursive_mutex> lock(config().get_mutex());
    for (const control& c : controls()) {
        if (!c.refreshed)
            continue;
        if (c.type == kind::flag)
            s.panel->set_toggle_state(s.first_id + c.offset, c.get() != 0.0, false);
        else if (c.type == kind::slider)
            s.panel->set_slider_value(s.first_id + c.offset, std::clamp(c.get(), c.minimum, c.maximum), false);
    }
    for (int id = 21; id <= 70; ++id)
        s.panel->set_toggle_state(s.first_id + id, config_singleton::get_toggle(id), false);
}

std::vector<std::string> open_groups(kglui::container* panel)
{
    std::vector<std::string> out;
    if (panel)
        collect_groups(panel, out);
    return out;
}

void apply_open_groups(kglui::container* panel, const std::vector<std::string>& names)
{
    if (panel)
        apply_groups(panel, names);
}

} // namespace kesa::advanced_options
