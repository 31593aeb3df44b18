#include "prores_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace prores_oracle {

namespace {

// FFmpeg's own notes (a frame without a container has no profile tag) are
// not the test's business.
const bool quiet = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// A picture with gradients, edges and noise, so every kind of coefficient occurs.
void paint(AVFrame* f, int seed, bool chroma_444, bool alpha)
{
    std::uint32_t rng = 0x9E3779B9u * std::uint32_t(seed);
    const auto noise = [&rng](int amplitude) {
        rng = rng * 1664525u + 1013904223u;
        return int((rng >> 16) % std::uint32_t(2 * amplitude + 1)) - amplitude;
    };
    const int w = f->width, h = f->height;
    const int cw = chroma_444 ? w : w / 2;
    for (int y = 0; y < h; ++y) {
        auto* yp = reinterpret_cast<std::uint16_t*>(f->data[0] + y * f->linesize[0]);
        auto* up = reinterpret_cast<std::uint16_t*>(f->data[1] + y * f->linesize[1]);
        auto* vp = reinterpret_cast<std::uint16_t*>(f->data[2] + y * f->linesize[2]);
        for (int x = 0; x < w; ++x) {
            int v = 64 + (x * 800) / std::max(1, w - 1) + int(60 * std::sin(y * 0.21 + x * 0.05));
            if (((x / 24) + (y / 20)) % 5 == 0)
                v = 900 - v / 3; // hard edges
            v += noise(12);
            yp[x] = std::uint16_t(std::clamp(v, 4, 1019));
        }
        for (int x = 0; x < cw; ++x) {
            const int xs = chroma_444 ? x : 2 * x;
            const int u = 512 + int(300 * std::cos(xs * 0.03 + y * 0.02)) + noise(8);
            const int v = 512 + int(280 * std::sin(xs * 0.017 - y * 0.05)) + noise(8) + (((xs / 40) % 2) ? 90 : -90);
            up[x] = std::uint16_t(std::clamp(u, 4, 1019));
            vp[x] = std::uint16_t(std::clamp(v, 4, 1019));
        }
        if (alpha) {
            auto* ap = reinterpret_cast<std::uint16_t*>(f->data[3] + y * f->linesize[3]);
            for (int x = 0; x < w; ++x)
                ap[x] = std::uint16_t(std::clamp((x * 1023) / std::max(1, w - 1) + ((y / 8) % 2) * 100, 0, 1023));
        }
    }
}

void copy_plane(const AVFrame* f, int plane, int w, int h, std::vector<std::uint16_t>& out)
{
    out.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + std::size_t(y) * w, f->data[plane] + y * f->linesize[plane], std::size_t(w) * 2);
}

} // namespace

std::vector<std::uint8_t> encode_frame(const fixture_params& params, int seed)
{
    std::vector<std::uint8_t> result;
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    if (!codec)
        return result;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    const bool c444 = params.profile >= 4;
    ctx->width = params.width;
    ctx->height = params.height;
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = c444 ? (params.alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE) : AV_PIX_FMT_YUV422P10LE;
    ctx->thread_count = 1;
    ctx->colorspace = AVCOL_SPC_BT709;
    if (params.interlace)
        ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    av_opt_set_int(ctx->priv_data, "profile", params.profile, 0);
    if (params.alpha)
        av_opt_set_int(ctx->priv_data, "alpha_bits", params.alpha_bits, 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        frame->format = ctx->pix_fmt;
        frame->width = params.width;
        frame->height = params.height;
        if (av_frame_get_buffer(frame, 0) == 0) {
            paint(frame, seed, c444, params.alpha);
            frame->pts = 0;
            frame->colorspace = AVCOL_SPC_BT709;
            frame->color_primaries = AVCOL_PRI_BT709;
            frame->color_trc = AVCOL_TRC_BT709;
            frame->interlaced_frame = params.interlace != 0;
            frame->top_field_first = params.interlace == 1;
            if (avcodec_send_frame(ctx, frame) == 0 && avcodec_send_frame(ctx, nullptr) == 0 &&
                avcodec_receive_packet(ctx, pkt) == 0)
                result.assign(pkt->data, pkt->data + pkt->size);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return result;
}

struct decoder::impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
};

decoder::decoder(int threads) : impl_(new impl)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    impl_->ctx = avcodec_alloc_context3(codec);
    impl_->ctx->thread_count = threads;
    impl_->ctx->thread_type = FF_THREAD_SLICE;
    avcodec_open2(impl_->ctx, codec, nullptr);
    impl_->frame = av_frame_alloc();
    impl_->pkt = av_packet_alloc();
}

decoder::~decoder()
{
    av_packet_free(&impl_->pkt);
    av_frame_free(&impl_->frame);
    avcodec_free_context(&impl_->ctx);
    delete impl_;
}

bool decoder::decode(const std::vector<std::uint8_t>& frame)
{
    impl_->pkt->data = const_cast<std::uint8_t*>(frame.data());
    impl_->pkt->size = int(frame.size());
    if (avcodec_send_packet(impl_->ctx, impl_->pkt) != 0)
        return false;
    return avcodec_receive_frame(impl_->ctx, impl_->frame) == 0;
}

bool decode_frame(const std::vector<std::uint8_t>& data, planes& out, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = threads;
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = false;
    pkt->data = const_cast<std::uint8_t*>(data.data());
    pkt->size = int(data.size());
    if (avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_send_packet(ctx, pkt) == 0 &&
        avcodec_receive_frame(ctx, f) == 0) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
        out.width = f->width;
        out.height = f->height;
        out.bit_depth = d->comp[0].depth;
        out.chroma_444 = d->log2_chroma_w == 0;
        copy_plane(f, 0, f->width, f->height, out.y);
        copy_plane(f, 1, out.chroma_width(), f->height, out.cb);
        copy_plane(f, 2, out.chroma_width(), f->height, out.cr);
        if (d->flags & AV_PIX_FMT_FLAG_ALPHA)
            copy_plane(f, 3, f->width, f->height, out.a);
        else
            out.a.clear();
        ok = true;
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return ok;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace prores_oracle
