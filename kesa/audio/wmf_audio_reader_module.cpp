#include "kesa/audio/wmf_audio_reader_module.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/conversion_progress.h"
#include "kesa/media/ffmpeg_io.h"

namespace kesa::audio {

namespace {

constexpr const char* extract_prefix = "wmf_audio_reader_module::extract_audio_tracks_uncompressed : ";

} // namespace

struct wmf_audio_reader_module::reader {
    media::ffmpeg::input input;
    media::ffmpeg::codec codec;
    SwrContext* swr = nullptr;
    int swr_format = -1;

    ~reader() { swr_free(&swr); }

    /// Interleaved floats of `frame`, converted only in layout.
    const std::uint8_t* to_float(const AVFrame* frame, std::vector<std::uint8_t>& scratch)
    {
        const std::size_t bytes = static_cast<std::size_t>(frame->nb_samples) * frame->ch_layout.nb_channels * 4;
        if (frame->format == AV_SAMPLE_FMT_FLT)
            return frame->data[0];
        if (!swr || swr_format != frame->format) {
            swr_free(&swr);
            swr_format = frame->format;
            // FFmpeg 5.1 takes the layouts as non-const pointers; it only reads them.
            auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
            if (swr_alloc_set_opts2(&swr, layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, layout, static_cast<AVSampleFormat>(frame->format),
                                    frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                swr_free(&swr);
                return nullptr;
            }
        }
        scratch.resize(bytes);
        std::uint8_t* out[1] = {scratch.data()};
        const int n = swr_convert(swr, out, frame->nb_samples, const_cast<const std::uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        if (n != frame->nb_samples)
            return nullptr;
        return scratch.data();
    }
};

wmf_audio_reader_module::wmf_audio_reader_module(std::string path)
    : path_(std::move(path)), reader_(std::make_unique<reader>())
{
}

wmf_audio_reader_module::~wmf_audio_reader_module() = default;

void wmf_audio_reader_module::reset_format()
{
    sample_rate = channels = bytes_per_sample = 0;
    estimated_frame_count = 0;
}

int wmf_audio_reader_module::configure_audio_stream()
{
    const char* prefix = "wmf_audio_reader_module::configure_audio_stream : ";
    reader_->codec.close();
    int res = reader_->input.open(path_);
    if (res < 0) {
        log_warning() << prefix << "Unable to unset all other audio stream to only enable first";
        return res;
    }
    if (reader_->input.audio < 0) {
        log_warning() << prefix << "Unable to set first audio stream";
        return AVERROR_STREAM_NOT_FOUND;
    }
    res = reader_->codec.open(reader_->input.stream(reader_->input.audio), 1);
    if (res < 0) {
        log_warning() << prefix << "Unable to set float audio format";
        return res;
    }
    // Only the first audio stream is read; the demuxer drops the others.
    for (unsigned i = 0; i < reader_->input.format->nb_streams; ++i)
        reader_->input.format->streams[i]->discard =
            static_cast<int>(i) == reader_->input.audio ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return 0;
}

bool wmf_audio_reader_module::open_file()
{
    if (configure_audio_stream() < 0) {
        log_warning() << "wmf_audio_reader_module::open_file : Failed to configure audio stream";
        reset_format();
        return false;
    }
    const AVCodecContext* c = reader_->codec.c;
    if (!KESA_ASSERT(c->sample_rate > 0 && c->ch_layout.nb_channels > 0,
                     "wmf_audio_reader_module::configure_audio_format : Unable to convert audio format to float "
                     "sample format.")) {
        log_warning() << "wmf_audio_reader_module::open_file : Failed to configure audio format";
        reset_format();
        return false;
    }
    duration = reader_->input.duration_100ns();
    KESA_ASSERT(duration >= 0,
                "wmf_audio_reader_module::extract_audio_data : Wrong number of bytes per frame than supported by Sivrel");
    if (duration < 0)
        duration = 0;
    sample_rate = static_cast<std::uint32_t>(c->sample_rate);
    channels = static_cast<std::uint32_t>(c->ch_layout.nb_channels);
    bytes_per_sample = 4;
    estimated_frame_count = (static_cast<std::uint64_t>(duration) / 10000000 + 1) * sample_rate;
    return true;
}

bool wmf_audio_reader_module::extract_audio_tracks_uncompressed(const std::string& aci_path,
                                                                const std::string& acd_path,
                                                                media::conversion_progress& progress)
{
    const std::string aci_part = aci_path + ".part";
    const std::string acd_part = acd_path + ".part";
    std::ofstream aci(aci_part, std::ios::binary | std::ios::trunc);
    std::ofstream acd(acd_part, std::ios::binary | std::ios::trunc);
    auto fail = [&] {
        aci.close();
        acd.close();
        std::remove(aci_part.c_str());
        std::remove(acd_part.c_str());
        log_warning() << extract_prefix << "Unable to convert audio file: " << aci_path;
        return false;
    };
    if (!aci || !acd)
        return fail();
    // Start from the beginning with a fresh decoder, whatever was read before.
    if (configure_audio_stream() < 0)
        return fail();

    std::uint64_t frames = 0;
    media::ffmpeg::packet packet;
    media::ffmpeg::frame frame;
    std::vector<std::uint8_t> scratch;
    bool draining = false;
    while (true) {
        int res = avcodec_receive_frame(reader_->codec.c, frame.f);
        if (res == AVERROR(EAGAIN)) {
            res = av_read_frame(reader_->input.format, packet.p);
            if (res == AVERROR_EOF || (res < 0 && draining)) {
                draining = true;
                avcodec_send_packet(reader_->codec.c, nullptr);
                continue;
            }
            if (res < 0) {
                log_warning() << extract_prefix << "Error reading sample\n";
                return fail();
            }
            if (packet.p->stream_index == reader_->input.audio)
                res = avcodec_send_packet(reader_->codec.c, packet.p);
            av_packet_unref(packet.p);
            // A damaged packet is dropped the way a decoder drops it; the stream goes on.
            continue;
        }
        if (res == AVERROR_EOF) {
            log_info() << extract_prefix << "Finished reading\n";
            break;
        }
        if (res < 0) {
            log_warning() << extract_prefix << "Error reading sample\n";
            return fail();
        }
        if (frame.f->sample_rate != static_cast<int>(sample_rate) ||
            frame.f->ch_layout.nb_channels != static_cast<int>(channels)) {
            log_warning() << extract_prefix << "Type change - not supported by WAVE file format.\n";
            return fail();
        }
        const std::uint8_t* data = reader_->to_float(frame.f, scratch);
        if (!data) {
            log_warning() << extract_prefix << "Unable to convert sample to contiguous buffer.";
            return fail();
        }
        const std::size_t bytes = static_cast<std::size_t>(frame.f->nb_samples) * channels * bytes_per_sample;
        acd.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(bytes));
        av_frame_unref(frame.f);
        if (!acd) {
            log_warning() << extract_prefix << "Unable to extract sample data.";
            return fail();
        }
        frames += bytes / (static_cast<std::uint64_t>(bytes_per_sample) * channels);
        int state = media::conversion_progress::run;
        {
            std::lock_guard lock(progress.mutex);
            if (estimated_frame_count != 0)
                progress.progress = static_cast<double>(frames) / static_cast<double>(estimated_frame_count);
            state = progress.state;
        }
        while (state == media::conversion_progress::pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(progress.mutex);
            state = progress.state;
        }
        if (state == media::conversion_progress::cancel)
            return fail();
    }

    aci_header header;
    header.sample_rate = sample_rate;
    header.channels = channels;
    header.frame_count = frames;
    header.bytes_per_frame = bytes_per_sample;
    header.is_float = true;
    header.write(aci);
    aci.close();
    acd.close();
    if (!aci || !acd)
        return fail();
    // The samples first: a header never names samples that are not there.
    if (std::rename(acd_part.c_str(), acd_path.c_str()) != 0 || std::rename(aci_part.c_str(), aci_path.c_str()) != 0)
        return fail();
    return true;
}

} // namespace kesa::audio
