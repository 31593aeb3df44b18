#include "kesa/video/uncompressed_vci_encoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/file_stream.h"
#include "kesa/system/path.h"
#include "kesa/video/vci_info.h"

namespace kesa::video {

namespace {

constexpr std::int64_t max_vcd_position = 2147483647;

std::string base_name_of(const std::string& path)
{
    return system::get_file_name(path, false);
}

} // namespace

uncompressed_vci_encoder::uncompressed_vci_encoder()
    : data_(std::make_unique<system::ofile_stream>()), color_info_(color_correction::primaries_chromaticities(0))
{
}

uncompressed_vci_encoder::~uncompressed_vci_encoder() { close(); }

std::uint32_t uncompressed_vci_encoder::frame_size() const { return vci_frame_size(video_format_, width_, height_); }

bool uncompressed_vci_encoder::open(const std::string& output_path, std::int32_t video_format)
{
    close();
    if (output_path.empty()) {
        log_warning() << "uncompressed_vci_encoder - Cannot write to output file : ouput_filename is empty";
        return false;
    }
    output_path_ = output_path;
    folder_ = path::parent_folder(output_path);
    base_name_ = base_name_of(output_path);
    video_format_ = video_format;
    is_valid_ = true;
    return true;
}

bool uncompressed_vci_encoder::write_frame(std::int32_t width, std::int32_t height, const void* data,
                                           std::uint32_t variable_size, bool asynchronous, bool low_priority,
                                           double throttle)
{
    KESA_ASSERT(is_valid_, "is_valid_");
    if (!is_valid_ || width == 0 || height == 0)
        return false;
    const bool first = frames_written_ == 0 || width_ == 0 || height_ == 0;
    if (first) {
        frame_sizes_.clear();
        width_ = width;
        height_ = height;
        const std::uint32_t s = frame_size();
        if (s > 0)
            frames_per_file_ = static_cast<std::int32_t>(vci_max_data_file_size / s);
        write_info(false);
        data_file_index_ = 0;
        if (!open_new_vcd(low_priority))
            return false;
    }
    std::uint64_t length = 0;
    if (variable_size > 0) {
        if (static_cast<std::int64_t>(file_bytes_) + variable_size > max_vcd_position) {
            ++data_file_index_;
            if (!open_new_vcd(low_priority))
                return false;
        }
        frame_sizes_.push_back(variable_size);
        length = variable_size;
    } else {
        const std::uint32_t s = frame_size();
        if (frames_per_file_ > 0 && frames_written_ / frames_per_file_ != data_file_index_) {
            data_file_index_ = frames_written_ / frames_per_file_;
            if (!open_new_vcd(low_priority))
                return false;
        }
        if (throttle > 0.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                static_cast<std::int64_t>(static_cast<double>(s) * 1000.0 / (throttle * 1024.0 * 1024.0))));
        length = s;
    }
    if (asynchronous)
        data_->write_async(data, length);
    else
        data_->write(data, length);
    // A write that failed (a full disk) must not count as a frame.
    if (!data_->good() || (asynchronous && !data_->wait_write())) {
        abort_recording("uncompressed_vci_encoder - write failed for frame " + std::to_string(frames_written_) +
                        " of " + vcd_file_path(output_path_, data_file_index_));
        return false;
    }
    ++frames_written_;
    file_bytes_ += length;
    return true;
}

bool uncompressed_vci_encoder::open_new_vcd(bool low_priority)
{
    if (data_file_index_ < 0)
        return false;
    // Beside the info file, named after it (readers derive the names the same way).
    const std::string name = vcd_file_path(output_path_, data_file_index_);
    if (is_valid_) {
        if (data_->is_open()) {
            if (!close_data_file())
                return false;
        }
        write_info(false);
    }
    data_->close();
    data_->clear();
    const std::uint32_t s = frame_size();
    std::uint32_t flags = 0;
    if (s % system::CLUSTER_SIZE == 0)
        flags = system::file_flag_no_buffering;
    else if (data_file_index_ == 0)
        std::cout << "Disabling NO_BUFFERING_FLAG, not sector aligned" << std::endl;
    data_->open(name, system::open_mode_out | system::open_mode_binary, flags);
    if (low_priority && data_->is_open())
        data_->set_low_io_priority();
    if (s < buffer_size_) {
        data_->set_buffer_size(buffer_size_);
    } else if (data_file_index_ == 0) {
        std::cout << "Disable internal buffering, buffer too small" << std::endl;
    }
    std::cout << "New vcd - frame = " << frames_written_ << " / " << expected_frame_count_ << std::endl;
    if (frames_per_file_ > 0 && expected_frame_count_ > 0) {
        const std::int64_t frames = frames_per_file_ < expected_frame_count_ ? frames_per_file_ : expected_frame_count_;
        if (data_->is_open())
            data_->set_file_size(static_cast<std::uint64_t>(frames) * s);
    }
    file_bytes_ = 0;
    if (!data_->is_open()) {
        is_valid_ = false;
        log_error() << "Ostrel Video codec: Open write file failed\n " << name;
        return false;
    }
    return true;
}

bool uncompressed_vci_encoder::write_info(bool final_counts)
{
    vci_info info;
    info.type = vci_type::uncompressed;
    const std::int64_t expected = expected_frame_count_;
    if (final_counts) {
        info.vcd_count = data_file_index_ + 1;
        info.frame_count = frames_written_;
    } else {
        info.vcd_count =
            frames_per_file_ > 0
                ? static_cast<std::int32_t>((std::max<std::int64_t>(expected, frames_written_) + frames_per_file_ - 1) /
                                            frames_per_file_)
                : 1;
        info.frame_count = std::max(expected_frame_count_, frames_written_);
    }
    info.video_format = video_format_;
    info.video_width = width_;
    info.video_height = height_;
    info.original_video_width = original_width_;
    info.original_video_height = original_height_;
    info.video_max_block_length = frames_per_file_;
    info.file_path = folder_;
    info.base_name = base_name_;
    info.frame_rate = frame_rate_;
    info.color_info = color_info_;
    info.sequence_start = sequence_start_;
    if (split_) {
        auto p = std::make_shared<vci_split_parameters>();
        p->video_width = split_values_[0];
        p->video_height = split_values_[1];
        p->stream_width = split_values_[2];
        p->stream_height = split_values_[3];
        p->stream_start_x = split_values_[4];
        p->stream_start_y = split_values_[5];
        info.split_parameters = p;
    }
    // A new file beside the old one, renamed over it: an interrupted write
    // never leaves a truncated info.
    const std::string temporary = output_path_ + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return false;
        info.write(out);
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            log_error() << "uncompressed_vci_encoder - cannot write info file : " << output_path_;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), output_path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        log_error() << "uncompressed_vci_encoder - cannot replace info file : " << output_path_;
        return false;
    }
    return true;
}

bool uncompressed_vci_encoder::close_data_file()
{
    if (!data_->is_open())
        return true;
    if (!data_->flush()) {
        abort_recording("uncompressed_vci_encoder - write failed in " + vcd_file_path(output_path_, data_file_index_));
        return false;
    }
    // The stream pads its last cluster and the file was reserved ahead: the
    // file is cut to the frames' bytes once the stream is closed.
    const std::uint64_t written = file_bytes_;
    data_->close();
    data_->clear();
    const std::string name = vcd_file_path(output_path_, data_file_index_);
    std::error_code ec;
    if (std::filesystem::file_size(name, ec) > written && !ec)
        std::filesystem::resize_file(name, written, ec);
    if (ec)
        log_error() << "Cannot set file size to : " << written << " (" << name << ")";
    return true;
}

void uncompressed_vci_encoder::abort_recording(const std::string& message)
{
    log_error() << message;
    // Only what reached the file counts: the frames before the failed write.
    const std::uint32_t s = frame_size();
    if (frame_sizes_.empty() && s > 0 && data_file_index_ >= 0) {
        const std::uint64_t on_disk = std::min<std::uint64_t>(data_->tellp(false), file_bytes_) / s;
        frames_written_ = static_cast<std::int32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(data_file_index_) * frames_per_file_ + on_disk,
                                    static_cast<std::uint64_t>(frames_written_)));
    }
    data_->close();
    data_->clear();
    if (frame_sizes_.empty() && s > 0 && data_file_index_ >= 0) {
        std::error_code ec;
        std::filesystem::resize_file(vcd_file_path(output_path_, data_file_index_),
                                     static_cast<std::uint64_t>(std::max<std::int64_t>(
                                         frames_written_ - static_cast<std::int64_t>(data_file_index_) * frames_per_file_,
                                         0)) * s,
                                     ec);
    }
    if (is_valid_)
        write_info(true);
    is_valid_ = false;
}

void uncompressed_vci_encoder::finish()
{
    if (!is_valid_)
        return;
    if (close_data_file())
        write_info(true);
}

void uncompressed_vci_encoder::close()
{
    if (is_valid_ && data_file_index_ >= 0 && close_data_file())
        write_info(true);
    data_->close();
    data_->clear();
    frame_sizes_.clear();
    buffer_size_ = 52428800;
    output_path_.clear();
    folder_.clear();
    base_name_.clear();
    frames_written_ = 0;
    frames_per_file_ = 0;
    data_file_index_ = -1;
    frame_rate_ = 29.97;
    width_ = height_ = 0;
    expected_frame_count_ = 0;
    video_format_ = -1;
    split_ = false;
    is_valid_ = false;
}

} // namespace kesa::video
