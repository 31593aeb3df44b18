// The stored H.264 frame record of the .vci h264 and h264_alpha kinds, its
// reader, and the software picture decoder that turns records into NV12
// surfaces.
//
// The record keeps the NVDEC picture-parameter layout (a 4,256-byte head,
// then the slice data, the slice offsets and, for h264_alpha, the alpha
// plane). Our decoder is FFmpeg's H.264 decoder, which needs the sequence and
// picture parameter sets rather than NVDEC's parsed picture parameters, so
// the 4,096-byte codec-specific block holds them:
//
//   bytes 0-3   the tag "AVPS"
//   bytes 4-7   L, the length of the parameter sets (little-endian, <= 4088)
//   bytes 8...  L bytes: the SPS and PPS NAL units in Annex-B form (each
//               behind a 00 00 00 01 start code); the rest of the block is 0
//
// The slice data is the picture's NAL units in Annex-B form and each slice
// offset is where one slice's start code begins in it. Records written in the
// NVIDIA driver's own codec-specific layout lack the tag and are refused.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesa::system {
class ifile_stream_base;
}

namespace kesa::video {

/// One stored frame record, the two pointer fields of the NVDEC structure
/// replaced by the buffers they point at.
struct h264_frame_record {
    static constexpr std::size_t codec_specific_size = 4096;
    static constexpr std::size_t head_size = 10 * 4 + 120 + codec_specific_size;
    static constexpr std::size_t max_parameter_sets_size = codec_specific_size - 8;

    std::int32_t pic_width_in_mbs = 0;
    std::int32_t frame_height_in_mbs = 0;
    std::int32_t curr_pic_idx = 0;
    std::int32_t field_pic_flag = 0;
    std::int32_t bottom_field_flag = 0;
    std::int32_t second_field = 0;
    std::uint32_t bitstream_data_len = 0;
    std::uint32_t num_slices = 0;
    std::int32_t ref_pic_flag = 0;
    std::int32_t intra_pic_flag = 0;
    std::array<std::uint32_t, 30> reserved{};
    std::array<std::uint8_t, codec_specific_size> codec_specific{};

    std::vector<std::uint8_t> slice_data;
    std::vector<std::uint32_t> slice_offsets;
    /// h264_alpha only: the plane's size (0 x 0 when the record has none) and
    /// its bytes, one per pixel, last picture row first.
    std::int32_t alpha_width = 0;
    std::int32_t alpha_height = 0;
    std::vector<std::uint8_t> alpha;
};

/// The codec-specific block holding `parameter_sets` (Annex-B SPS and PPS);
/// false when they do not fit.
bool make_h264_codec_block(const std::vector<std::uint8_t>& parameter_sets,
                           std::array<std::uint8_t, h264_frame_record::codec_specific_size>& block);
/// The parameter sets of a block; false for a block of another layout.
bool h264_codec_block_parameter_sets(const std::array<std::uint8_t, h264_frame_record::codec_specific_size>& block,
                                     std::vector<std::uint8_t>& parameter_sets);

/// Reads the record at `position`. Every length is checked against what the
/// file still holds before it sizes a buffer; a record that does not fit, has
/// no slices, slice offsets outside its data or an alpha plane larger than
/// the file is refused. Returns an empty text on success, else why not.
std::string read_h264_frame_record(system::ifile_stream_base& stream, std::int64_t position, bool has_alpha,
                                   h264_frame_record& record);

/// Appends the byte form of `record` (the writer side, used by converters and
/// tests); the inverse of `read_h264_frame_record`.
void append_h264_frame_record(const h264_frame_record& record, bool has_alpha, std::vector<std::uint8_t>& out);

/// FFmpeg's H.264 decoder fed with stored records, one picture per record.
/// Not thread-safe: one owner thread.
class h264_record_decoder {
public:
    h264_record_decoder();
    ~h264_record_decoder();
    h264_record_decoder(const h264_record_decoder&) = delete;
    h264_record_decoder& operator=(const h264_record_decoder&) = delete;

    /// Opens the decoder; false (with `error`) when FFmpeg has none.
    bool open(std::string& error);
    bool is_open() const;
    void close();

    /// Decodes one record. With `deliver_previous` the picture decoded by the
    /// previous call is written instead (this one on the first call). The
    /// picture lands in `nv12` as a `coded_width` x `coded_height` NV12
    /// surface (luma rows, then interleaved Cb/Cr rows); what the picture
    /// does not cover keeps its bytes. Returns an empty text on success.
    std::string decode(const h264_frame_record& record, std::int32_t coded_width, std::int32_t coded_height,
                       bool deliver_previous, std::vector<std::uint8_t>& nv12);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace kesa::video
