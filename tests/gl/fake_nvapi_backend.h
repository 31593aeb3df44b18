// An NVIDIA driver for tests: a settings store with one global profile, GPUs
// with sensors and usage, sync boards with topology and status, injected
// failures per call, and a record of the calls that change the driver.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/gl/nvapi_backend.h"

// Every driver call but initialisation: under the fake's lock, and refused
// before initialisation when the fake is told to behave that way.
#define FAKE_NVAPI_GUARD()                                  \
    std::lock_guard<std::mutex> lock(mutex_);               \
    if (refuse_before_initialize && !initialized_)          \
    return gl::nvapi::status_api_not_initialized

namespace kesa::test {

class fake_nvapi_backend : public gl::nvapi::nvapi_backend {
public:
    using status = gl::nvapi::status;
    using handle = gl::nvapi::handle;

    struct gpu {
        handle id = 0;
        std::vector<std::int32_t> sensors;
        status thermal_status = 0;
        std::uint32_t usage = 0;
        status usage_status = 0;
    };
    struct board {
        handle id = 0;
        gl::nvapi::gsync_control_params control;
        std::vector<gl::nvapi::gsync_gpu> gpus;
        std::vector<gl::nvapi::gsync_display> displays;
        gl::nvapi::gsync_status_params state;
    };
    struct sync_state_call {
        std::uint32_t count = 0;
        std::vector<gl::nvapi::gsync_display> displays;
    };

    // Driver state.
    bool refuse_before_initialize = false;
    status init_status = 0;
    status create_session_status = 0;
    status destroy_session_status = 0;
    status load_status = 0;
    status save_status = 0;
    status current_profile_status = 0;
    status profile_info_status = 0;
    status set_profile_status = 0;
    status get_setting_status = 0;
    status set_setting_status = 0;
    status version_status = 0;
    bool profile_write_ignored = false; ///< the write "succeeds" but nothing changes
    std::string profile = "Base Profile";
    std::map<std::string, std::map<std::uint32_t, std::uint32_t>> settings; ///< by profile name
    std::uint32_t driver_version = 53598;
    std::string branch = "r535_00";

    status enum_gpus_status = 0;
    std::uint32_t reported_gpu_count = 0; ///< 0: the number of GPUs below
    std::vector<gpu> gpus;

    status enum_boards_status = 0;
    std::uint32_t reported_board_count = 0; ///< 0: the number of boards below
    std::vector<board> boards;
    status control_status = 0;
    status topology_status = 0;
    status status_status = 0;
    status set_sync_status = 0;
    status set_control_status = 0;

    // What happened.
    std::vector<std::string> calls; ///< the calls that change the driver, in order
    std::vector<sync_state_call> sync_state_calls;
    std::vector<gl::nvapi::gsync_control_params> control_writes;
    int topology_reads = 0;
    int destroy_session_calls = 0;

    status initialize() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        initialized_ = init_status == 0;
        return init_status;
    }
    std::string get_error_message(status code) override { return "fake error " + std::to_string(code); }

    status drs_create_session(handle& session) override
    {
        FAKE_NVAPI_GUARD();
        session = 77;
        return create_session_status;
    }
    status drs_destroy_session(handle) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++destroy_session_calls;
        return destroy_session_status;
    }
    status drs_load_settings(handle) override
    {
        FAKE_NVAPI_GUARD();
        return load_status;
    }
    status drs_save_settings(handle) override
    {
        FAKE_NVAPI_GUARD();
        calls.push_back("save");
        return save_status;
    }
    status drs_get_current_global_profile(handle, handle& p) override
    {
        FAKE_NVAPI_GUARD();
        p = 5;
        return current_profile_status;
    }
    status drs_set_current_global_profile(handle, const std::string& name) override
    {
        FAKE_NVAPI_GUARD();
        calls.push_back("set profile " + name);
        if (set_profile_status == 0 && !profile_write_ignored)
            profile = name;
        return set_profile_status;
    }
    status drs_get_profile_info(handle, handle, std::string& name) override
    {
        FAKE_NVAPI_GUARD();
        if (profile_info_status == 0)
            name = profile;
        return profile_info_status;
    }
    status drs_get_setting(handle, handle, std::uint32_t id, std::uint32_t& value) override
    {
        FAKE_NVAPI_GUARD();
        if (get_setting_status != 0)
            return get_setting_status;
        auto& values = settings[profile];
        auto it = values.find(id);
        if (it == values.end())
            return gl::nvapi::status_setting_not_found;
        value = it->second;
        return 0;
    }
    status drs_set_setting(handle, handle, std::uint32_t id, std::uint32_t value) override
    {
        FAKE_NVAPI_GUARD();
        calls.push_back("set setting " + std::to_string(id) + "=" + std::to_string(value));
        if (set_setting_status == 0)
            settings[profile][id] = value;
        return set_setting_status;
    }
    status sys_get_driver_and_branch_version(std::uint32_t& version, std::string& text) override
    {
        FAKE_NVAPI_GUARD();
        version = driver_version;
        text = branch;
        return version_status;
    }

    status enum_physical_gpus(std::vector<handle>& list, std::uint32_t& count) override
    {
        FAKE_NVAPI_GUARD();
        for (std::size_t i = 0; i < gpus.size() && i < list.size(); ++i)
            list[i] = gpus[i].id;
        count = reported_gpu_count ? reported_gpu_count : static_cast<std::uint32_t>(gpus.size());
        return enum_gpus_status;
    }
    status gpu_get_thermal_settings(handle id, std::uint32_t target, std::vector<std::int32_t>& sensors) override
    {
        FAKE_NVAPI_GUARD();
        last_thermal_target = target;
        const gpu* g = find_gpu(id);
        if (!g)
            return gl::nvapi::status_error;
        if (g->thermal_status == 0)
            sensors = g->sensors;
        return g->thermal_status;
    }
    status gpu_get_dynamic_pstates_info_ex(handle id, std::uint32_t& usage) override
    {
        FAKE_NVAPI_GUARD();
        const gpu* g = find_gpu(id);
        if (!g)
            return gl::nvapi::status_error;
        if (g->usage_status == 0)
            usage = g->usage;
        return g->usage_status;
    }

    status gsync_enum_sync_devices(std::vector<handle>& list, std::uint32_t& count) override
    {
        FAKE_NVAPI_GUARD();
        if (enum_boards_status != 0)
            return enum_boards_status;
        if (boards.empty())
            return gl::nvapi::status_nvidia_device_not_found;
        for (std::size_t i = 0; i < boards.size() && i < list.size(); ++i)
            list[i] = boards[i].id;
        count = reported_board_count ? reported_board_count : static_cast<std::uint32_t>(boards.size());
        return 0;
    }
    status gsync_get_control_parameters(handle id, gl::nvapi::gsync_control_params& params) override
    {
        FAKE_NVAPI_GUARD();
        board* b = find_board(id);
        if (control_status != 0 || !b)
            return control_status != 0 ? control_status : gl::nvapi::status_error;
        params = b->control;
        return 0;
    }
    status gsync_set_control_parameters(handle id, const gl::nvapi::gsync_control_params& params) override
    {
        FAKE_NVAPI_GUARD();
        calls.push_back("set control source " + std::to_string(params.source));
        control_writes.push_back(params);
        board* b = find_board(id);
        if (set_control_status == 0 && b)
            b->control = params;
        return set_control_status;
    }
    status gsync_get_topology(handle id, std::uint32_t& gpu_count, gl::nvapi::gsync_gpu* gpu_records,
                              std::uint32_t& display_count, gl::nvapi::gsync_display* display_records) override
    {
        FAKE_NVAPI_GUARD();
        ++topology_reads;
        board* b = find_board(id);
        if (topology_status != 0 || !b)
            return topology_status != 0 ? topology_status : gl::nvapi::status_error;
        if (gpu_records)
            for (std::uint32_t i = 0; i < gpu_count && i < b->gpus.size(); ++i)
                gpu_records[i] = b->gpus[i];
        if (display_records)
            for (std::uint32_t i = 0; i < display_count && i < b->displays.size(); ++i)
                display_records[i] = b->displays[i];
        gpu_count = static_cast<std::uint32_t>(b->gpus.size());
        display_count = static_cast<std::uint32_t>(b->displays.size());
        return 0;
    }
    status gsync_get_status_parameters(handle id, gl::nvapi::gsync_status_params& params) override
    {
        FAKE_NVAPI_GUARD();
        board* b = find_board(id);
        if (status_status != 0 || !b)
            return status_status != 0 ? status_status : gl::nvapi::status_error;
        params = b->state;
        return 0;
    }
    status gsync_set_sync_state_settings(std::uint32_t count, const gl::nvapi::gsync_display* displays,
                                         std::uint32_t) override
    {
        FAKE_NVAPI_GUARD();
        calls.push_back("set sync state " + std::to_string(count));
        sync_state_calls.push_back({count, std::vector<gl::nvapi::gsync_display>(displays, displays + count)});
        return set_sync_status;
    }

    int get_topology_reads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return topology_reads;
    }

    std::uint32_t last_thermal_target = 0;

private:
    const gpu* find_gpu(handle id) const
    {
        for (const gpu& g : gpus)
            if (g.id == id)
                return &g;
        return nullptr;
    }
    board* find_board(handle id)
    {
        for (board& b : boards)
            if (b.id == id)
                return &b;
        return nullptr;
    }

    std::mutex mutex_;
    bool initialized_ = false;
};

} // namespace kesa::test

#undef FAKE_NVAPI_GUARD
