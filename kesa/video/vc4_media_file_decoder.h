// The .vc4 block video reader: uncompressed frames cut into square blocks and
// stored as a pyramid of detail levels, so that only the blocks of one level
// covering the chosen region are read and assembled on the GPU. Its own
// clock, no thread: reads are issued asynchronously by one `get_texture` and
// assembled by the next.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/media/media_file_decoder.h"

namespace kesa::gl {
class fragment_program;
class framebuffer;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::video {

class yuv_hw_converter;

/// Bits per pixel of a video format code in a .vc4 file; 0 for a code the
/// format does not store.
std::uint32_t video_format_bits_per_pixel(std::int32_t code);

/// The 176-byte header after the magic and the data offset.
struct vc4_header {
    std::uint32_t first_word = 0;
    std::uint32_t block_size = 0;
    std::uint32_t level_count = 0;
    std::array<std::uint32_t, 8> level_width{};
    std::array<std::uint32_t, 8> level_height{};
    std::array<std::uint32_t, 8> padded_width{};
    std::array<std::uint32_t, 8> padded_height{};
    std::uint32_t video_format = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t unused_148 = 0;
    std::uint64_t frame_size = 0;
    std::uint32_t frame_rate_milli = 0;
    std::uint32_t unused_164 = 0;
    std::uint64_t frame_count = 0;

    static constexpr std::size_t bytes = 176;
    /// Reads the little-endian fields from 176 bytes.
    static vc4_header parse(const std::uint8_t* data);
    /// Writes the fields as 176 little-endian bytes (test generators, fuzzing).
    void serialize(std::uint8_t* data) const;
    /// Bytes of one level of one frame; 0 beyond the stored levels.
    std::uint64_t level_bytes(std::uint32_t level) const;
    /// The header's rules, and that `frame_count` frames from `data_offset`
    /// fit in a file of `file_size` bytes; the first rule broken, or empty.
    std::string check(std::uint32_t data_offset, std::uint64_t file_size) const;
};

/// One read request: the frame, level and blocks asked for.
struct vc4_request {
    std::int64_t frame = -1;
    std::uint32_t level = 0;
    std::int64_t first_column = 0;
    std::int64_t first_row = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::int64_t right = 0;  ///< region's right edge in pixels from the first block column
    std::int64_t bottom = 0; ///< region's bottom edge in pixels from the first block row
    std::int32_t reads = 0;
};

/// The .vc4 decoder (media kind 8, codec 8).
class vc4_media_file_decoder final : public media::media_file_decoder {
public:
    static constexpr char magic[] = "VC4 MEDIA FILE";
    static constexpr std::size_t magic_bytes = 14;
    static constexpr std::size_t file_header_bytes = magic_bytes + 4 + vc4_header::bytes;

    vc4_media_file_decoder();
    ~vc4_media_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_vc4; }
    void close() override;
    bool open(const std::string& path) override;
    bool is_open() const override { return is_open_; }
    bool is_playing() const override { return speed_ != 0.0; }
    void play() override { set_speed(1.0); }
    void pause() override { speed_ = 0.0; }
    void stop() override;
    void step_backward(std::int32_t count) override;
    void step_forward(std::int32_t count) override;
    void set_speed(double speed) override;
    double get_speed() const override { return speed_; }
    void set_position(double fraction) override;
    double get_position() const override;
    void set_time(double seconds) override;
    double get_time() const override;
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    /// Frames wrap as signed remainders when looping (reverse play counts down
    /// through the end), clamp to the last frame otherwise.
    std::int64_t wrap_frame(std::int64_t frame, bool unfold) const override;
    bool is_looping() const override { return looping_; }
    void set_looping(bool looping) override { looping_ = looping; }
    double get_frame_rate() const override { return header_.frame_rate_milli / 1000.0; }
    void set_frame_rate(double rate) override;
    std::int32_t get_frame_count() const override { return static_cast<std::int32_t>(header_.frame_count); }
    double get_duration() const override;
    bool has_video() const override { return true; }
    std::int32_t get_width() const override { return static_cast<std::int32_t>(header_.level_width[0]); }
    std::int32_t get_height() const override { return static_cast<std::int32_t>(header_.level_height[0]); }
    std::int32_t get_codec() const override { return 8; }
    std::int32_t get_video_format() const override { return static_cast<std::int32_t>(header_.video_format); }
    bool has_region() const override { return true; }
    media::media_region get_region() const override;
    void set_region(double x0, double y0, double x1, double y1) override;
    void set_detail_level(std::int32_t level) override { detail_level_ = level; }
    std::int32_t get_detail_level() const override { return detail_level_; }
    /// Assembles the frame requested by the previous call (when its reads all
    /// arrived), then issues the reads for `frame`. `force` is ignored.
    bool get_texture(gl::texture& texture, std::int32_t frame, bool force) override;
    bool get_texture_at_position(gl::texture& texture, double value) override;
    bool get_current_texture(gl::texture& texture) override;

    /// Waits for the reads of the pending request; true when the whole
    /// region arrived and is to be assembled (no GL needed).
    bool collect_reads();
    /// Issues the reads for `frame` (wrapped into the file) unless it is the
    /// frame already requested (no GL needed).
    void request_frame(std::int64_t frame);

    const vc4_header& get_header() const { return header_; }
    std::uint32_t get_data_offset() const { return data_offset_; }
    const vc4_request& get_pending_request() const { return pending_; }
    const vc4_request& get_assembled_request() const { return assembled_; }
    /// Where each read of the pending request goes: (file offset, bytes).
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& get_pending_reads() const { return read_spans_; }

private:
    struct async_reads;

    /// Waits for (or cancels) the reads in flight.
    void finish_reads(bool cancel);
    void assemble(gl::texture& texture);
    void draw_blocks_with_program(gl::texture& texture);
    void draw_blocks_converted(gl::texture& texture);
    void request(std::int64_t frame);
    std::int64_t now_ms() const;

    std::int64_t start_time_ms_ = 0;
    std::uint64_t start_frame_ = 0;
    double speed_ = 0.0;
    bool looping_ = true;
    bool is_open_ = false;
    std::int32_t detail_level_ = 0;
    double region_x0_ = 0.0;
    double region_y0_ = 0.0;
    double region_x1_ = 1.0;
    double region_y1_ = 1.0;
    vc4_header header_;
    std::uint32_t data_offset_ = 0;
    std::uint64_t block_bytes_ = 0;
    std::uint64_t level0_bytes_ = 0;
    int fd_ = -1;
    std::unique_ptr<async_reads> reads_;
    std::uint8_t* buffer_ = nullptr; ///< `level0_bytes_`, aligned for unbuffered reads
    vc4_request pending_;
    vc4_request assembled_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> read_spans_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::unique_ptr<gl::texture_rectangle> staging_;
    std::unique_ptr<yuv_hw_converter> converter_;
    std::map<std::string, std::unique_ptr<gl::fragment_program>> programs_;
};

} // namespace kesa::video
