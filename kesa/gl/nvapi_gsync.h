// The server's view of its NVIDIA sync board: topology, control parameters
// and status read through the driver, a summary for the user interface and
// the draw threads, frame lock and external source switching, and a poll
// thread paced by buffer swaps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/gl/nvapi_backend.h"
#include "kesa/threading/semaphore.h"
#include "kesa/timing/timer.h"

namespace kesa::gl {

/// What the last read of the boards left: at most 4 boards, 4 GPUs per board
/// and 16 displays over all boards.
struct gsync_board_state {
    static constexpr std::uint32_t max_devices = 4;
    static constexpr std::uint32_t max_gpus = 4;
    static constexpr std::uint32_t max_displays = 16;

    struct device_record {
        nvapi::handle device = 0;
        std::uint32_t gpu_count = 0;
        std::array<nvapi::gsync_gpu, max_gpus> gpus{};
        nvapi::gsync_control_params control{};
    };

    std::uint32_t device_count = 0;
    std::array<device_record, max_devices> devices{};
    std::uint32_t display_count = 0;
    std::array<nvapi::gsync_display, max_displays> displays{};
    nvapi::gsync_status_params status{}; ///< of the first board
};

/// The sync board. Lock order: board mutex, then summary mutex.
class nvapi_gsync : public timer {
public:
    /// Reads the boards once, starts the poll thread.
    explicit nvapi_gsync(std::shared_ptr<nvapi::nvapi_backend> backend);
    ~nvapi_gsync() override;

    /// With `enumerate` (a full update): finds the boards, reads them and,
    /// after a complete read, the summary. Without (the poll): reads the
    /// boards found last again and leaves the summary alone.
    void update(bool enumerate);
    /// The three reading steps of an update; each gives the status of its
    /// first failing call, or 0.
    nvapi::status update_control_parameters(const nvapi::handle* handles, std::uint32_t count);
    nvapi::status update_topology(const nvapi::handle* handles, std::uint32_t count);
    nvapi::status update_status(nvapi::handle handle);

    /// Switches frame lock on (as master on the first masterable display when
    /// `master`) or off; true when the driver took it.
    bool set_sync(bool enable, bool master);
    /// Sets the first board's sync source to house sync or vsync.
    bool set_external_source(bool external);
    /// Starts or stops the poll thread.
    void set_auto_refresh(bool on);

    bool is_auto_refresh() const;
    bool is_present() const;
    bool is_synced() const;
    bool is_external_source() const;
    double get_refresh_rate() const;
    double get_house_sync_rate() const;

    /// A copy of the board records.
    gsync_board_state get_board_state() const;

    /// Called after every buffer swap (through the GL hook `after_swap_last`):
    /// lets the poll thread run one step.
    void on_buffer_swap();

protected:
    /// One poll step: at most once a second, right after a buffer swap.
    void on_timer() override;

private:
    std::shared_ptr<nvapi::nvapi_backend> backend_;
    mutable std::recursive_mutex board_mutex_;
    // Guarded by board_mutex_.
    gsync_board_state board_;
    std::vector<nvapi::handle> handles_;

    mutable std::recursive_mutex summary_mutex_;
    // Guarded by summary_mutex_.
    bool auto_refresh_ = true;
    bool present_ = false;
    bool synced_ = false;
    bool external_source_ = false;
    double house_sync_rate_ = 0.0;
    double refresh_rate_ = 0.0;

    std::uint64_t swap_hook_id_ = 0;
    threading::semaphore swap_semaphore_{0, 1};
    double next_poll_time_ = 0.0; ///< poll thread only
};

} // namespace kesa::gl
