// Profiler recordings: the statistics the profiler view shows, frame by
// frame, as a pair of files in the "monitoring" folder (".pmrd" rows of
// comma-separated values, ".pmr" a JSON header with the frame count and the
// section tree), and their reading back for playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/monitoring/server_message.h"
#include "kesa/noncopyable.h"

namespace kesa::monitoring {

class profiler;

namespace view {
struct hierarchy_item_metadata;
class profiler_view;
} // namespace view

/// The content of a header file.
struct recording_header {
    /// Frames recorded; while recording, the index of the next frame.
    std::int64_t frame_count_ = 0;
    /// The recorded sections below the per-thread roots; empty name.
    profiler_data_header root_profiler_;
};

/// What the recorder collects while recording.
struct recording_session : recording_header {
    /// Every node of the tree but the root, by section id.
    std::map<std::uint32_t, std::shared_ptr<profiler_data_header>> index_;
};

/// One recorded frame: its records by section id.
using frame_records = std::map<std::uint32_t, std::shared_ptr<profiler>>;
/// Every recorded frame, by index.
using frame_table = std::vector<frame_records>;

class profiler_recorder : private noncopyable {
public:
    static constexpr const char* data_extension = ".pmrd";
    static constexpr const char* header_extension = ".pmr";
    /// The first line of every data file.
    static constexpr const char* column_names =
        "frame_index,signature,num_iter,cpu_last_value,cpu_min_value,cpu_max_value,cpu_total_value,"
        "cpu_usage_value,gpu_last_value,gpu_min_value,gpu_max_value,gpu_total_value,gpu_usage_value";

    profiler_recorder();
    /// A running recording is stopped first, so its header is written.
    ~profiler_recorder();

    /// Opens a new data file in the recording folder and begins collecting;
    /// false when one runs already or the file cannot be opened. Two starts
    /// within one second get files of their own.
    bool start();
    /// Ends the recording and writes its header file; false when none ran
    /// or the header could not be written.
    bool stop();
    /// Read without the lock by the hierarchy refresh.
    bool is_recording() const { return recording_.load(); }

    /// The header node of an item, made with its missing ancestors; none
    /// for the hierarchy's root. Called with `get_mutex()` held.
    std::shared_ptr<profiler_data_header> add_section(const view::hierarchy_item_metadata& item);
    /// Appends one data line with the session's frame count as frame index.
    /// Called with `get_mutex()` held.
    void write_row(const profiler& record, recording_session& session);
    /// Counts one frame.
    void end_frame();

    std::recursive_mutex& get_mutex() { return mutex_; }
    /// The session being collected (or the last one), or null before the first start.
    recording_session* get_session() { return session_.get(); }
    /// The header file of the current or last recording.
    std::string get_header_path() const;

    /// The "monitoring" folder, made when it is missing.
    static std::string get_recording_folder();
    /// "rec_" and the local date and time, e.g. rec_2025-07-10_09h05m03.
    static std::string make_session_name();

private:
    std::atomic<bool> recording_{false};
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<recording_session> session_;
    std::string header_path_;
    std::unique_ptr<std::ofstream> data_file_;
};

/// The compact JSON of a header; false (and an error logged) when it cannot
/// be written.
bool write_recording_header(const recording_header& header, std::ostream& os);

/// Fills `header` and `frames` from the recording whose header or data file
/// `path` names (any extension). False for a missing or damaged header, no
/// frames, more frames than the data file can hold, or a data file without
/// its column line; a damaged row ends the reading.
bool read_recording(const std::string& path, recording_header& header, frame_table& frames);

/// Switches the view to playing the recording back from its first frame.
bool open_recording(view::profiler_view& view, const std::string& path);

} // namespace kesa::monitoring
