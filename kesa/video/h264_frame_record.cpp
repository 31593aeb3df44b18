#include "kesa/video/h264_frame_record.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "kesa/system/file_stream.h"

namespace kesa::video {

namespace {

constexpr std::uint8_t block_tag[4] = {'A', 'V', 'P', 'S'};
/// The largest side of a picture or alpha plane the decoder accepts.
constexpr std::int64_t max_side = 16384;

std::uint32_t get_u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

/// Reads exactly `count` bytes; false on a short read.
bool read_exact(system::ifile_stream_base& stream, void* buffer, std::uint64_t count)
{
    if (count == 0)
        return true;
    stream.read_file(buffer, count);
    return stream.gcount() == count;
}

std::string av_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

bool make_h264_codec_block(const std::vector<std::uint8_t>& parameter_sets,
                           std::array<std::uint8_t, h264_frame_record::codec_specific_size>& block)
{
    if (parameter_sets.size() > h264_frame_record::max_parameter_sets_size)
        return false;
    block.fill(0);
    std::memcpy(block.data(), block_tag, 4);
    const auto n = static_cast<std::uint32_t>(parameter_sets.size());
    for (int k = 0; k < 4; ++k)
        block[4 + k] = static_cast<std::uint8_t>(n >> (8 * k));
    std::copy(parameter_sets.begin(), parameter_sets.end(), block.begin() + 8);
    return true;
}

bool h264_codec_block_parameter_sets(const std::array<std::uint8_t, h264_frame_record::codec_specific_size>& block,
                                     std::vector<std::uint8_t>& parameter_sets)
{
    if (std::memcmp(block.data(), block_tag, 4) != 0)
        return false;
    const std::uint32_t n = get_u32(block.data() + 4);
    if (n == 0 || n > h264_frame_record::max_parameter_sets_size)
        return false;
    parameter_sets.assign(block.begin() + 8, block.begin() + 8 + n);
    return true;
}

std::string read_h264_frame_record(system::ifile_stream_base& stream, std::int64_t position, bool has_alpha,
                                   h264_frame_record& record)
{
    const std::uint64_t size = stream.size();
    if (position < 0 || static_cast<std::uint64_t>(position) >= size)
        return "frame position " + std::to_string(position) + " outside the data file";
    if (size - static_cast<std::uint64_t>(position) < h264_frame_record::head_size)
        return "frame record at " + std::to_string(position) + " cut short by the end of the data file";
    stream.clear();
    stream.seekg(static_cast<std::uint64_t>(position));
    std::vector<std::uint8_t> head(h264_frame_record::head_size);
    if (!read_exact(stream, head.data(), head.size()))
        return "frame record at " + std::to_string(position) + " could not be read";
    const std::uint8_t* p = head.data();
    record.pic_width_in_mbs = get_i32(p);
    record.frame_height_in_mbs = get_i32(p + 4);
    record.curr_pic_idx = get_i32(p + 8);
    record.field_pic_flag = get_i32(p + 12);
    record.bottom_field_flag = get_i32(p + 16);
    record.second_field = get_i32(p + 20);
    record.bitstream_data_len = get_u32(p + 24);
    record.num_slices = get_u32(p + 28);
    record.ref_pic_flag = get_i32(p + 32);
    record.intra_pic_flag = get_i32(p + 36);
    for (std::size_t k = 0; k < record.reserved.size(); ++k)
        record.reserved[k] = get_u32(p + 40 + 4 * k);
    std::memcpy(record.codec_specific.data(), p + 160, h264_frame_record::codec_specific_size);

    // Lengths are compared with what the file still holds before anything is sized from them.
    std::uint64_t left = size - static_cast<std::uint64_t>(position) - h264_frame_record::head_size;
    const std::uint64_t offsets_bytes = 4 * static_cast<std::uint64_t>(record.num_slices);
    if (record.bitstream_data_len == 0 || record.num_slices == 0)
        return "frame record at " + std::to_string(position) + " holds no slice data";
    if (record.bitstream_data_len > left || offsets_bytes > left - record.bitstream_data_len)
        return "frame record at " + std::to_string(position) + " claims " + std::to_string(record.bitstream_data_len) +
               " bytes of slice data and " + std::to_string(record.num_slices) +
               " slices, more than the data file holds";
    record.slice_data.resize(record.bitstream_data_len);
    record.slice_offsets.resize(record.num_slices);
    if (!read_exact(stream, record.slice_data.data(), record.slice_data.size()))
        return "slice data of the frame record at " + std::to_string(position) + " could not be read";
    std::vector<std::uint8_t> offsets(offsets_bytes);
    if (!read_exact(stream, offsets.data(), offsets.size()))
        return "slice offsets of the frame record at " + std::to_string(position) + " could not be read";
    for (std::uint32_t k = 0; k < record.num_slices; ++k) {
        record.slice_offsets[k] = get_u32(offsets.data() + 4 * k);
        if (record.slice_offsets[k] >= record.bitstream_data_len)
            return "slice offset " + std::to_string(record.slice_offsets[k]) + " outside the " +
                   std::to_string(record.bitstream_data_len) + " bytes of slice data";
    }
    left -= record.bitstream_data_len + offsets_bytes;

    record.alpha_width = record.alpha_height = 0;
    record.alpha.clear();
    if (!has_alpha)
        return {};
    std::uint8_t sizes[8];
    if (left < 8 || !read_exact(stream, sizes, 8))
        return "alpha plane size of the frame record at " + std::to_string(position) + " missing";
    left -= 8;
    const std::int32_t w = get_i32(sizes);
    const std::int32_t h = get_i32(sizes + 4);
    if (w <= 0 || h <= 0)
        return {};
    const auto bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (w > max_side || h > max_side || bytes > left)
        return "alpha plane of " + std::to_string(w) + " x " + std::to_string(h) +
               " larger than the data file holds";
    record.alpha.resize(bytes);
    if (!read_exact(stream, record.alpha.data(), bytes))
        return "alpha plane of the frame record at " + std::to_string(position) + " could not be read";
    record.alpha_width = w;
    record.alpha_height = h;
    return {};
}

void append_h264_frame_record(const h264_frame_record& record, bool has_alpha, std::vector<std::uint8_t>& out)
{
    for (std::int32_t v : {record.pic_width_in_mbs, record.frame_height_in_mbs, record.curr_pic_idx,
                           record.field_pic_flag, record.bottom_field_flag, record.second_field})
        put_u32(out, static_cast<std::uint32_t>(v));
    put_u32(out, static_cast<std::uint32_t>(record.slice_data.size()));
    put_u32(out, static_cast<std::uint32_t>(record.slice_offsets.size()));
    put_u32(out, static_cast<std::uint32_t>(record.ref_pic_flag));
    put_u32(out, static_cast<std::uint32_t>(record.intra_pic_flag));
    for (std::uint32_t v : record.reserved)
        put_u32(out, v);
    out.insert(out.end(), record.codec_specific.begin(), record.codec_specific.end());
    out.insert(out.end(), record.slice_data.begin(), record.slice_data.end());
    for (std::uint32_t o : record.slice_offsets)
        put_u32(out, o);
    if (!has_alpha)
        return;
    put_u32(out, static_cast<std::uint32_t>(record.alpha_width));
    put_u32(out, static_cast<std::uint32_t>(record.alpha_height));
    out.insert(out.end(), record.alpha.begin(), record.alpha.end());
}

struct h264_record_decoder::impl {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* latest = nullptr;
    AVFrame* previous = nullptr; ///< the picture of the previous call, for the delayed delivery
    std::vector<std::uint8_t> sent_parameter_sets;
    std::vector<std::uint8_t> parameter_sets;

    ~impl() { close(); }

    void close()
    {
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&latest);
        av_frame_free(&previous);
        sent_parameter_sets.clear();
    }
};

namespace {

/// Writes the visible part of `f` into the NV12 surface.
std::string copy_to_nv12(const AVFrame& f, std::int32_t cw, std::int32_t ch, std::vector<std::uint8_t>& nv12)
{
    if (f.format != AV_PIX_FMT_YUV420P && f.format != AV_PIX_FMT_YUVJ420P)
        return std::string("unsupported picture format ") + std::to_string(f.format) + " (4:2:0, 8 bits expected)";
    const std::size_t bytes = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 3 / 2;
    if (nv12.size() != bytes)
        nv12.assign(bytes, 0);
    const int cols = std::min(f.width, cw);
    const int rows = std::min(f.height, ch);
    for (int y = 0; y < rows; ++y)
        std::memcpy(nv12.data() + static_cast<std::size_t>(y) * cw, f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0],
                    static_cast<std::size_t>(cols));
    std::uint8_t* chroma = nv12.data() + static_cast<std::size_t>(cw) * ch;
    for (int y = 0; y < (rows + 1) / 2 && y < ch / 2; ++y) {
        const std::uint8_t* u = f.data[1] + static_cast<std::ptrdiff_t>(y) * f.linesize[1];
        const std::uint8_t* v = f.data[2] + static_cast<std::ptrdiff_t>(y) * f.linesize[2];
        std::uint8_t* row = chroma + static_cast<std::size_t>(y) * cw;
        for (int x = 0; x < (cols + 1) / 2 && 2 * x + 1 < cw; ++x) {
            row[2 * x] = u[x];
            row[2 * x + 1] = v[x];
        }
    }
    return {};
}

} // namespace

h264_record_decoder::h264_record_decoder() : impl_(std::make_unique<impl>()) {}
h264_record_decoder::~h264_record_decoder() = default;

bool h264_record_decoder::is_open() const { return impl_->context != nullptr; }
void h264_record_decoder::close() { impl_->close(); }

bool h264_record_decoder::open(std::string& error)
{
    impl_->close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) {
        error = "no H.264 decoder in FFmpeg";
        return false;
    }
    impl_->context = avcodec_alloc_context3(codec);
    impl_->packet = av_packet_alloc();
    impl_->frame = av_frame_alloc();
    impl_->latest = av_frame_alloc();
    impl_->previous = av_frame_alloc();
    if (!impl_->context || !impl_->packet || !impl_->frame || !impl_->latest || !impl_->previous) {
        impl_->close();
        error = "out of memory";
        return false;
    }
    // One record is one picture and it is wanted now: no output delay, and
    // the coded surface as NVDEC delivers it (cropping is the converter's).
    impl_->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    impl_->context->thread_type = FF_THREAD_SLICE;
    impl_->context->thread_count = 0;
    impl_->context->apply_cropping = 0;
    const int r = avcodec_open2(impl_->context, codec, nullptr);
    if (r < 0) {
        error = "the H.264 decoder did not open: " + av_error_text(r);
        impl_->close();
        return false;
    }
    return true;
}

std::string h264_record_decoder::decode(const h264_frame_record& record, std::int32_t coded_width,
                                        std::int32_t coded_height, bool deliver_previous, std::vector<std::uint8_t>& nv12)
{
    impl& d = *impl_;
    if (!d.context)
        return "decoder not open";
    if (coded_width <= 0 || coded_height <= 0 || coded_width > max_side || coded_height > max_side)
        return "coded size " + std::to_string(coded_width) + " x " + std::to_string(coded_height) + " refused";
    if (!h264_codec_block_parameter_sets(record.codec_specific, d.parameter_sets))
        return "the record's codec-specific block holds no parameter sets in our layout "
               "(records of the NVIDIA driver's own layout are not read)";
    const bool send_sets = d.parameter_sets != d.sent_parameter_sets;
    const std::size_t bytes = record.slice_data.size() + (send_sets ? d.parameter_sets.size() : 0);
    if (av_new_packet(d.packet, static_cast<int>(bytes)) < 0)
        return "out of memory";
    std::uint8_t* out = d.packet->data;
    if (send_sets) {
        std::memcpy(out, d.parameter_sets.data(), d.parameter_sets.size());
        out += d.parameter_sets.size();
    }
    std::memcpy(out, record.slice_data.data(), record.slice_data.size());
    int r = avcodec_send_packet(d.context, d.packet);
    av_packet_unref(d.packet);
    if (r < 0)
        return "decoding failed: " + av_error_text(r);
    if (send_sets)
        d.sent_parameter_sets = d.parameter_sets;
    bool got = false;
    while ((r = avcodec_receive_frame(d.context, d.frame)) >= 0) {
        av_frame_unref(d.latest);
        av_frame_move_ref(d.latest, d.frame);
        got = true;
    }
    if (!got)
        return r == AVERROR(EAGAIN) ? "the record gave no picture" : "decoding failed: " + av_error_text(r);
    std::string error;
    if (deliver_previous && d.previous->data[0])
        error = copy_to_nv12(*d.previous, coded_width, coded_height, nv12);
    else
        error = copy_to_nv12(*d.latest, coded_width, coded_height, nv12);
    av_frame_unref(d.previous);
    av_frame_move_ref(d.previous, d.latest);
    return error;
}

} // namespace kesa::video
