// The info file of the own video container (.vci): what kind of video it
// holds, its picture format and size, frame count and rate, how the frames
// are spread over the .vcd data files, and the colour primaries. Tag-per-line
// text with the root element "vci_info"; an older layout is still read.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/color/colorspaces.h"

namespace kesa::video {

/// Kinds of container.
enum class vci_type : std::int32_t {
    unknown = 0,
    uncompressed = 1,
    h264 = 2,
    h264_alpha = 3,
    aci = 6,
};

/// The part of a larger picture that the frames hold.
struct vci_split_parameters {
    std::int32_t video_width = 0;
    std::int32_t video_height = 0;
    std::int32_t stream_width = 0;
    std::int32_t stream_height = 0;
    std::int32_t stream_start_x = 0;
    std::int32_t stream_start_y = 0;

    std::istream& read(std::istream& is);
    std::ostream& write(std::ostream& os) const;
};

/// The H.264 kinds' decoder format record and frame positions.
struct vci_h264_info {
    /// The 64-byte video format record, kept byte for byte.
    std::array<std::uint8_t, 64> video_format{};
    /// Where each frame's record begins in data file 0.
    std::vector<std::uint64_t> frame_offsets;

    /// The display area of the format record (left, top, right, bottom at bytes 24 to 39).
    std::int32_t display_width() const;
    std::int32_t display_height() const;
    /// The codec value (bytes 0 to 3) and the decode surface size (bytes 16
    /// to 23) of the format record.
    std::uint32_t codec() const;
    std::int32_t coded_width() const;
    std::int32_t coded_height() const;

    /// `data_size`: the bytes the stream may still hold, which bound the
    /// offsets table before it is allocated.
    std::istream& read(std::istream& is, std::uint64_t data_size);
    std::ostream& write(std::ostream& os) const;
};

/// Bytes of one uncompressed frame of `format` at width x height; 0 for a
/// format without one, and for a size whose frame does not fit 32 bits.
std::uint32_t vci_frame_size(std::int32_t format, std::int32_t width, std::int32_t height);

/// The largest data file.
inline constexpr std::uint64_t vci_max_data_file_size = std::uint64_t(1) << 31;

/// The record of one info file.
class vci_info {
public:
    vci_info();

    /// Reads an info file of either layout (the stream opened in binary
    /// mode); values that would size or place anything wrongly are left at
    /// their defaults with an ERROR (see `is_valid`).
    std::istream& read(std::istream& is);
    /// Writes the new layout.
    std::ostream& write(std::ostream& os) const;

    /// The values read are usable: a known kind, an uncompressed kind with a
    /// frame size, a block length and enough data files for its frames.
    bool is_valid() const;

    std::int32_t get_displayed_width() const;
    std::int32_t get_displayed_height() const;
    /// With H.264 info the number of frame offsets, else `frame_count`.
    std::int64_t get_frame_count() const;
    /// The frame size of the format at the displayed size.
    std::uint32_t get_frame_size() const;

    std::int32_t vci_version = (2 << 16) | 0;
    vci_type type = vci_type::uncompressed;
    std::int32_t video_format = 0;
    std::int32_t video_width = 0;
    std::int32_t original_video_width = 0;
    std::int32_t video_height = 0;
    std::int32_t original_video_height = 0;
    std::int32_t frame_count = 0;
    std::int32_t vcd_count = 0;
    std::int32_t video_max_block_length = 0;
    double frame_rate = 0.0;
    std::string file_path;
    std::string base_name;
    std::shared_ptr<vci_split_parameters> split_parameters;
    std::shared_ptr<vci_h264_info> h264_info;
    chromaticities color_info;
    std::uint32_t sequence_start = 0;

private:
    void read_old_layout(std::istream& is);
    void read_color_info(std::istream& is);
    void check_values();

    bool valid_ = true;
};

/// The word of a kind ("uncompressed", "h264", "h264_alpha", "aci"; else "unknown").
std::string vci_type_name(vci_type type);

/// Data file `index` of the container whose info file is `vci_path`.
std::string vcd_file_path(const std::string& vci_path, std::int32_t index);

} // namespace kesa::video
