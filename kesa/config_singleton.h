// The advanced options: fifty numbered on/off toggles and the named settings
// that an operator may change at run time, read from every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/gl/gl_options.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

namespace kglui {
class widget;
}

/// Toggle ids. Valid ids lie strictly between the two bounds.
enum config_toggle : std::int32_t {
    menu_cs_begin_static = 20,
    menu_cs_disable_low_res_controller_rendering = 21,
    menu_cs_vfx_realtime_debug = 22,
    menu_cs_force_root_rendering = 23,
    menu_cs_vertex_tracking_shader = 24,
    menu_cs_rtc_discard_parent_points = 25,
    menu_cs_multicast_udp_data = 26,
    menu_cs_use_new_file_dialog = 27,
    menu_cs_vci_threaded_async = 28,
    menu_cs_vci_dual_pbo = 29,
    menu_cs_vci_threaded_pbo = 30,
    menu_cs_tex_cache_recycler = 31,
    menu_cs_render_target_recycler = 32,
    menu_cs_disable_rt_splitting = 33,
    menu_cs_soft_silhouettes = 34,
    menu_cs_force_ldr_timeline = 35,
    menu_cs_canvas_splitting = 36,
    menu_cs_artnet_channel_release = 37,
    menu_cs_fm_dravel_non_sync = 38,
    menu_cs_slac_full_clean = 39,
    menu_cs_measurement_mode = 40,
    menu_cs_rt_calib_passive_non_rigid_align = 41,
    menu_cs_rt_calib_passive_rigid_align = 42,
    menu_cs_x64_conversion = 43,
    menu_cs_dev_mode_debug = 44,
    menu_cs_tcp_unclean_shutdown = 45,
    menu_cs_use_profiler_v2 = 46,
    menu_cs_convert_rec_601 = 47,
    menu_cs_table_id_in_cells = 48,
    menu_cs_cuvid_async_decode = 49,
    menu_cs_use_sw_h264_conversion = 50,
    menu_cs_gl_profilers = 51,
    menu_cs_show_profilers = 52,
    menu_cs_serialized_pjlink_control = 53,
    menu_cs_fast_quit = 54,
    menu_cs_old_p2p = 55,
    menu_cs_fbx_enable_animation = 56,
    menu_cs_slac_filter_y = 57,
    menu_cs_graph_force_update = 58,
    menu_cs_use_custom_skin = 59,
    menu_cs_slac_skip_blend_update = 60,
    menu_cs_new_display_ident = 61,
    menu_cs_conversion_ya16_fix = 62,
    menu_cs_adjust_reconstruction = 63,
    menu_cs_shadow_blender = 64,
    menu_cs_shadow_samples = 65,
    menu_cs_time_independent_fluid = 66,
    menu_cs_fps_stats = 67,
    menu_cs_core_affinity = 68,
    menu_cs_ctrl_gl_sync_disable = 69,
    menu_cs_optitrack_tracker_exclusion = 70,
    menu_cs_end_static = 71,
};

/// One entry of the static toggle table. The value lives in the table, so it
/// exists (with its default) before the option store is created.
struct toggle_item {
    std::int32_t id;
    const char* label;       ///< shown in the panel; with blanks as "_" also the XML tag
    std::atomic<bool> value; ///< read from any thread without a lock
    bool saved;              ///< whether the project file stores it
};

/// The texture manager's two cache settings that the advanced options push
/// to it; the GL layer registers its manager with
/// `config_singleton::set_texture_cache_target`.
class texture_cache_target {
public:
    virtual void set_cache_enabled(bool enabled) = 0;
    virtual void set_cache_limit_bytes(std::uint64_t bytes) = 0;

protected:
    ~texture_cache_target() = default;
};

/// The process-wide store of the advanced options. Toggle values and the
/// settings may be read and written from any thread: locked settings take the
/// store's recursive mutex, the others are atomic. Readers read at the point
/// of use, every time.
class config_singleton : public singleton<config_singleton>, public noncopyable {
public:
    static constexpr std::int32_t toggle_count = menu_cs_end_static - menu_cs_begin_static - 1;

    /// The value of toggle `id` (21 to 70); another id reports an assertion and yields false.
    static bool get_toggle(std::int32_t id);
    /// Sets toggle `id`; another id reports an assertion and changes nothing.
    /// Toggle 31 also switches the texture manager's cache.
    static void set_toggle(std::int32_t id, bool value);
    /// The table entry of toggle `id`, or null for an id outside 21 to 70.
    static const toggle_item* get_toggle_item(std::int32_t id);
    /// The whole table, `toggle_count` entries in id order.
    static const toggle_item* get_toggle_items();

    /// The swap group's frame counter, stored by the output windows' draw
    /// threads for the show clock.
    static void set_swap_frame_counter(std::uint32_t counter);
    static std::uint32_t get_swap_frame_counter();

    /// The texture manager that receives the cache settings (null: none);
    /// it is given the current values at once.
    static void set_texture_cache_target(texture_cache_target* target);

    std::recursive_mutex& get_mutex() const { return mutex_; }

    std::int32_t get_panel_id() const { return panel_id_.load(); }
    void set_panel_id(std::int32_t id) { panel_id_.store(id); }
    kglui::widget* get_panel() const { return panel_.load(); }
    void set_panel(kglui::widget* panel) { panel_.store(panel); }

    bool get_zlib() const;
    void set_zlib(bool v);
    bool get_d_show_control() const;
    void set_d_show_control(bool v);
    bool get_d_send_message() const;
    void set_d_send_message(bool v);
    bool get_restart_on_thread_crash() const;
    void set_restart_on_thread_crash(bool v);
    double get_update_ids_ref_point_precision() const;
    void set_update_ids_ref_point_precision(double v);
    double get_mipmap_level() const;
    void set_mipmap_level(double v);
    std::int32_t get_opti_jpeg() const;
    void set_opti_jpeg(std::int32_t v);
    /// Days after which log files expire.
    std::int64_t get_log_file_expiration() const;
    void set_log_file_expiration(std::int64_t days);
    std::int32_t get_vp_transformation_delay() const;
    void set_vp_transformation_delay(std::int32_t v);
    double get_h264_max_size() const;
    void set_h264_max_size(double gigabytes);

    double get_gpu_cache_max_size() const { return gpu_cache_max_size_.load(); }
    /// Also gives the texture manager the limit in bytes (gigabytes x 2^30).
    void set_gpu_cache_max_size(double gigabytes);
    bool get_gpu_persistent_mapped_pbo() const { return gpu_persistent_mapped_pbo_.load(); }
    void set_gpu_persistent_mapped_pbo(bool v) { gpu_persistent_mapped_pbo_.store(v); }
    std::int32_t get_gpu_pbo_num_buffers() const { return gpu_pbo_num_buffers_.load(); }
    /// Never below 2.
    void set_gpu_pbo_num_buffers(std::int32_t v);
    std::int32_t get_draw_thread_value() const { return draw_thread_value_.load(); }
    void set_draw_thread_value(std::int32_t v) { draw_thread_value_.store(v); }
    std::int64_t get_p2p_pool_size() const { return p2p_pool_size_.load(); }
    void set_p2p_pool_size(std::int64_t bytes) { p2p_pool_size_.store(bytes); }
    std::int32_t get_p2p_max_wait() const { return p2p_max_wait_.load(); }
    void set_p2p_max_wait(std::int32_t ms) { p2p_max_wait_.store(ms); }
    double get_p2p_convert_perf() const { return p2p_convert_perf_.load(); }
    void set_p2p_convert_perf(double share) { p2p_convert_perf_.store(share); }
    bool get_virtual_depth_sensors_enabled() const { return virtual_depth_sensors_enabled_.load(); }
    void set_virtual_depth_sensors_enabled(bool v) { virtual_depth_sensors_enabled_.store(v); }
    std::int32_t get_virtual_depth_sensors_count() const { return virtual_depth_sensors_count_.load(); }
    void set_virtual_depth_sensors_count(std::int32_t v) { virtual_depth_sensors_count_.store(v); }
    bool get_stutter_fix_v1() const { return stutter_fix_v1_.load(); }
    void set_stutter_fix_v1(bool v) { stutter_fix_v1_.store(v); }

    /// Appends the `<config_singleton>` element of the project file.
    void write(std::ostream& os);
    /// Reads the `<config_singleton>` element when the stream holds one at
    /// its position; otherwise leaves the stream where it was and changes nothing.
    void read(std::istream& is);

    /// Titles of the open groups of the Advanced Options panel, in panel order.
    /// Kept here while no panel exists.
    std::vector<std::string> get_open_groups() const;
    /// Opens exactly the named groups.
    void set_open_groups(const std::vector<std::string>& names);

    /// Flags owned by other components that are stored and shown with the
    /// advanced options: "lidar_logging" (the depth-sensor manager). The owner binds
    /// its accessors once it exists and receives the value held so far; an
    /// unbound flag is held here (initially false). Null accessors unbind.
    void bind_owned_flag(const std::string& name, std::function<bool()> get, std::function<void(bool)> set);
    bool get_owned_flag(const std::string& name) const;
    void set_owned_flag(const std::string& name, bool value);

    /// The GL debug record, for the GL layer and the application shell.
    gl::gl_options& get_gl_debug_options() { return gl_debug_; }

private:
    friend class singleton<config_singleton>;
    config_singleton() = default;
    /// Takes the Advanced Options panel down with the options it shows.
    ~config_singleton();

    mutable std::recursive_mutex mutex_;
    std::atomic<std::int32_t> panel_id_{-1};
    std::atomic<kglui::widget*> panel_{nullptr};
    // Guarded by mutex_.
    bool zlib_ = false;
    bool d_show_control_ = false;
    bool d_send_message_ = false;
    bool restart_on_thread_crash_ = false;
    double update_ids_ref_point_precision_ = 0.3;
    double mipmap_level_ = 0.0;
    std::int32_t opti_jpeg_ = 0;
    std::int64_t log_file_expiration_ = 30;
    std::int32_t vp_transformation_delay_ = 0;
    double h264_max_size_ = 2.0;
    // Atomic.
    std::atomic<double> gpu_cache_max_size_{2.0};
    std::atomic<bool> gpu_persistent_mapped_pbo_{true};
    std::atomic<std::int32_t> gpu_pbo_num_buffers_{3};
    std::atomic<std::int32_t> draw_thread_value_{-1};
    std::atomic<std::int64_t> p2p_pool_size_{33554432};
    std::atomic<std::int32_t> p2p_max_wait_{60000};
    std::atomic<double> p2p_convert_perf_{1.0};
    std::atomic<bool> virtual_depth_sensors_enabled_{false};
    std::atomic<std::int32_t> virtual_depth_sensors_count_{4};
    gl::gl_options gl_debug_;
    std::atomic<bool> stutter_fix_v1_{false};

    // Guarded by mutex_.
    struct owned_flag {
        bool held = false;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    std::vector<std::string> open_groups_;
    std::map<std::string, owned_flag> owned_flags_;
};

/// Whether messages may be written to the console (the log writer and other
/// console printers check it); on by default.
bool get_allow_console_output();
void set_allow_console_output(bool allow);

/// Whether a caught exception waits for a debugger to be attached; off by default.
bool get_debug_exceptions();
void set_debug_exceptions(bool on);

} // namespace kesa
