// MP4/H.264 writing through libavformat and libx264: High profile, level 5.1,
// quality-based rate control, one video stream. The track's time scale is
// the frame rate's own, so sample times stay exact over long renders; the
// 100-nanosecond sample clock is kept beside it. While recording the file is
// a fragmented MP4 (a fragment per key frame), so a process killed in the
// middle leaves every finished fragment readable; `finish` rewrites it as a
// plain MP4, the form every player reads.
#include "kesa/video/wmf_mp4_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::video {

wmf_status wmf_status::failure(std::int32_t code, const std::string& text)
{
    return {code < 0 ? code : -1, text + " - error: " + std::to_string(code)};
}

namespace {

wmf_status fail(const std::string& text) { return {AVERROR(EINVAL), text}; }

AVPixelFormat pixel_format_of(mp4_input_subtype subtype)
{
    switch (subtype) {
    case mp4_input_subtype::yv12:
        return AV_PIX_FMT_YUV420P; // planes swapped when the frame is handed in
    case mp4_input_subtype::nv12:
        return AV_PIX_FMT_NV12;
    case mp4_input_subtype::rgb32:
        return AV_PIX_FMT_BGR0;
    case mp4_input_subtype::argb32:
        return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_NONE;
}

/// Copies the packets of the MP4 at `from` into a plain (unfragmented) MP4
/// at `to`; 0 or an FFmpeg error.
int remux_to_plain_mp4(const std::string& from, const std::string& to)
{
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    int res = packet ? avformat_open_input(&in, from.c_str(), nullptr, nullptr) : AVERROR(ENOMEM);
    if (res >= 0)
        res = avformat_find_stream_info(in, nullptr);
    if (res >= 0)
        res = avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str());
    for (unsigned k = 0; res >= 0 && k < in->nb_streams; ++k) {
        const AVStream* i = in->streams[k];
        AVStream* o = avformat_new_stream(out, nullptr);
        if (!o) {
            res = AVERROR(ENOMEM);
            break;
        }
        res = avcodec_parameters_copy(o->codecpar, i->codecpar);
        o->codecpar->codec_tag = 0;
        o->time_base = i->time_base;
        o->avg_frame_rate = i->avg_frame_rate;
        o->sample_aspect_ratio = i->sample_aspect_ratio;
    }
    if (res >= 0)
        res = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE);
    if (res >= 0)
        res = avformat_write_header(out, nullptr);
    const bool header = res >= 0;
    while (res >= 0) {
        res = av_read_frame(in, packet);
        if (res == AVERROR_EOF) {
            res = 0;
            break;
        }
        if (res < 0)
            break;
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        res = av_interleaved_write_frame(out, packet);
    }
    if (header) {
        const int trailer = av_write_trailer(out);
        if (res >= 0)
            res = trailer;
    }
    if (out && out->pb) {
        const int closed = avio_closep(&out->pb);
        if (res >= 0)
            res = closed;
    }
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&packet);
    return res;
}

} // namespace

struct wmf_mp4_encoder::writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::int64_t frame_index = 0;

    ~writer()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    /// Moves every packet the encoder has ready into the file.
    int drain()
    {
        for (;;) {
            int res = avcodec_receive_packet(codec, packet);
            if (res == AVERROR(EAGAIN) || res == AVERROR_EOF)
                return 0;
            if (res < 0)
                return res;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            res = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (res < 0)
                return res;
        }
    }
};

double wmf_mp4_encoder::crf_of_quality(std::int32_t quality)
{
    // Quality 100 is visually lossless (crf 0), quality 0 the coarsest (51).
    const double q = std::clamp(quality, 0, 100);
    return 51.0 * (100.0 - q) / 100.0;
}

wmf_mp4_encoder::wmf_mp4_encoder(const std::string& output_path) : output_path_(output_path)
{
    // Finding no H.264 encoder is only reported once writing starts.
    KESA_ASSERT(status_.valid());
}

wmf_mp4_encoder::~wmf_mp4_encoder()
{
    if (!writer_)
        return;
    const wmf_status status = finish();
    if (!status.valid())
        log_error() << status.message;
}

bool wmf_mp4_encoder::is_writing() const { return writer_ != nullptr; }

wmf_status wmf_mp4_encoder::set_media_types(const mp4_encoding_parameters& params)
{
    rate_control_mode_ = 3;
    quality_ = params.quality;
    key_frame_interval_ = params.key_frame_interval;
    types_set_ = false;

    auto check = [&]() -> wmf_status {
        if (params.pixel_aspect_numerator <= 0 || params.pixel_aspect_denominator <= 0)
            return fail("Failed to set pixel aspect ratio for output type");
        if (params.frame_rate_numerator <= 0 || params.frame_rate_denominator <= 0)
            return fail("Failed to set frame rate attribute (" + std::to_string(params.frame_rate_numerator) + "/" +
                        std::to_string(params.frame_rate_denominator));
        // Only progressive pictures are rendered.
        if (params.interlace_mode != 2)
            return fail("Failed to set interlace mode");
        if (params.average_bit_rate <= 0)
            return fail("Failed to set average bitrate");
        // 4:2:0 needs even sides; level 5.1 allows at most 4096 x 2304.
        if (params.output_width <= 0 || params.output_height <= 0 || params.output_width % 2 ||
            params.output_height % 2 || params.output_width > 4096 || params.output_height > 2304)
            return fail("Failed to set attribute size (" + std::to_string(params.output_width) + "x" +
                        std::to_string(params.output_height) + ") for media type.");
        if (pixel_format_of(params.input_subtype) == AV_PIX_FMT_NONE)
            return fail("Failed to set input video format");
        const bool planar = mp4_subtype_bytes_per_pixel(params.input_subtype) < 2.0;
        if (params.input_width <= 0 || params.input_height <= 0 ||
            (planar && (params.input_width % 2 || params.input_height % 2)) || params.input_width > 16384 ||
            params.input_height > 16384)
            return fail("Failed to set input frame size");
        return {};
    };
    status_ = check();
    if (status_.valid()) {
        types_ = params;
        types_set_ = true;
    }
    return status_;
}

wmf_status wmf_mp4_encoder::init_sink_writer()
{
    if (!status_.valid())
        return status_;
    if (!types_set_)
        return status_ = fail("Cannot configure a NULL media type.");
    writer_.reset();
    next_sample_time_ = 0;

    auto open = [&](writer& w) -> wmf_status {
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            return wmf_status::failure(AVERROR_ENCODER_NOT_FOUND, "Failed to find a suitable encoder");
        int res = avformat_alloc_output_context2(&w.format, nullptr, "mp4", output_path_.c_str());
        if (res < 0 || !w.format)
            return wmf_status::failure(res, "Failed to create MP4 Media sink");
        res = avio_open(&w.format->pb, output_path_.c_str(), AVIO_FLAG_WRITE);
        if (res < 0)
            return wmf_status::failure(res, "Failed to create media file: " + output_path_ + " - is file locked?");

        w.codec = avcodec_alloc_context3(h264);
        if (!w.codec)
            return wmf_status::failure(AVERROR(ENOMEM), "Failed to create a SinkWriter");
        AVCodecContext& c = *w.codec;
        c.width = types_.output_width;
        c.height = types_.output_height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = {types_.frame_rate_denominator, types_.frame_rate_numerator};
        c.framerate = {types_.frame_rate_numerator, types_.frame_rate_denominator};
        c.sample_aspect_ratio = {types_.pixel_aspect_numerator, types_.pixel_aspect_denominator};
        c.bit_rate = types_.average_bit_rate; // the stream's stated average; the rate factor rules
        c.gop_size = std::max(1, key_frame_interval_);
        // The codec's default is one thread; x264 picks its own count for the machine.
        c.thread_count = 0;
        c.profile = FF_PROFILE_H264_HIGH;
        c.level = 51;
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c.priv_data, "profile", "high", 0);
        av_opt_set_double(c.priv_data, "crf", crf_of_quality(quality_), 0);
        res = avcodec_open2(w.codec, h264, nullptr);
        if (res < 0)
            return wmf_status::failure(res, "Failed to create a SinkWriter");

        w.stream = avformat_new_stream(w.format, nullptr);
        if (!w.stream)
            return wmf_status::failure(AVERROR(ENOMEM), "Failed to create MP4 Media sink");
        avcodec_parameters_from_context(w.stream->codecpar, w.codec);
        w.stream->time_base = c.time_base;
        w.stream->avg_frame_rate = c.framerate;
        w.stream->sample_aspect_ratio = c.sample_aspect_ratio;

        w.scaler = sws_getContext(types_.input_width, types_.input_height, pixel_format_of(types_.input_subtype),
                                  c.width, c.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        w.frame = av_frame_alloc();
        w.packet = av_packet_alloc();
        if (!w.scaler || !w.frame || !w.packet)
            return wmf_status::failure(AVERROR(ENOMEM), "Failed to set the Input Media Type of SinkWriter");
        w.frame->format = AV_PIX_FMT_YUV420P;
        w.frame->width = c.width;
        w.frame->height = c.height;
        res = av_frame_get_buffer(w.frame, 0);
        if (res < 0)
            return wmf_status::failure(res, "Failed to set the Input Media Type of SinkWriter");

        // Each finished fragment goes to the file at once, not when the I/O buffer fills.
        w.format->flush_packets = 1;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        res = avformat_write_header(w.format, &options);
        av_dict_free(&options);
        if (res < 0)
            return wmf_status::failure(res, "Failed BeginWriting call");
        return {};
    };

    auto w = std::make_unique<writer>();
    status_ = open(*w);
    if (!status_.valid()) {
        status_.message += "\nFailed to initialize the sink writer";
        return status_;
    }
    writer_ = std::move(w);
    return status_;
}

wmf_status wmf_mp4_encoder::write_sample(std::int32_t width, std::int32_t height, const void* data)
{
    if (!writer_)
        return wmf_status::failure(AVERROR(EINVAL), "Failed to write sample");
    const std::int32_t in_w = types_.input_width;
    const std::int32_t in_h = types_.input_height;
    if (!KESA_ASSERT(data && width == in_w && height == in_h,
                     "video_frame.is_valid() && video_frame.width() == input_width && video_frame.height() == "
                     "input_height"))
        return {}; // dropped; the recording goes on

    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    const std::int64_t luma = static_cast<std::int64_t>(in_w) * in_h;
    switch (types_.input_subtype) {
    case mp4_input_subtype::yv12:
        planes[0] = bytes;
        planes[2] = bytes + luma;                           // Cr
        planes[1] = bytes + luma + (in_w / 2) * (in_h / 2); // Cb
        strides[0] = in_w;
        strides[1] = strides[2] = in_w / 2;
        break;
    case mp4_input_subtype::nv12:
        planes[0] = bytes;
        planes[1] = bytes + luma;
        strides[0] = strides[1] = in_w;
        break;
    case mp4_input_subtype::rgb32:
    case mp4_input_subtype::argb32:
        planes[0] = bytes;
        strides[0] = in_w * 4;
        break;
    }

    writer& w = *writer_;
    int res = av_frame_make_writable(w.frame);
    if (res < 0)
        return status_ = wmf_status::failure(res, "Failed to create sample");
    sws_scale(w.scaler, planes, strides, 0, in_h, w.frame->data, w.frame->linesize);
    const float seconds = static_cast<float>(types_.frame_rate_denominator) /
                          static_cast<float>(types_.frame_rate_numerator);
    const auto duration = static_cast<std::int64_t>(seconds * 1e7f);
    w.frame->pts = w.frame_index;
    res = avcodec_send_frame(w.codec, w.frame);
    if (res >= 0)
        res = w.drain();
    if (res < 0)
        return status_ = wmf_status::failure(res, "Failed to write sample");
    ++w.frame_index;
    next_sample_time_ += duration;
    return {};
}

wmf_status wmf_mp4_encoder::finish()
{
    if (!writer_)
        return {};
    std::unique_ptr<writer> w = std::move(writer_);
    int res = avcodec_send_frame(w->codec, nullptr);
    if (res >= 0)
        res = w->drain();
    const int trailer = av_write_trailer(w->format);
    if (res >= 0)
        res = trailer;
    if (res >= 0 && w->format->pb) {
        avio_flush(w->format->pb);
        res = w->format->pb->error;
        const int closed = avio_closep(&w->format->pb);
        if (res >= 0)
            res = closed;
    }
    if (res < 0)
        return wmf_status::failure(res, "IMFSinkWriter : Failed");
    w.reset();
    // The fragmented recording becomes a plain MP4 through a neighbour file
    // and a rename, so that the recording is never lost halfway; where that
    // fails the fragmented file stays, readable as it is.
    struct stat info {};
    if (stat(output_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        const std::string plain = output_path_ + ".plain.tmp";
        const int remuxed = remux_to_plain_mp4(output_path_, plain);
        if (remuxed < 0 || std::rename(plain.c_str(), output_path_.c_str()) != 0) {
            std::remove(plain.c_str());
            log_warning() << "wmf_mp4_encoder::finish : " << output_path_
                          << " stays a fragmented MP4 (rewriting it as a plain one failed, error " << remuxed << ")";
        }
    }
    return {};
}

} // namespace kesa::video
