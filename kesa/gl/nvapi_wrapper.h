// The NVIDIA driver wrapper: the global driver profile, DWORD driver settings
// (triple buffering), the driver version, GPU temperature and usage gathered
// once a second after buffer swaps, and the sync board it owns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/gl/nvapi_backend.h"
#include "kesa/gl/nvapi_gsync.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"
#include "kesa/threading/semaphore.h"
#include "kesa/timing/timer.h"

namespace kesa::gl {

/// The global driver profile the server runs under.
inline constexpr const char* workstation_profile_name = "Workstation App - Dynamic Streaming";
/// The OpenGL triple buffering setting of the global profile (1 on, 0 off).
inline constexpr std::uint32_t triple_buffering_setting_id = 0x20FDD1F9;

/// Talks to the NVIDIA driver. Driver-settings operations run on the main
/// thread; the statistics run on the wrapper's own timer thread.
class nvapi_wrapper : public singleton<nvapi_wrapper>, private noncopyable {
public:
    /// True when the global profile is named `name` after the call.
    bool set_global_profile(const std::string& name);
    /// Loads the settings, makes `name` the global profile, saves.
    bool write_global_profile(const std::string& name);
    /// The global profile's name, empty on any failure.
    std::string get_current_profile_str();
    /// "<branch> - <version>", empty on failure.
    std::string get_driver_version();

    /// The driver status; on 0 `value` holds the setting of the global profile.
    nvapi::status get_dword_driver_setting(std::uint32_t setting_id, std::uint32_t& value);
    /// The driver status; 0 when written and saved.
    nvapi::status set_dword_driver_setting(std::uint32_t setting_id, std::uint32_t value);
    /// Returns `code`; logs the driver's text for a non-zero one.
    nvapi::status report_error(nvapi::status code);

    bool set_triple_buffering(bool on);
    bool is_triple_buffering();
    /// Reads the setting into both flags; returns the previous start value.
    bool refresh_triple_buffering();
    /// True while the setting differs from the one read at start-up.
    bool triple_buffering_changed() const { return triple_buffering_.load() != triple_buffering_at_start_.load(); }

    void refresh_gpu_handles();
    void update_gpu_statistics();
    /// GPUs, sync board (full update) and statistics, in that order.
    void full_refresh();
    std::int32_t get_max_gpu_temperature() const { return max_temperature_.load(); }
    double get_max_gpu_usage() const { return max_usage_.load(); }
    bool is_initialized() const { return initialized_.load(); }
    std::size_t get_gpu_count();

    nvapi_gsync& get_gsync() { return gsync_; }

    /// Called after every buffer swap (through the GL hook `after_swap_last`):
    /// lets the statistics step run.
    void on_buffer_swap();

private:
    friend class singleton<nvapi_wrapper>;
    nvapi_wrapper();
    ~nvapi_wrapper();

    void statistics_step();

    std::shared_ptr<nvapi::nvapi_backend> backend_;
    // The driver interface is initialised before the sync board reads its
    // boards, so that a driver that refuses calls before initialisation still
    // shows the board at start-up.
    nvapi::status initialize_status_;
    std::recursive_mutex mutex_;
    timer statistics_timer_{1000};
    nvapi::handle session_ = 0;
    std::vector<nvapi::handle> gpu_handles_; ///< guarded by mutex_
    nvapi_gsync gsync_;
    std::atomic<bool> initialized_{false};
    std::atomic<std::int32_t> max_temperature_{0};
    std::atomic<double> max_usage_{0.0};
    std::atomic<bool> triple_buffering_at_start_{true};
    std::atomic<bool> triple_buffering_{true};
    std::uint64_t swap_hook_id_ = 0;
    threading::semaphore swap_semaphore_{0, 1};
};

/// The old control-panel library, loaded on first use; only its thermal
/// query is used, on Windows versions older than 6.0.
class nvcpl : public singleton<nvcpl>, private noncopyable {
public:
    /// Degrees Celsius, or -1 when the library or its thermal query is missing.
    std::int32_t get_temperature();
    bool is_loaded() const { return loaded_; }

private:
    friend class singleton<nvcpl>;
    nvcpl();
    ~nvcpl() = default;

    std::shared_ptr<nvapi::nvcpl_backend> backend_;
    bool loaded_ = false;
    bool has_thermal_settings_ = false;
};

} // namespace kesa::gl
