// Writes a stream of raw frames of one format and size into the own video
// container: numbered .vcd data files of at most 2 GiB and the .vci info
// file, unbuffered where the frame size allows, with space reserved ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/color/colorspaces.h"

namespace kesa::system {
class ofile_stream;
}

namespace kesa::video {

/// The uncompressed recorder. No lock: one rendering thread drives it.
class uncompressed_vci_encoder {
public:
    uncompressed_vci_encoder();
    /// `close`.
    ~uncompressed_vci_encoder();
    uncompressed_vci_encoder(const uncompressed_vci_encoder&) = delete;
    uncompressed_vci_encoder& operator=(const uncompressed_vci_encoder&) = delete;

    /// Ends a recording still open, then starts a new one (no file yet).
    bool open(const std::string& output_path, std::int32_t video_format);
    /// Appends one frame; the first frame sets the size and writes the info.
    /// `variable_size` 0: a frame of the format's size. False, with the
    /// recorder invalid, when a data file cannot be opened or written.
    bool write_frame(std::int32_t width, std::int32_t height, const void* data, std::uint32_t variable_size,
                     bool asynchronous, bool low_priority, double throttle);
    /// Closes the data file, gives back the space reserved past the frames
    /// written and writes the info with the frames and files really written.
    void finish();
    /// `finish` when recording, then back to the state after construction.
    void close();
    bool is_valid() const { return is_valid_; }
    /// The frame size of the format at the recorded size.
    std::uint32_t frame_size() const;

    void set_frame_rate(double rate) { frame_rate_ = rate; }
    void set_expected_frame_count(std::int32_t count) { expected_frame_count_ = count; }
    std::int32_t get_frames_written() const { return frames_written_; }
    std::int32_t get_frames_per_file() const { return frames_per_file_; }

private:
    bool open_new_vcd(bool low_priority);
    /// Writes the info; `final_counts`: the frames and files really written.
    bool write_info(bool final_counts);
    /// Flushes, trims the reserved tail and closes the data file.
    bool close_data_file();
    /// Logs the failure, keeps the frames that reached the file, writes
    /// the info for them and leaves the recorder invalid.
    void abort_recording(const std::string& message);

    bool is_valid_ = false;
    std::vector<std::uint32_t> frame_sizes_;
    std::unique_ptr<system::ofile_stream> data_;
    std::uint32_t buffer_size_ = 52428800;
    std::string output_path_;
    std::string folder_;
    std::string base_name_;
    std::int32_t video_format_ = -1;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t original_width_ = 0;
    std::int32_t original_height_ = 0;
    bool split_ = false;
    std::int32_t split_values_[6] = {};
    double frame_rate_ = 29.97;
    std::int32_t expected_frame_count_ = 0;
    std::int32_t frames_per_file_ = 0;
    std::int32_t data_file_index_ = -1;
    std::int32_t frames_written_ = 0;
    /// Bytes of frames written into the open data file (the stream's own
    /// position counts whole clusters).
    std::uint64_t file_bytes_ = 0;
    chromaticities color_info_;
    std::uint32_t sequence_start_ = 0;
};

} // namespace kesa::video
