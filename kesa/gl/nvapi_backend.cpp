#include "kesa/gl/nvapi_backend.h"

#include "kesa/platform/backend_slot.h"

namespace kesa::gl::nvapi {

namespace {

// No NVIDIA driver library on this machine: initialisation fails, every other
// call answers that the interface is not initialised, and no sync board or
// NVIDIA device is found.
class standin_backend final : public nvapi_backend {
public:
    status initialize() override { return status_library_not_found; }
    std::string get_error_message(status code) override
    {
        switch (code) {
        case status_ok: return "NVAPI_OK";
        case status_error: return "NVAPI_ERROR";
        case status_library_not_found: return "NVAPI_LIBRARY_NOT_FOUND";
        case status_api_not_initialized: return "NVAPI_API_NOT_INITIALIZED";
        case status_nvidia_device_not_found: return "NVAPI_NVIDIA_DEVICE_NOT_FOUND";
        case status_end_enumeration: return "NVAPI_END_ENUMERATION";
        case status_insufficient_buffer: return "NVAPI_INSUFFICIENT_BUFFER";
        case status_setting_not_found: return "NVAPI_SETTING_NOT_FOUND";
        default: return "NVAPI_ERROR";
        }
    }

    status drs_create_session(handle&) override { return status_api_not_initialized; }
    status drs_destroy_session(handle) override { return status_api_not_initialized; }
    status drs_load_settings(handle) override { return status_api_not_initialized; }
    status drs_save_settings(handle) override { return status_api_not_initialized; }
    status drs_get_current_global_profile(handle, handle&) override { return status_api_not_initialized; }
    status drs_set_current_global_profile(handle, const std::string&) override { return status_api_not_initialized; }
    status drs_get_profile_info(handle, handle, std::string&) override { return status_api_not_initialized; }
    status drs_get_setting(handle, handle, std::uint32_t, std::uint32_t&) override { return status_api_not_initialized; }
    status drs_set_setting(handle, handle, std::uint32_t, std::uint32_t) override { return status_api_not_initialized; }
    status sys_get_driver_and_branch_version(std::uint32_t&, std::string&) override
    {
        return status_api_not_initialized;
    }

    status enum_physical_gpus(std::vector<handle>&, std::uint32_t& count) override
    {
        count = 0;
        return status_api_not_initialized;
    }
    status gpu_get_thermal_settings(handle, std::uint32_t, std::vector<std::int32_t>&) override
    {
        return status_api_not_initialized;
    }
    status gpu_get_dynamic_pstates_info_ex(handle, std::uint32_t&) override { return status_api_not_initialized; }

    status gsync_enum_sync_devices(std::vector<handle>&, std::uint32_t& count) override
    {
        count = 0;
        return status_nvidia_device_not_found;
    }
    status gsync_get_control_parameters(handle, gsync_control_params&) override
    {
        return status_nvidia_device_not_found;
    }
    status gsync_set_control_parameters(handle, const gsync_control_params&) override
    {
        return status_nvidia_device_not_found;
    }
    status gsync_get_topology(handle, std::uint32_t&, gsync_gpu*, std::uint32_t&, gsync_display*) override
    {
        return status_nvidia_device_not_found;
    }
    status gsync_get_status_parameters(handle, gsync_status_params&) override
    {
        return status_nvidia_device_not_found;
    }
    status gsync_set_sync_state_settings(std::uint32_t, const gsync_display*, std::uint32_t) override
    {
        return status_nvidia_device_not_found;
    }
};

// The control-panel library exists only on old Windows versions.
class standin_nvcpl_backend final : public nvcpl_backend {
public:
    bool load_library(const char*) override { return false; }
    bool has_export(const char*) override { return false; }
    bool get_thermal_settings(std::uint32_t, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
};

std::shared_ptr<nvapi_backend> make_standin()
{
    return std::make_shared<standin_backend>();
}

std::shared_ptr<nvcpl_backend> make_standin_nvcpl()
{
    return std::make_shared<standin_nvcpl_backend>();
}

platform::backend_slot<nvapi_backend> slot(&make_standin);
platform::backend_slot<nvcpl_backend> nvcpl_slot(&make_standin_nvcpl);

} // namespace

std::shared_ptr<nvapi_backend> get_backend()
{
    return slot.get();
}

void set_backend(std::shared_ptr<nvapi_backend> backend)
{
    slot.set(std::move(backend));
}

std::shared_ptr<nvcpl_backend> get_nvcpl_backend()
{
    return nvcpl_slot.get();
}

void set_nvcpl_backend(std::shared_ptr<nvcpl_backend> backend)
{
    nvcpl_slot.set(std::move(backend));
}

} // namespace kesa::gl::nvapi
