// Private to the .cpp files of the FFmpeg-backed decoders: the handful of
// libavformat/libavcodec objects they share, owned by small RAII holders so
// that every early return frees them. Never include this from a public header.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kesa::media::ffmpeg {

/// FFmpeg's text for an error code.
inline std::string error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

/// The negative result codes are printed as unsigned numbers, like the
/// platform's HRESULTs they stand for.
inline std::uint32_t result_code(int code) { return static_cast<std::uint32_t>(code); }

/// One opened file: the demuxer, the first video and first audio stream.
struct input {
    AVFormatContext* format = nullptr;
    int video = -1;
    int audio = -1;

    input() = default;
    input(const input&) = delete;
    input& operator=(const input&) = delete;
    ~input() { close(); }

    /// 0 or FFmpeg's negative error code.
    int open(const std::string& path)
    {
        close();
        int res = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (res < 0)
            return res;
        res = avformat_find_stream_info(format, nullptr);
        if (res < 0) {
            close();
            return res;
        }
        video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Attached pictures (cover art) are not a video track.
        if (video >= 0 && (format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = -1;
        return 0;
    }

    void close()
    {
        if (format)
            avformat_close_input(&format);
        video = audio = -1;
    }

    AVStream* stream(int index) const { return format && index >= 0 ? format->streams[index] : nullptr; }

    /// The file's duration in 100-nanosecond units; -1 when unknown.
    std::int64_t duration_100ns() const
    {
        if (!format)
            return -1;
        if (AVStream* s = stream(video >= 0 ? video : audio); s && s->duration != AV_NOPTS_VALUE && s->duration > 0)
            return av_rescale_q(s->duration, s->time_base, AVRational{1, 10000000});
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return format->duration * 10;
        return -1;
    }

    bool can_seek() const { return format && format->pb && (format->pb->seekable & AVIO_SEEKABLE_NORMAL); }
};

struct packet {
    AVPacket* p = av_packet_alloc();
    packet() = default;
    packet(const packet&) = delete;
    packet& operator=(const packet&) = delete;
    ~packet() { av_packet_free(&p); }
};

struct frame {
    AVFrame* f = av_frame_alloc();
    frame() = default;
    frame(const frame&) = delete;
    frame& operator=(const frame&) = delete;
    ~frame() { av_frame_free(&f); }
};

struct codec {
    AVCodecContext* c = nullptr;
    codec() = default;
    codec(const codec&) = delete;
    codec& operator=(const codec&) = delete;
    ~codec() { close(); }
    void close() { avcodec_free_context(&c); }

    /// Opens the decoder of `stream`; `threads` 0 lets FFmpeg choose.
    int open(const AVStream* stream, int threads)
    {
        close();
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return AVERROR_DECODER_NOT_FOUND;
        c = avcodec_alloc_context3(decoder);
        if (!c)
            return AVERROR(ENOMEM);
        int res = avcodec_parameters_to_context(c, stream->codecpar);
        if (res < 0)
            return res;
        c->pkt_timebase = stream->time_base;
        c->thread_count = threads;
        res = avcodec_open2(c, decoder, nullptr);
        if (res < 0)
            close();
        return res;
    }
};

} // namespace kesa::media::ffmpeg
