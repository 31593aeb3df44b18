// The MP4 recorder's front: frame-rate table, size fitting and the calls of
// the render-to-file module, each failure logged once here.
#include "kesa/video/mp4_media_file_encoder.h"

#include <cmath>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/video/wmf_mp4_encoder.h"

namespace kesa::video {

double mp4_subtype_bytes_per_pixel(mp4_input_subtype subtype)
{
    switch (subtype) {
    case mp4_input_subtype::yv12:
    case mp4_input_subtype::nv12:
        return 1.5;
    case mp4_input_subtype::rgb32:
    case mp4_input_subtype::argb32:
        return 4.0;
    }
    return 0.0;
}

mp4_media_file_encoder::mp4_media_file_encoder() = default;

mp4_media_file_encoder::~mp4_media_file_encoder()
{
    // The encoder finishes an open file itself; destroying it here keeps the
    // order explicit (file finished before the path goes).
    encoder_.reset();
}

bool mp4_media_file_encoder::set_frame_rate(mp4_encoding_parameters& params, double fps)
{
    auto near = [fps](double rate) { return std::fabs(fps - rate) <= 0.0001; };
    for (const double whole : {60.0, 50.0, 30.0, 25.0, 24.0})
        if (near(whole)) {
            params.frame_rate_numerator = static_cast<std::int32_t>(std::floor(fps * 1000.0));
            params.frame_rate_denominator = 1000;
            rate_error_.clear();
            return true;
        }
    const struct {
        double rate;
        std::int32_t numerator;
    } ntsc[] = {{59.94006, 60000}, {29.97002, 30000}, {23.97602, 24000}};
    for (const auto& entry : ntsc)
        if (near(entry.rate)) {
            params.frame_rate_numerator = entry.numerator;
            params.frame_rate_denominator = 1001;
            rate_error_.clear();
            return true;
        }
    std::ostringstream text;
    text << "Unknown of invalid frame rate : " << fps << " for set_frame_rate";
    rate_error_ = text.str();
    KESA_ASSERT(false, rate_error_.c_str());
    return false;
}

void mp4_media_file_encoder::set_input_size(mp4_encoding_parameters& params, std::int32_t width, std::int32_t height)
{
    params.set_input_size(width, height);
}

std::pair<std::int32_t, std::int32_t> mp4_media_file_encoder::fit_output_size(mp4_encoding_parameters& params,
                                                                             std::int32_t width, std::int32_t height)
{
    std::int32_t out_w = 0;
    std::int32_t out_h = 0;
    if (width > 0 && height > 0) {
        const double aspect = static_cast<double>(width) / height;
        double w = 0.0;
        double h = 0.0;
        if (aspect > 1.0) {
            h = std::min(std::min(1920.0, static_cast<double>(width)) / aspect, 1080.0);
            w = h * aspect;
        } else {
            w = std::min(std::min(1080.0, static_cast<double>(height)) * aspect, 1920.0);
            h = w / aspect;
        }
        out_w = static_cast<std::int32_t>(w) / 8 * 8;
        out_h = static_cast<std::int32_t>(h) / 8 * 8;
    }
    params.output_width = out_w;
    params.output_height = out_h;
    return {out_w, out_h};
}

bool mp4_media_file_encoder::configure(const mp4_encoding_parameters& params)
{
    params_ = params;
    if (!rate_error_.empty()) {
        // Recording at the previous rate would play the show at a wrong speed.
        log_error() << rate_error_;
        return false;
    }
    encoder_.reset(); // finishes a recording still open before the new file is made
    encoder_ = std::make_unique<wmf_mp4_encoder>(output_path_);
    const wmf_status status = encoder_->set_media_types(params);
    if (!status.valid()) {
        log_error() << status.message;
        return false;
    }
    return true;
}

bool mp4_media_file_encoder::start()
{
    if (!encoder_)
        return true;
    const wmf_status status = encoder_->init_sink_writer();
    if (!status.valid()) {
        log_error() << status.message;
        return false;
    }
    return true;
}

bool mp4_media_file_encoder::write_frame(std::int32_t width, std::int32_t height, const void* data)
{
    if (!encoder_) {
        log_error() << "MP4 encode : no recording was configured";
        return false;
    }
    const wmf_status status = encoder_->write_sample(width, height, data);
    if (!status.valid()) {
        KESA_LOG_THROTTLED(1000, log_level_error, "", status.message);
        return false;
    }
    return true;
}

bool mp4_media_file_encoder::finish()
{
    if (!encoder_)
        return true;
    const wmf_status status = encoder_->finish();
    if (!status.valid()) {
        log_error() << status.message;
        return false;
    }
    return true;
}

} // namespace kesa::video
