#include "kesa/gl/nvapi_wrapper.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

constexpr const char* channel = "nvapi";
constexpr std::uint32_t max_gpus = 64;
// The driver's Unicode strings hold 2048 UTF-16 units with the terminating zero.
constexpr std::size_t max_profile_name_units = 2047;

std::size_t utf16_length(const std::string& utf8)
{
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++units;
        if ((c & 0xF8) == 0xF0)
            ++units; // outside the basic plane: a surrogate pair
    }
    return units;
}

std::string replace_name(const char* format, const std::string& name)
{
    std::string text = format;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

} // namespace

nvapi_wrapper::nvapi_wrapper()
    : backend_(nvapi::get_backend()), initialize_status_(backend_->initialize()), gsync_(backend_)
{
    if (initialize_status_ != nvapi::status_ok) {
        log_error(channel) << "nvapi_wrapper::nvapi_wrapper : NvAPI_Initialize failed.";
    } else if (backend_->drs_create_session(session_) != nvapi::status_ok) {
        session_ = 0;
        log_error(channel) << "nvapi_wrapper::nvapi_wrapper : NvAPI_DRS_CreateSession failed.";
    } else {
        initialized_.store(true);
    }

    refresh_gpu_handles();

    std::uint32_t value = 0;
    const bool on = get_dword_driver_setting(triple_buffering_setting_id, value) == nvapi::status_ok && value == 1;
    triple_buffering_at_start_.store(on);
    triple_buffering_.store(on);

    swap_hook_id_ = gl_hooks::instance().add_hook(gl_hooks::after_swap_last,
                                                  [this](gl_hooks::gl_event) { on_buffer_swap(); });
    statistics_timer_.callback = [this] { statistics_step(); };
    statistics_timer_.start_timer();
}

nvapi_wrapper::~nvapi_wrapper()
{
    statistics_timer_.stop();
    gl_hooks::instance().remove_hook(swap_hook_id_);
    if (backend_->drs_destroy_session(session_) != nvapi::status_ok)
        log_warning(channel) << "nvapi_wrapper::~nvapi_wrapper : NvAPI_DRS_DestroySession failed.";
    session_ = 0;
}

void nvapi_wrapper::on_buffer_swap()
{
    swap_semaphore_.release(); // beyond the maximum it is refused, which is fine
}

void nvapi_wrapper::statistics_step()
{
    if (swap_semaphore_.try_acquire_for(std::chrono::milliseconds(100)))
        update_gpu_statistics();
}

void nvapi_wrapper::update_gpu_statistics()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool usable = initialized_.load() && !gpu_handles_.empty();

    std::int32_t temperature = -1;
    if (usable) {
        for (nvapi::handle gpu : gpu_handles_) {
            std::vector<std::int32_t> sensors;
            if (backend_->gpu_get_thermal_settings(gpu, nvapi::thermal_target_all, sensors) != nvapi::status_ok)
                continue;
            for (std::int32_t t : sensors)
                temperature = std::max(temperature, t);
        }
    }
    max_temperature_.store(temperature);

    double usage = -1.0;
    if (usable) {
        usage = 0.0;
        for (nvapi::handle gpu : gpu_handles_) {
            std::uint32_t percent = 0;
            if (backend_->gpu_get_dynamic_pstates_info_ex(gpu, percent) == nvapi::status_ok)
                usage = std::max(usage, static_cast<double>(percent));
        }
    }
    max_usage_.store(usage);
}

void nvapi_wrapper::refresh_gpu_handles()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gpu_handles_.assign(max_gpus, 0);
    std::uint32_t count = 0;
    const nvapi::status st = backend_->enum_physical_gpus(gpu_handles_, count);
    if (st != nvapi::status_ok) {
        log_error(channel) << "nvapi_wrapper::refresh_gpu_handles() - NvAPI_EnumPhysicalGPUs() failed.";
        log_error(channel) << backend_->get_error_message(st);
        gpu_handles_.clear();
        return;
    }
    gpu_handles_.resize(std::min(count, max_gpus));
    log_info(channel) << "nvapi_wrapper::refresh_gpu_handles() - Found " << count << " NVIDIA GPUs.";
}

std::size_t nvapi_wrapper::get_gpu_count()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return gpu_handles_.size();
}

void nvapi_wrapper::full_refresh()
{
    refresh_gpu_handles();
    gsync_.update(true);
    update_gpu_statistics();
}

bool nvapi_wrapper::set_global_profile(const std::string& name)
{
    bool failed = false;
    std::string current = get_current_profile_str();
    if (current != name) {
        log_warning(channel) << replace_name("Wrong NVIDIA profile '%s'. Overriding...", current);
        if (!write_global_profile(name)) {
            log_error(channel) << "nvapi_wrapper::set_global_profile() failed.";
            failed = true;
        }
    }
    current = get_current_profile_str();
    const std::string using_line = replace_name("Using NVIDIA profile '%s'.", current);
    if (current == name) {
        log_info(channel) << using_line;
    } else {
        log_warning(channel) << using_line;
        failed = true;
    }
    return !failed;
}

bool nvapi_wrapper::write_global_profile(const std::string& name)
{
    if (utf16_length(name) > max_profile_name_units) {
        log_warning(channel) << "nvapi_wrapper::set_global_profile : profile name too long (" << utf16_length(name)
                             << " characters, at most " << max_profile_name_units << ")";
        return false;
    }
    if (backend_->drs_load_settings(session_) != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_global_profile : NvAPI_DRS_LoadSettings failed.";
        return false;
    }
    if (backend_->drs_set_current_global_profile(session_, name) != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_global_profile : NvAPI_DRS_SetCurrentGlobalProfile failed ("
                             << name << ")";
        return false;
    }
    if (backend_->drs_save_settings(session_) != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_global_profile : NvAPI_DRS_SaveSettings failed.";
        return false;
    }
    triple_buffering_.store(is_triple_buffering());
    return true;
}

std::string nvapi_wrapper::get_current_profile_str()
{
    if (backend_->drs_load_settings(session_) != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::get_current_profile_str : NvAPI_DRS_LoadSettings failed.";
        return {};
    }
    nvapi::handle profile = 0;
    if (backend_->drs_get_current_global_profile(session_, profile) != nvapi::status_ok)
        return {};
    std::string name;
    const nvapi::status st = backend_->drs_get_profile_info(session_, profile, name);
    if (st == nvapi::status_ok)
        return name;
    if (st != nvapi::status_end_enumeration)
        log_warning(channel) << "nvapi_wrapper::get_current_profile_str : NvAPI_DRS_EnumProfiles failed.";
    return {};
}

std::string nvapi_wrapper::get_driver_version()
{
    std::uint32_t version = 0;
    std::string branch;
    if (backend_->sys_get_driver_and_branch_version(version, branch) != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::get_driver_version : NvAPI_SYS_GetDriverAndBranchVersion failed.";
        return {};
    }
    return branch + " - " + std::to_string(version);
}

nvapi::status nvapi_wrapper::report_error(nvapi::status code)
{
    if (code != nvapi::status_ok)
        log_warning(channel) << "nvapi_wrapper - error : " << backend_->get_error_message(code);
    return code;
}

nvapi::status nvapi_wrapper::get_dword_driver_setting(std::uint32_t setting_id, std::uint32_t& value)
{
    nvapi::status st = backend_->drs_load_settings(session_);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::get_dword_driver_setting : NvAPI_DRS_LoadSettings failed.";
        return report_error(st);
    }
    nvapi::handle profile = 0;
    st = backend_->drs_get_current_global_profile(session_, profile);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::get_dword_driver_setting : NvAPI_DRS_GetCurrentGlobalProfile failed.";
        return report_error(st);
    }
    std::uint32_t read = 0;
    st = backend_->drs_get_setting(session_, profile, setting_id, read);
    if (st == nvapi::status_ok) {
        value = read;
        return st;
    }
    if (st == nvapi::status_setting_not_found)
        return st;
    log_warning(channel) << "nvapi_wrapper::set_driver_setting : NvAPI_DRS_GetSetting failed.";
    return report_error(st);
}

nvapi::status nvapi_wrapper::set_dword_driver_setting(std::uint32_t setting_id, std::uint32_t value)
{
    nvapi::status st = backend_->drs_load_settings(session_);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_LoadSettings failed.";
        return st;
    }
    nvapi::handle profile = 0;
    st = backend_->drs_get_current_global_profile(session_, profile);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_GetCurrentGlobalProfile failed.";
        return st;
    }
    st = backend_->drs_set_setting(session_, profile, setting_id, value);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_SetSetting failed.";
        return st;
    }
    st = backend_->drs_save_settings(session_);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_SaveSettings failed.";
        return st;
    }
    if (setting_id == triple_buffering_setting_id)
        triple_buffering_.store(is_triple_buffering());
    return nvapi::status_ok;
}

bool nvapi_wrapper::set_triple_buffering(bool on)
{
    return set_dword_driver_setting(triple_buffering_setting_id, on ? 1 : 0) == nvapi::status_ok;
}

bool nvapi_wrapper::is_triple_buffering()
{
    std::uint32_t value = 0;
    return get_dword_driver_setting(triple_buffering_setting_id, value) == nvapi::status_ok && value == 1;
}

bool nvapi_wrapper::refresh_triple_buffering()
{
    const bool previous = triple_buffering_at_start_.load();
    const bool on = is_triple_buffering();
    triple_buffering_at_start_.store(on);
    triple_buffering_.store(on);
    return previous;
}

nvcpl::nvcpl() : backend_(nvapi::get_nvcpl_backend())
{
    try {
        loaded_ = backend_->load_library("nvcpl.dll");
        KESA_ASSERT(loaded_, "nvcpl_lib_ != 0");
        if (loaded_)
            has_thermal_settings_ = backend_->has_export("NvCplGetThermalSettings");
        else if (get_allow_console_output())
            std::cout << "Unable to load nvcpl.dll" << std::endl;
    } catch (const std::exception& e) {
        if (get_allow_console_output())
            std::cout << "nvcpl::init_library() exception : " << e.what() << std::endl;
    }
}

std::int32_t nvcpl::get_temperature()
{
    if (!has_thermal_settings_)
        return -1;
    std::int32_t core = 0;
    std::int32_t ambient = 0;
    std::int32_t upper = 0;
    if (!backend_->get_thermal_settings(0, core, ambient, upper))
        return -1;
    return std::max(std::max(core, 0), ambient);
}

} // namespace kesa::gl
