#include "kesa/gl/nvapi_gsync.h"

#include <algorithm>
#include <chrono>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa::gl {

namespace {

constexpr const char* channel = "nv_sync";
constexpr std::uint32_t record_version = 1;

// The missing board is reported once per process.
std::atomic<bool> no_board_reported{false};

} // namespace

nvapi_gsync::nvapi_gsync(std::shared_ptr<nvapi::nvapi_backend> backend) : timer(0), backend_(std::move(backend))
{
    handles_.reserve(gsync_board_state::max_devices);
    update(true);
    if (is_auto_refresh())
        start_timer();
    swap_hook_id_ = gl_hooks::instance().add_hook(gl_hooks::after_swap_last,
                                                  [this](gl_hooks::gl_event) { on_buffer_swap(); });
}

nvapi_gsync::~nvapi_gsync()
{
    stop();
    gl_hooks::instance().remove_hook(swap_hook_id_);
}

void nvapi_gsync::on_buffer_swap()
{
    swap_semaphore_.release(); // beyond the maximum it is refused, which is fine
}

void nvapi_gsync::update(bool enumerate)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    board_.device_count = 0;
    board_.devices = {};
    board_.display_count = 0;
    board_.displays = {};

    if (enumerate) {
        handles_.assign(gsync_board_state::max_devices, 0);
        std::uint32_t count = 0;
        const nvapi::status st = backend_->gsync_enum_sync_devices(handles_, count);
        if (st == nvapi::status_nvidia_device_not_found) {
            handles_.clear();
            if (!no_board_reported.exchange(true))
                log_info(channel) << "No nVidia GSync Devices found." << "\n" << throttle_note;
            return;
        }
        if (st != nvapi::status_ok) {
            handles_.clear();
            return;
        }
        // The driver was offered room for 4 boards; a larger count must not
        // make us read past them.
        handles_.resize(std::min<std::uint32_t>(count, gsync_board_state::max_devices));
    }
    const auto count = static_cast<std::uint32_t>(handles_.size());
    board_.device_count = count;
    if (count == 0)
        return;

    nvapi::status st = update_control_parameters(handles_.data(), count);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "update_control_parameters  failed with error code :" << st;
        return;
    }
    st = update_topology(handles_.data(), count);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "update_topology  failed with error code :" << st;
        return;
    }
    st = update_status(handles_[0]);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "update_status  failed with error code :" << st;
        return;
    }
    if (!enumerate)
        return;

    std::lock_guard<std::recursive_mutex> summary_lock(summary_mutex_);
    bool synced = false;
    for (std::uint32_t i = 0; i < board_.device_count; ++i)
        for (std::uint32_t g = 0; g < board_.devices[i].gpu_count; ++g)
            synced = synced || board_.devices[i].gpus[g].synced;
    synced_ = synced;
    refresh_rate_ = static_cast<double>(board_.status.refresh_rate / 100 * 100) / 10000.0;
    present_ = board_.device_count != 0;
    external_source_ = board_.devices[0].control.source == nvapi::sync_source_house_sync;
    house_sync_rate_ = (board_.device_count != 0 && board_.status.house_sync)
                           ? static_cast<double>(board_.status.house_sync_incoming) / 10000.0
                           : 0.0;
}

nvapi::status nvapi_gsync::update_control_parameters(const nvapi::handle* handles, std::uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    count = std::min(count, gsync_board_state::max_devices);
    for (std::uint32_t i = 0; i < count; ++i) {
        nvapi::gsync_control_params params;
        params.version = record_version;
        const nvapi::status st = backend_->gsync_get_control_parameters(handles[i], params);
        if (st != nvapi::status_ok) {
            log_warning(channel) << "failed to query control parameters, error code :" << st;
            return st;
        }
        nvapi::gsync_control_params& kept = board_.devices[i].control;
        kept = {};
        kept.version = record_version;
        kept.polarity = params.polarity;
        kept.video_mode = params.video_mode;
        kept.interval = params.interval;
        kept.source = params.source;
    }
    return nvapi::status_ok;
}

nvapi::status nvapi_gsync::update_topology(const nvapi::handle* handles, std::uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    if (count == 0) {
        board_.display_count = 0;
        return nvapi::status_ok;
    }
    count = std::min(count, gsync_board_state::max_devices);
    std::uint32_t display_index = 0;
    std::uint32_t dropped_displays = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
        std::uint32_t gpu_count = 0;
        std::uint32_t display_count = 0;
        nvapi::status st = backend_->gsync_get_topology(handles[j], gpu_count, nullptr, display_count, nullptr);
        if (st != nvapi::status_ok) {
            log_warning(channel) << "update_topology failed getting topology, error code :" << st;
            return st;
        }
        std::vector<nvapi::gsync_gpu> gpus(gpu_count);
        std::vector<nvapi::gsync_display> displays(display_count);
        if (!gpus.empty())
            gpus[0].version = record_version;
        if (!displays.empty())
            displays[0].version = record_version;
        gsync_board_state::device_record& device = board_.devices[j];
        device.device = handles[j];
        st = backend_->gsync_get_topology(handles[j], gpu_count, gpus.data(), display_count, displays.data());
        if (st != nvapi::status_ok) {
            log_warning(channel) << "update_topology failed getting topology, error code :" << st;
            return st;
        }
        gpu_count = std::min<std::uint32_t>(gpu_count, static_cast<std::uint32_t>(gpus.size()));
        display_count = std::min<std::uint32_t>(display_count, static_cast<std::uint32_t>(displays.size()));

        // Records for 4 GPUs per board and 16 displays in all: the rest are
        // left out rather than written past the records.
        if (gpu_count > gsync_board_state::max_gpus)
            log_warning(channel) << "update_topology : sync device " << j << " reports " << gpu_count
                                 << " GPUs, only the first " << gsync_board_state::max_gpus << " are kept";
        device.gpu_count = std::min(gpu_count, gsync_board_state::max_gpus);
        for (std::uint32_t g = 0; g < device.gpu_count; ++g)
            device.gpus[g] = gpus[g];
        for (std::uint32_t d = 0; d < display_count; ++d) {
            if (display_index >= gsync_board_state::max_displays) {
                ++dropped_displays;
                continue;
            }
            board_.displays[display_index++] = displays[d];
        }
    }
    if (dropped_displays != 0)
        log_warning(channel) << "update_topology : " << dropped_displays << " displays beyond the first "
                             << gsync_board_state::max_displays << " are left out";
    board_.display_count = display_index;
    return nvapi::status_ok;
}

nvapi::status nvapi_gsync::update_status(nvapi::handle handle)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    board_.status.version = record_version;
    const nvapi::status st = backend_->gsync_get_status_parameters(handle, board_.status);
    if (st != nvapi::status_ok)
        log_warning(channel) << "update_status failed querying status parameters, error code :" << st;
    return st;
}

bool nvapi_gsync::set_sync(bool enable, bool master)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    if (enable) {
        std::vector<nvapi::gsync_display> displays(std::max<std::uint32_t>(board_.display_count, 1));
        displays[0].version = record_version;
        bool master_chosen = false;
        for (std::uint32_t i = 0; i < board_.display_count; ++i) {
            displays[i].display_id = board_.displays[i].display_id;
            displays[i].masterable = false;
            const bool as_master = master && !master_chosen && board_.displays[i].masterable;
            master_chosen = master_chosen || as_master;
            displays[i].sync_state = as_master ? nvapi::display_sync_master : nvapi::display_sync_slave;
        }
        log_info() << "Activating GSYNC as : " << (master_chosen ? "master" : "slave");
        const nvapi::status st = backend_->gsync_set_sync_state_settings(board_.display_count, displays.data(), 0);
        if (st != nvapi::status_ok) {
            log_warning(channel) << "set_sync enable failed with error code :" << st;
            return false;
        }
        set_external_source(false);
    } else {
        if (is_synced() && is_external_source())
            set_external_source(false);
        nvapi::gsync_display none;
        none.version = record_version;
        const nvapi::status st = backend_->gsync_set_sync_state_settings(0, &none, 0);
        if (st != nvapi::status_ok) {
            log_warning(channel) << "set_sync disable failed with error code :" << st;
            return false;
        }
    }
    log_info(channel) << "set_sync to new state :" << (enable ? "1" : "0");
    update(true);
    return true;
}

bool nvapi_gsync::set_external_source(bool external)
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    std::vector<nvapi::handle> devices(gsync_board_state::max_devices, 0);
    std::uint32_t count = 0;
    const nvapi::status found = backend_->gsync_enum_sync_devices(devices, count);
    if (found == nvapi::status_nvidia_device_not_found || (found == nvapi::status_ok && count == 0)) {
        log_info(channel) << "nVidia GSync Devices not found";
        return false;
    }
    if (found != nvapi::status_ok)
        return false;

    const nvapi::gsync_control_params& last = board_.devices[0].control;
    nvapi::gsync_control_params params;
    params.version = record_version;
    params.polarity = last.polarity;
    params.video_mode = last.video_mode;
    params.interval = last.interval;
    params.source = external ? nvapi::sync_source_house_sync : nvapi::sync_source_vsync;
    const nvapi::status st = backend_->gsync_set_control_parameters(devices[0], params);
    if (st != nvapi::status_ok) {
        log_warning(channel) << "set_external_source failed with error code :" << st
                             << "- please verify sync is enabled and active before setting to external ";
        return false;
    }
    if (external)
        log_info(channel)
            << "enabling external Genlock (BNC), please be patient it might take a few seconds (up to a minute)";
    return true;
}

void nvapi_gsync::set_auto_refresh(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    if (on == auto_refresh_)
        return;
    auto_refresh_ = on;
    if (on)
        start_timer();
    else
        stop();
}

void nvapi_gsync::on_timer()
{
    if (!swap_semaphore_.try_acquire_for(std::chrono::milliseconds(100)))
        return;
    const double now = timing::get_performance_time_s();
    if (now < next_poll_time_)
        return;
    if (!config_singleton::instance().get_stutter_fix_v1())
        update(false);
    next_poll_time_ = now + 1.0;
}

bool nvapi_gsync::is_auto_refresh() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return auto_refresh_;
}

bool nvapi_gsync::is_present() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return present_;
}

bool nvapi_gsync::is_synced() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return synced_;
}

bool nvapi_gsync::is_external_source() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return external_source_;
}

double nvapi_gsync::get_refresh_rate() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return refresh_rate_;
}

double nvapi_gsync::get_house_sync_rate() const
{
    std::lock_guard<std::recursive_mutex> lock(summary_mutex_);
    return house_sync_rate_;
}

gsync_board_state nvapi_gsync::get_board_state() const
{
    std::lock_guard<std::recursive_mutex> lock(board_mutex_);
    return board_;
}

} // namespace kesa::gl
