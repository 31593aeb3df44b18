// The NVIDIA driver calls of the GPU layer (driver settings, GPU queries and
// the sync board) behind one interface. Without an NVIDIA driver the stand-in
// back end answers every call the way a machine without the driver does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesa::gl::nvapi {

/// Driver statuses: 0 is success, negative an error.
using status = std::int32_t;
enum : status {
    status_ok = 0,
    status_error = -1,
    status_library_not_found = -2,
    status_api_not_initialized = -4,
    status_nvidia_device_not_found = -6,
    status_end_enumeration = -7,
    status_insufficient_buffer = -13,
    status_setting_not_found = -160,
};

/// A driver object (session, profile, GPU, sync board); 0 is none.
using handle = std::uint64_t;

/// Thermal target that covers every sensor of a GPU.
inline constexpr std::uint32_t thermal_target_all = 15;
/// Display sync states and sync sources of the sync board.
inline constexpr std::uint32_t display_sync_slave = 1;
inline constexpr std::uint32_t display_sync_master = 2;
inline constexpr std::uint32_t sync_source_vsync = 0;
inline constexpr std::uint32_t sync_source_house_sync = 1;

/// A sync board's control parameters (the fields the layer reads and writes).
struct gsync_control_params {
    std::uint32_t version = 0;
    std::uint32_t polarity = 0;
    std::uint32_t video_mode = 0;
    std::uint32_t interval = 0;
    std::uint32_t source = 0;
};

/// A GPU of a sync board's topology.
struct gsync_gpu {
    std::uint32_t version = 0;
    handle gpu = 0;
    std::uint32_t connector = 0;
    handle proxy_gpu = 0;
    bool synced = false;
};

/// A display of a sync board's topology.
struct gsync_display {
    std::uint32_t version = 0;
    std::uint32_t display_id = 0;
    bool masterable = false;
    std::uint32_t sync_state = 0;
};

/// A sync board's status: rates in units of 1/10000 Hz.
struct gsync_status_params {
    std::uint32_t version = 0;
    std::uint32_t refresh_rate = 0;
    std::uint32_t house_sync_incoming = 0;
    bool house_sync = false;
};

/// The NVIDIA driver interface. Names are UTF-8 here; the binding converts
/// them to the driver's UTF-16.
class nvapi_backend {
public:
    virtual ~nvapi_backend() = default;

    virtual status initialize() = 0;
    virtual std::string get_error_message(status code) = 0;

    // Driver settings.
    virtual status drs_create_session(handle& session) = 0;
    virtual status drs_destroy_session(handle session) = 0;
    virtual status drs_load_settings(handle session) = 0;
    virtual status drs_save_settings(handle session) = 0;
    virtual status drs_get_current_global_profile(handle session, handle& profile) = 0;
    virtual status drs_set_current_global_profile(handle session, const std::string& name) = 0;
    virtual status drs_get_profile_info(handle session, handle profile, std::string& name) = 0;
    /// Reads a DWORD setting of a profile.
    virtual status drs_get_setting(handle session, handle profile, std::uint32_t setting_id,
                                   std::uint32_t& value) = 0;
    /// Writes a DWORD setting of a profile.
    virtual status drs_set_setting(handle session, handle profile, std::uint32_t setting_id,
                                   std::uint32_t value) = 0;
    virtual status sys_get_driver_and_branch_version(std::uint32_t& version, std::string& branch) = 0;

    // GPUs: `gpus` arrives sized to the room the caller offers.
    virtual status enum_physical_gpus(std::vector<handle>& gpus, std::uint32_t& count) = 0;
    /// The current temperature of each sensor of `target`, in degrees Celsius.
    virtual status gpu_get_thermal_settings(handle gpu, std::uint32_t target, std::vector<std::int32_t>& sensors) = 0;
    /// The utilisation of domain 0 (the GPU), in percent.
    virtual status gpu_get_dynamic_pstates_info_ex(handle gpu, std::uint32_t& gpu_utilisation) = 0;

    // Sync boards: `devices` arrives sized to the room the caller offers.
    virtual status gsync_enum_sync_devices(std::vector<handle>& devices, std::uint32_t& count) = 0;
    virtual status gsync_get_control_parameters(handle device, gsync_control_params& params) = 0;
    virtual status gsync_set_control_parameters(handle device, const gsync_control_params& params) = 0;
    /// With null arrays: the counts. With arrays: the counts are the rooms
    /// offered on entry and the records filled on return.
    virtual status gsync_get_topology(handle device, std::uint32_t& gpu_count, gsync_gpu* gpus,
                                      std::uint32_t& display_count, gsync_display* displays) = 0;
    virtual status gsync_get_status_parameters(handle device, gsync_status_params& params) = 0;
    virtual status gsync_set_sync_state_settings(std::uint32_t display_count, const gsync_display* displays,
                                                 std::uint32_t flags) = 0;
};

/// The old control-panel library, of which only the thermal query is used.
class nvcpl_backend {
public:
    virtual ~nvcpl_backend() = default;
    /// Loads the library; false when it is not there.
    virtual bool load_library(const char* name) = 0;
    /// True when the loaded library exports `name`.
    virtual bool has_export(const char* name) = 0;
    /// The thermal query for a monitor; false when the call failed.
    virtual bool get_thermal_settings(std::uint32_t monitor, std::int32_t& core, std::int32_t& ambient,
                                      std::int32_t& upper_limit) = 0;
};

/// The back ends the driver objects of the process are made with; the
/// stand-ins until others are installed.
std::shared_ptr<nvapi_backend> get_backend();
void set_backend(std::shared_ptr<nvapi_backend> backend);
std::shared_ptr<nvcpl_backend> get_nvcpl_backend();
void set_nvcpl_backend(std::shared_ptr<nvcpl_backend> backend);

} // namespace kesa::gl::nvapi
