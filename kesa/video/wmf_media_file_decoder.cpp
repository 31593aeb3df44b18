#include "kesa/video/wmf_media_file_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "kesa/audio/wmf_audio_reader_module.h"
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/ffmpeg_io.h"
#include "kesa/media/video_format.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/prores/prores_decoder.h"
#include "kesa/video/mp4_probe.h"
#include "kesa/video/wmf_frame_paths.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa::video {

namespace ff = media::ffmpeg;

namespace {

std::ostream& out() { return std::cout; }

/// The codec tag's characters in file order ('apch' for ProRes HQ); the
/// codec's name where the container has no tag (MPEG transport streams).
std::string fourcc_of(const AVCodecParameters* par)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((par->codec_tag >> (8 * i)) & 0xff);
    if (par->codec_tag == 0)
        s = std::string(avcodec_get_name(par->codec_id)).substr(0, 4);
    return s;
}

bool is_420_deep(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && d->nb_components >= 3 &&
           d->log2_chroma_w == 1 && d->log2_chroma_h == 1 && d->comp[0].depth > 8;
}

/// The layout the converter takes for a decoded frame of this format and size.
std::int32_t converted_format(AVPixelFormat f, int width, int height)
{
    const bool even = width % 2 == 0 && height % 2 == 0;
    if (f == AV_PIX_FMT_YUV420P && even)
        return media::pixel_format_YV12;
    if (is_420_deep(f) && even)
        return media::pixel_format_P016;
    return media::pixel_format_BGR32;
}

void zero(auto& picture)
{
    if (!picture.empty())
        std::fill_n(picture.data(), picture.data_size(), 0);
}

} // namespace

struct wmf_media_file_decoder::source {
    ff::input input;
    ff::codec codec; // the FFmpeg-decoded paths
    ff::packet packet;
    ff::frame frame;
    SwsContext* sws = nullptr;
    bool draining = false;
    bool codec_ended = false;
    bool key_seen = false;

    ~source() { sws_freeContext(sws); }

    AVStream* video() const { return input.stream(input.video); }

    /// Seconds from the stream's first time stamp.
    double seconds(std::int64_t ts) const
    {
        const AVStream* s = video();
        if (!s || ts == AV_NOPTS_VALUE)
            return 0.0;
        const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return static_cast<double>(ts - start) * av_q2d(s->time_base);
    }

    /// Converts `count` rows of a frame into one packed layout.
    bool scale(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat from, int w, int h,
               AVPixelFormat to, std::uint8_t* const dst[4], const int dst_strides[4])
    {
        sws = sws_getCachedContext(sws, w, h, from, w, h, to, SWS_POINT, nullptr, nullptr, nullptr);
        return sws && sws_scale(sws, planes, strides, 0, h, dst, dst_strides) == h;
    }
};

wmf_media_file_decoder::wmf_media_file_decoder() = default;

wmf_media_file_decoder::~wmf_media_file_decoder()
{
    close_media();
    audio_reader_.reset();
}

void wmf_media_file_decoder::close_media()
{
    if (is_playing())
        set_speed(0.0);
    rgba_picture_ = {};
    rgb_picture_ = {};
    rgba16_picture_ = {};
    planar_picture_ = {};
    fourcc_.clear();
    file_path_.clear();
    frame_rate_ = duration_ = current_time_ = speed_ = 0.0;
    video_format_ = media::pixel_format_RGB;
    bits_per_pixel_ = 32;
    decode_path_ = path_none;
    has_alpha_ = is_playing_ = seek_pending_ = prores_swapped_ = false;
    seek_target_ = -1.0;
    frame_width_ = frame_height_ = 0;
    volume_ = 0.0;
    prores::prores_decoder_destroy(prores_decoder_);
    prores_decoder_ = nullptr;
    audio_reader_.reset();
    source_.reset();
    converter_.reset();
}

bool wmf_media_file_decoder::open(const std::string& path) { return open_file(path); }

bool wmf_media_file_decoder::open_file(const std::string& path)
{
    out() << "wmf_media_file_decoder::open_file() - trying to open : " << path << std::endl;
    close_media();
    // The sample description is read from the file's own boxes; a file
    // without them (not MP4 or QuickTime) simply has none.
    has_alpha_ = parse_mp4_metadata(path, frame_width_, frame_height_);
    source_ = std::make_unique<source>();
    const int res = source_->input.open(path);
    file_path_ = path;
    if (res < 0 || source_->input.video < 0) {
        const int code = res < 0 ? res : AVERROR_STREAM_NOT_FOUND;
        out() << "wmf_media_file_decoder - Failed to MFCreateSourceReaderFromURL - error : " << ff::result_code(code)
              << " (" << ff::error_text(code) << ")" << std::endl;
        out() << "wmf_media_file_decoder::open_file() - failed with code  - error : " << ff::result_code(code)
              << std::endl;
        source_.reset();
        return false;
    }
    if (source_->input.audio >= 0) {
        audio_reader_ = std::make_unique<audio::wmf_audio_reader_module>(path);
        if (!audio_reader_->open_file())
            audio_reader_.reset();
    }
    const int configured = configure_decoder();
    if (configured < 0) {
        out() << "wmf_media_file_decoder - Failed to configure_decoder() - error : " << ff::result_code(configured)
              << std::endl;
        out() << "wmf_media_file_decoder::open_file() - failed with code  - error : " << ff::result_code(configured)
              << std::endl;
        return false;
    }
    out() << "WMF - successfully opened  : " << path << std::endl;
    out() << (process_next_frame() ? "- processed successfully" : "- FAILED") << std::endl;
    return true;
}

double wmf_media_file_decoder::get_duration_sec() const
{
    const std::int64_t d = source_ ? source_->input.duration_100ns() : -1;
    if (d < 0) {
        out() << "get_duration_sec() - GetPresentationAttribute() failed : " << ff::result_code(AVERROR(EINVAL))
              << std::endl;
        return -1.0;
    }
    return static_cast<double>(d) / 10000000.0;
}

int wmf_media_file_decoder::configure_decoder()
{
    if (!KESA_ASSERT(source_ && source_->video(), "reader_ != 0"))
        return AVERROR(EINVAL);
    AVStream* stream = source_->video();
    const AVCodecParameters* par = stream->codecpar;
    if (par->width > 0 && par->height > 0) {
        frame_width_ = static_cast<std::uint32_t>(par->width);
        frame_height_ = static_cast<std::uint32_t>(par->height);
        out() << "resolution : " << frame_width_ << "x" << frame_height_ << std::endl;
    }
    const double duration = get_duration_sec();
    if (KESA_ASSERT(duration >= 0., "duration >= 0."))
        duration_ = duration;
    out() << "duration : " << duration_ << std::endl;
    fourcc_ = fourcc_of(par);
    out() << "FOURCC : " << fourcc_ << std::endl;

    // Only the video stream is demuxed here; the sound has its own reader.
    for (unsigned i = 0; i < source_->input.format->nb_streams; ++i)
        source_->input.format->streams[i]->discard =
            static_cast<int>(i) == source_->input.video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    int result = 0;
    if (par->codec_id == AV_CODEC_ID_PRORES) {
        out() << "Apple ProRes detected" << std::endl;
        decode_path_ = path_prores;
        video_format_ = media::pixel_format_ARGB64;
        prores_decoder_ = prores::prores_decoder_create(0, nullptr);
    } else if (par->codec_id == AV_CODEC_ID_CFHD) {
        out() << "Cineform detected" << std::endl;
        decode_path_ = path_cineform;
        result = source_->codec.open(stream, 0);
        KESA_ASSERT(result >= 0, "error == CFHD_ERROR_OKAY");
        video_format_ = media::pixel_format_BGR;
    } else {
        bits_per_pixel_ = has_alpha_ ? 32 : 24;
        if (fourcc_.find("raw") != std::string::npos && par->codec_id == AV_CODEC_ID_RAWVIDEO) {
            decode_path_ = path_uncompressed;
            video_format_ = has_alpha_ ? media::pixel_format_ARGB : media::pixel_format_RGB;
        } else if (fourcc_.find("rle") != std::string::npos && par->codec_id == AV_CODEC_ID_QTRLE) {
            decode_path_ = path_animation;
            video_format_ = has_alpha_ ? media::pixel_format_BGRA : media::pixel_format_BGR;
        } else {
            decode_path_ = path_none;
            video_format_ = -1;
            out() << "WMF - trying to set HDR format" << std::endl;
            result = source_->codec.open(stream, 0);
            if (result < 0) {
                out() << "wmf_media_file_decoder - failed to set WMF internal HDR P010 conversion : "
                      << ff::result_code(result) << std::endl;
                out() << "WMF - trying to set RGB32 format" << std::endl;
                out() << "wmf_media_file_decoder - failed to set WMF internal RGB32 conversion : "
                      << ff::result_code(result) << std::endl;
            } else {
                decode_path_ = path_converted;
                video_format_ = converted_format(source_->codec.c->pix_fmt, par->width, par->height);
            }
        }
    }
    out() << "Pixel Format : " << media::video_format_name(video_format_) << std::endl;
    out() << "Has Alpha : " << (has_alpha_ ? 1 : 0) << std::endl;
    return result;
}

double wmf_media_file_decoder::get_frame_rate() const
{
    if (!KESA_ASSERT(source_ && source_->video(), "reader_"))
        return 0.0;
    if (frame_rate_ <= 0.0) {
        const AVStream* s = source_->video();
        AVRational rate = s->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = s->r_frame_rate;
        if (rate.num > 0 && KESA_ASSERT(rate.den > 0, "rate_denominator > 0")) {
            frame_rate_ = av_q2d(rate);
            out() << "Frame-rate : " << frame_rate_ << std::endl;
        }
    }
    if (frame_rate_ <= 0.0) {
        auto probe = mp4_track_probe(file_path_, 0x76696465 /* vide */, 0x43464844 /* CFHD */);
        frame_rate_ = probe && probe->sample_duration > 0
                          ? static_cast<float>(static_cast<double>(probe->time_scale) / probe->sample_duration)
                          : 0.0;
        out() << "Frame-rate : " << frame_rate_ << std::endl;
    }
    if (frame_rate_ <= 0.0) {
        frame_rate_ = 29.97;
        out() << "forcing frame_rate : " << frame_rate_ << std::endl;
    }
    return frame_rate_;
}

std::int32_t wmf_media_file_decoder::get_frame_count() const
{
    return static_cast<std::int32_t>(duration_ * get_frame_rate() + 0.5);
}

std::int64_t wmf_media_file_decoder::get_frame(bool raw) const
{
    (void)raw;
    // Time stamps are exact fractions; a product a hair below the integer
    // must still name that frame.
    return static_cast<std::int64_t>(std::floor(get_frame_rate() * current_time_ + 1e-6));
}

bool wmf_media_file_decoder::is_open() const
{
    return !rgba_picture_.empty() || !rgb_picture_.empty() || !rgba16_picture_.empty() || !planar_picture_.empty();
}

bool wmf_media_file_decoder::any_picture() const { return is_open(); }

bool wmf_media_file_decoder::is_playing() const { return is_open() && is_playing_; }

void wmf_media_file_decoder::step_forward(std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        process_next_frame();
}

void wmf_media_file_decoder::set_speed(double speed)
{
    speed_ = speed;
    is_playing_ = speed != 0.0;
}

void wmf_media_file_decoder::set_frame(std::int64_t frame, bool raw)
{
    (void)raw;
    if (!KESA_ASSERT(source_ && source_->video(), "reader_"))
        return;
    if (!source_->input.can_seek())
        return;
    seek_target_ = std::max<double>(0.0, static_cast<double>(frame) / get_frame_rate());
    seek_pending_ = true;
}

bool wmf_media_file_decoder::has_alpha() const
{
    return media::media_file_decoder::has_alpha() && has_alpha_;
}

std::int32_t wmf_media_file_decoder::get_width() const
{
    if (decode_path_ == path_prores && frame_width_ != 0)
        return static_cast<std::int32_t>(frame_width_);
    if (!rgba16_picture_.empty())
        return rgba16_picture_.width();
    if (!rgba_picture_.empty())
        return rgba_picture_.width();
    if (!planar_picture_.empty())
        return planar_picture_.width();
    return rgb_picture_.width();
}

std::int32_t wmf_media_file_decoder::get_height() const
{
    if (decode_path_ == path_prores && frame_height_ != 0)
        return static_cast<std::int32_t>(frame_height_);
    if (!rgba16_picture_.empty())
        return rgba16_picture_.height();
    if (!rgba_picture_.empty())
        return rgba_picture_.height();
    if (!planar_picture_.empty())
        return planar_picture_.height() * 2 / 3;
    return rgb_picture_.height();
}

std::int32_t wmf_media_file_decoder::get_codec() const
{
    switch (decode_path_) {
    case path_uncompressed: return 1;
    case path_animation: return 7;
    case path_prores: return 9;
    case path_converted: return 2;
    case path_cineform: return 11;
    default: return -1;
    }
}

bool wmf_media_file_decoder::extract_audio(const std::string& aci_path, const std::string& acd_path,
                                           media::conversion_progress& progress)
{
    return has_audio() && audio_reader_->extract_audio_tracks_uncompressed(aci_path, acd_path, progress);
}

void wmf_media_file_decoder::prepare_prores_buffer()
{
    const std::int32_t row_bytes =
        prores::prores_min_row_bytes(static_cast<std::int32_t>(frame_width_), prores::prores_format_b64a, 0);
    const std::int32_t width = row_bytes / 8;
    const auto height = static_cast<std::int32_t>(std::min<std::uint32_t>(frame_height_, 65536));
    if (row_bytes <= 0 || !picture<std::uint16_t, 4>::size_fits(width, height)) {
        out() << "ERROR : ProRes frame too large : " << frame_width_ << "x" << frame_height_ << std::endl;
        rgba16_picture_ = {};
        return;
    }
    rgba16_picture_.resize(width, height);
}

bool wmf_media_file_decoder::decode_packet(const std::uint8_t* data, std::int64_t length)
{
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(frame_width_, 65536));
    const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(frame_height_, 65536));
    if (w == 0 || h == 0)
        return true;
    switch (decode_path_) {
    case path_prores: {
        if (rgba16_picture_.empty())
            return true;
        prores::prores_pixel_buffer buffer;
        buffer.base = reinterpret_cast<std::uint8_t*>(rgba16_picture_.data());
        buffer.row_bytes = rgba16_picture_.width() * 8;
        buffer.pixel_format = prores::prores_format_b64a;
        buffer.width = w;
        buffer.height = h;
        if (length <= INT32_MAX)
            prores::prores_decoder_decode_frame(prores_decoder_, data, static_cast<std::int32_t>(length), &buffer, 0,
                                                false);
        prores_swapped_ = false;
        return true;
    }
    case path_animation: {
        auto run = [&](auto& pic) {
            if (!pic.size_fits(w, h))
                return false;
            if (pic.width() != w || pic.height() != h) {
                pic.resize(w, h);
                zero(pic); // parts no sample has drawn yet show black, not old memory
            }
            decode_animation_sample(pic.data(), w, h, bits_per_pixel_, data, static_cast<std::size_t>(length));
            return true;
        };
        return bits_per_pixel_ == 32 ? run(rgba_picture_) : run(rgb_picture_);
    }
    default: {
        if (copy_sample_buffer(rgba_picture_, data, length, w, h) || copy_sample_buffer(rgb_picture_, data, length, w, h))
            return true;
        out() << "ERROR : Could not validate that buffer size correlates with frame dimensions" << std::endl;
        out() << "total_length = " << length << " frame_width_ = " << w << " frame_height_ = " << h << std::endl;
        return false;
    }
    }
}

bool wmf_media_file_decoder::take_decoded_frame()
{
    const AVFrame* f = source_->frame.f;
    const int w = f->width;
    const int h = f->height;
    const auto from = static_cast<AVPixelFormat>(f->format);
    if (w <= 0 || h <= 0 || !picture<std::uint8_t, 4>::size_fits(w, h))
        return false;
    if (decode_path_ == path_cineform) {
        frame_width_ = static_cast<std::uint32_t>(w);
        frame_height_ = static_cast<std::uint32_t>(h);
        video_format_ = has_alpha_ ? media::pixel_format_BGRA : media::pixel_format_BGR;
        if (has_alpha_) {
            rgba_picture_.resize(w, h);
            std::uint8_t* dst[4] = {rgba_picture_.data()};
            const int strides[4] = {w * 4};
            return source_->scale(f->data, f->linesize, from, w, h, AV_PIX_FMT_BGRA, dst, strides);
        }
        rgb_picture_.resize(w, h);
        std::uint8_t* dst[4] = {rgb_picture_.data()};
        const int strides[4] = {w * 3};
        return source_->scale(f->data, f->linesize, from, w, h, AV_PIX_FMT_BGR24, dst, strides);
    }
    const std::int32_t format = converted_format(from, w, h);
    if (format != video_format_) {
        // A stream that changes layout keeps no picture of the old one.
        rgba_picture_ = {};
        rgb_picture_ = {};
        planar_picture_ = {};
        video_format_ = format;
    }
    if (format == media::pixel_format_YV12) {
        // The planes as they are, in the converter's order: Y, V, U.
        planar_picture_.resize(w, h + h / 2);
        std::uint8_t* d = planar_picture_.data();
        for (int y = 0; y < h; ++y, d += w)
            std::memcpy(d, f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], static_cast<std::size_t>(w));
        for (int plane : {2, 1})
            for (int y = 0; y < h / 2; ++y, d += w / 2)
                std::memcpy(d, f->data[plane] + static_cast<std::ptrdiff_t>(y) * f->linesize[plane],
                            static_cast<std::size_t>(w / 2));
        return true;
    }
    if (format == media::pixel_format_P016) {
        // Y then interleaved UV, 16 bits each (the value in the high bits): w x h x 3 bytes.
        rgb_picture_.resize(w, h);
        std::uint8_t* base = rgb_picture_.data();
        std::uint8_t* dst[4] = {base, base + static_cast<std::ptrdiff_t>(w) * 2 * h};
        const int strides[4] = {w * 2, w * 2};
        const AVPixelFormat to = av_pix_fmt_desc_get(from)->comp[0].depth > 10 ? AV_PIX_FMT_P016LE : AV_PIX_FMT_P010LE;
        return source_->scale(f->data, f->linesize, from, w, h, to, dst, strides);
    }
    rgba_picture_.resize(w, h);
    std::uint8_t* dst[4] = {rgba_picture_.data()};
    const int strides[4] = {w * 4};
    return source_->scale(f->data, f->linesize, from, w, h, AV_PIX_FMT_BGRA, dst, strides);
}

int wmf_media_file_decoder::read_sample(bool& end_of_stream, bool decode)
{
    end_of_stream = false;
    source& s = *source_;
    const bool own = decode_path_ == path_uncompressed || decode_path_ == path_animation || decode_path_ == path_prores;
    if (own) {
        while (true) {
            const int res = av_read_frame(s.input.format, s.packet.p);
            if (res == AVERROR_EOF) {
                end_of_stream = true;
                return 0;
            }
            if (res < 0)
                return res;
            if (s.packet.p->stream_index != s.input.video) {
                av_packet_unref(s.packet.p);
                continue;
            }
            current_time_ = s.seconds(s.packet.p->pts != AV_NOPTS_VALUE ? s.packet.p->pts : s.packet.p->dts);
            s.key_seen = s.key_seen || (s.packet.p->flags & AV_PKT_FLAG_KEY);
            bool ok = true;
            if (decode) {
                if (decode_path_ == path_prores)
                    prepare_prores_buffer();
                ok = decode_packet(s.packet.p->data, s.packet.p->size);
            }
            av_packet_unref(s.packet.p);
            return ok ? 0 : AVERROR_INVALIDDATA;
        }
    }
    if (!s.codec.c)
        return AVERROR(EINVAL);
    while (true) {
        int res = avcodec_receive_frame(s.codec.c, s.frame.f);
        if (res == 0) {
            current_time_ = s.seconds(s.frame.f->best_effort_timestamp);
            s.key_seen = s.key_seen || s.frame.f->key_frame;
            const bool ok = !decode || take_decoded_frame();
            av_frame_unref(s.frame.f);
            return ok ? 0 : AVERROR_INVALIDDATA;
        }
        if (res == AVERROR_EOF) {
            end_of_stream = true;
            return 0;
        }
        if (res != AVERROR(EAGAIN))
            return res;
        if (s.draining) {
            end_of_stream = true;
            return 0;
        }
        res = av_read_frame(s.input.format, s.packet.p);
        if (res < 0) {
            // The end, or a read error past which nothing more comes: drain what the decoder holds.
            s.draining = true;
            avcodec_send_packet(s.codec.c, nullptr);
            continue;
        }
        if (s.packet.p->stream_index == s.input.video)
            avcodec_send_packet(s.codec.c, s.packet.p); // a damaged packet is dropped; the next may decode
        av_packet_unref(s.packet.p);
    }
}

bool wmf_media_file_decoder::decode_to_seek_target()
{
    source& s = *source_;
    const double target = seek_target_;
    const double half_frame = 0.5 / get_frame_rate();
    // A key frame at or before the target: the index of MP4/QuickTime names
    // it; elsewhere (transport streams) the demuxer may land after one, so
    // the seek steps further back until a key frame comes first.
    // The last attempt reads from the file's first byte, for demuxers whose
    // time seek may land after the first frame (transport streams); not for
    // QuickTime/MP4, whose demuxer reads by its sample index, which a byte
    // seek does not move (and whose time seek is exact anyway).
    const bool byte_seek = !(s.input.format->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
                           !(s.input.format->iformat->flags & AVFMT_GENERIC_INDEX) &&
                           std::string(s.input.format->iformat->name).find("mov") == std::string::npos;
    const double attempts[] = {0.0, 1.0, 4.0, 16.0, 1e9, -1.0};
    const std::size_t count = byte_seek ? 6 : 5;
    for (std::size_t attempt = 0; attempt < count; ++attempt) {
        const double back = attempts[attempt];
        const bool last = attempt + 1 == count;
        const double at = back < 0.0 ? 0.0 : std::max(0.0, target - back);
        const AVStream* st = s.video();
        const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const std::int64_t ts = start + static_cast<std::int64_t>(std::llround(at / av_q2d(st->time_base)));
        if (back < 0.0) {
            if (av_seek_frame(s.input.format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
                break;
        } else if (av_seek_frame(s.input.format, s.input.video, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
                   av_seek_frame(s.input.format, s.input.video, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
            continue;
        }
        if (s.codec.c)
            avcodec_flush_buffers(s.codec.c);
        s.draining = false;
        s.key_seen = false;
        bool first = true;
        bool retry = false;
        while (true) {
            bool eos = false;
            // Intra-only samples are decoded only at the target; Animation
            // samples update the previous frame, so all of them are applied.
            const bool own = decode_path_ == path_uncompressed || decode_path_ == path_prores;
            if (own) {
                // Peek the time without decoding, then decode the sample that reaches the target.
                const int res = av_read_frame(s.input.format, s.packet.p);
                if (res < 0) {
                    eos = true;
                } else if (s.packet.p->stream_index == s.input.video) {
                    current_time_ = s.seconds(s.packet.p->pts != AV_NOPTS_VALUE ? s.packet.p->pts : s.packet.p->dts);
                    if (current_time_ >= target - half_frame) {
                        if (decode_path_ == path_prores)
                            prepare_prores_buffer();
                        decode_packet(s.packet.p->data, s.packet.p->size);
                        av_packet_unref(s.packet.p);
                        break;
                    }
                }
                av_packet_unref(s.packet.p);
            } else {
                // Decoders deliver frames in order: every frame is taken, the last one read stays.
                const int res = read_sample(eos, true);
                if (res < 0 && !eos)
                    eos = true;
                // Nothing at all, no key frame first, or a first frame past
                // the target: the seek landed too late; step further back.
                if (first && !last && (eos || !s.key_seen || current_time_ > target + half_frame)) {
                    retry = true;
                    break;
                }
                first = false;
                if (!eos && current_time_ >= target - half_frame)
                    break;
            }
            if (eos) {
                set_speed(0.0);
                break;
            }
        }
        if (!retry)
            break;
    }
    seek_pending_ = false;
    return true;
}

bool wmf_media_file_decoder::process_next_frame()
{
    if (!KESA_ASSERT(source_ && source_->video(), "reader_"))
        return false;
    if (seek_pending_)
        return decode_to_seek_target();
    bool eos = false;
    const int res = read_sample(eos, true);
    if (res < 0 && !eos) {
        out() << "wmf_media_file_decoder::process_next_frame() - failed to read frame sample : "
              << ff::result_code(res) << std::endl;
        return false;
    }
    seek_pending_ = false;
    if (eos) {
        set_speed(0.0); // playback stops at the end; nothing loops here
        return true;
    }
    if (decode_path_ != path_cineform)
        fit_to_framebuffer(rgb_picture_, rgba_picture_, rgba16_picture_, get_width(), get_height(),
                           gl::max_framebuffer_width(), gl::max_framebuffer_height());
    return true;
}

bool wmf_media_file_decoder::get_current_texture(gl::texture& texture)
{
    monitoring::profile_scope section("wmf::get_texture");
    if (is_playing() || seek_pending_)
        process_next_frame();
    if (!converter_)
        converter_ = std::make_unique<yuv_hw_converter>();
    converter_->set_high_precision(0);
    switch (decode_path_) {
    case path_prores: {
        if (rgba16_picture_.empty())
            return false;
        if (!prores_swapped_) {
            monitoring::profile_scope swap("ProRes Endian swap");
            std::uint16_t* p = rgba16_picture_.data();
            const std::int64_t n = rgba16_picture_.data_size();
            for (std::int64_t i = 0; i < n; ++i)
                p[i] = static_cast<std::uint16_t>((p[i] >> 8) | (p[i] << 8));
            prores_swapped_ = true;
        }
        converter_->upload_convert(texture, rgba16_picture_.data(), rgba16_picture_.width(), rgba16_picture_.height(),
                                   media::pixel_format_ARGB64, 0, 0, false);
        const auto fw = static_cast<std::int32_t>(frame_width_);
        const auto fh = static_cast<std::int32_t>(frame_height_);
        if (texture.get_width() != fw || texture.get_height() != fh) {
            gl::texture_rectangle exact(true);
            converter_->redraw_texture(exact, texture, fw, fh);
            texture.swap(exact);
        }
        return true;
    }
    case path_cineform:
        if (has_alpha_ && !rgba_picture_.empty())
            converter_->upload_convert(texture, rgba_picture_.data(), rgba_picture_.width(), rgba_picture_.height(),
                                       media::pixel_format_BGRA, 0, 0, false);
        else if (!rgb_picture_.empty())
            converter_->upload_convert(texture, rgb_picture_.data(), rgb_picture_.width(), rgb_picture_.height(),
                                       media::pixel_format_BGR, 0, 0, false);
        return true;
    default:
        break;
    }
    if (!planar_picture_.empty())
        converter_->upload_convert(texture, planar_picture_.data(), get_width(), get_height(), video_format_, 0, 0,
                                   false);
    else if (!rgba_picture_.empty())
        converter_->upload_convert(texture, rgba_picture_.data(), rgba_picture_.width(), rgba_picture_.height(),
                                   video_format_, 0, 0, false);
    else if (!rgb_picture_.empty())
        converter_->upload_convert(texture, rgb_picture_.data(), rgb_picture_.width(), rgb_picture_.height(),
                                   video_format_, 0, 0, false);
    else
        return false;
    // The pictures hold the top row first. BGR and BGRA go into the texture
    // as they are, so it is marked as stored top row first; the converter's
    // passes for the other layouts already draw the frame upright.
    texture.set_flipped(video_format_ == media::pixel_format_BGR || video_format_ == media::pixel_format_BGRA);
    return true;
}

namespace {

/// The YUV frame held as packed pixels (`to` BGRA or BGR24), top row first.
template <int N>
bool yuv_to_packed(const picture<std::uint8_t, 1>& planar, const picture<std::uint8_t, 3>& p016, std::int32_t format,
                   std::int32_t w, std::int32_t h, picture<std::uint8_t, N>& target)
{
    const AVPixelFormat to = N == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    AVPixelFormat from;
    if (format == media::pixel_format_YV12 && !planar.empty()) {
        const std::uint8_t* y = planar.data();
        const std::uint8_t* v = y + static_cast<std::ptrdiff_t>(w) * h;
        const std::uint8_t* u = v + static_cast<std::ptrdiff_t>(w / 2) * (h / 2);
        planes[0] = y, planes[1] = u, planes[2] = v;
        strides[0] = w, strides[1] = strides[2] = w / 2;
        from = AV_PIX_FMT_YUV420P;
    } else if (format == media::pixel_format_P016 && !p016.empty()) {
        planes[0] = p016.data();
        planes[1] = p016.data() + static_cast<std::ptrdiff_t>(w) * 2 * h;
        strides[0] = strides[1] = w * 2;
        from = AV_PIX_FMT_P016LE;
    } else {
        return false;
    }
    SwsContext* sws = sws_getContext(w, h, from, w, h, to, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    target.resize(w, h);
    std::uint8_t* dst[4] = {target.data()};
    const int dst_strides[4] = {w * N};
    const bool ok = sws_scale(sws, planes, strides, 0, h, dst, dst_strides) == h;
    sws_freeContext(sws);
    return ok;
}

bool is_yuv_layout(std::int32_t format)
{
    return format == media::pixel_format_YV12 || format == media::pixel_format_P016;
}

} // namespace

bool wmf_media_file_decoder::get_picture(media::picture_rgba8& picture)
{
    if (is_yuv_layout(video_format_) && decode_path_ == path_converted) {
        if (!yuv_to_packed(planar_picture_, rgb_picture_, video_format_, get_width(), get_height(), picture))
            return false;
    } else {
        if (rgba_picture_.empty())
            return false;
        picture = rgba_picture_;
    }
    if (decode_path_ != path_cineform)
        picture.flip_vertically();
    return true;
}

bool wmf_media_file_decoder::get_picture(media::picture_rgb8& picture)
{
    if (is_yuv_layout(video_format_) && decode_path_ == path_converted) {
        if (!yuv_to_packed(planar_picture_, rgb_picture_, video_format_, get_width(), get_height(), picture))
            return false;
    } else if (!rgba_picture_.empty()) {
        picture.resize(rgba_picture_.width(), rgba_picture_.height());
        const std::uint8_t* s = rgba_picture_.data();
        std::uint8_t* d = picture.data();
        for (std::int64_t i = 0, n = static_cast<std::int64_t>(rgba_picture_.width()) * rgba_picture_.height(); i < n;
             ++i, s += 4, d += 3)
            std::memcpy(d, s, 3);
    } else if (!rgb_picture_.empty()) {
        picture = rgb_picture_;
    } else {
        return false;
    }
    if (decode_path_ != path_cineform && !picture.empty())
        picture.flip_vertically();
    return true;
}

bool wmf_media_file_decoder::get_picture(media::picture_rgb8& picture, std::int32_t& format)
{
    if (!get_picture(picture))
        return false;
    format = get_video_format();
    if (format == media::pixel_format_BGR32 || is_yuv_layout(format))
        format = media::pixel_format_BGR;
    else if (format == media::pixel_format_RGB32)
        format = media::pixel_format_RGB;
    return true;
}

} // namespace kesa::video
