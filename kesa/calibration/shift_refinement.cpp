#include "kesa/calibration/shift_refinement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "kesa/calibration/sl_decode_pass.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/structured_light/structured_light.h"

namespace kesa::calibration {

namespace {

const float* at(const picture_float3& p, std::int32_t x, std::int32_t y)
{
    return p.data() + static_cast<std::size_t>(y) * p.line_size() + 3 * x;
}

float* at(picture_float3& p, std::int32_t x, std::int32_t y)
{
    return p.data() + static_cast<std::size_t>(y) * p.line_size() + 3 * x;
}

std::int32_t grey(const picture_rgb8& p, std::int32_t x, std::int32_t y)
{
    if (p.empty() || x >= p.width() || y >= p.height())
        return 0;
    const std::uint8_t* px = p.data() + static_cast<std::size_t>(y) * p.line_size() + 3 * x;
    return (px[0] + px[1] + px[2]) / 3;
}

bool takes_part(const picture_float3& map, std::int32_t x, std::int32_t y) { return at(map, x, y)[2] == 0.0f; }

std::int32_t automatic_radius(const picture_float3& map)
{
    std::map<std::pair<float, float>, std::int32_t> counts;
    for (std::int32_t y = 0; y < map.height(); ++y) {
        for (std::int32_t x = 0; x < map.width(); ++x) {
            if (takes_part(map, x, y))
                ++counts[{at(map, x, y)[0], at(map, x, y)[1]}];
        }
    }
    if (counts.empty())
        return 5;
    std::vector<std::int32_t> sizes;
    for (const auto& entry : counts)
        sizes.push_back(entry.second);
    std::sort(sizes.begin(), sizes.end());
    const double s = std::sqrt(static_cast<double>(sizes[sizes.size() / 2])) * 0.5;
    return s > 1.0 ? static_cast<std::int32_t>(s) : 5;
}

/// The brightest shift of one axis per taking-part pixel: its response in
/// channel 2 and i / shifts in channel `channel`.
void axis_pass(picture_float3& result, const picture_float3& map, const std::vector<picture_rgb8>& frames,
               std::int32_t first_shift, std::int32_t shifts, std::int32_t black, std::int32_t half, int channel)
{
    const std::int32_t width = map.width();
    const std::int32_t height = map.height();
    static const picture_rgb8 none;
    const auto frame = [&](std::int32_t i) -> const picture_rgb8& {
        return i >= 0 && static_cast<std::size_t>(i) < frames.size() ? frames[static_cast<std::size_t>(i)] : none;
    };
    const picture_rgb8& dark = frame(black);
    for (std::int32_t i = 0; i < shifts; ++i) {
        const picture_rgb8& shift = frame(first_shift + i);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                if (!takes_part(map, x, y))
                    continue;
                double sum = 0.0;
                std::int32_t count = 0;
                for (std::int32_t dy = -half; dy <= half; ++dy) {
                    for (std::int32_t dx = -half; dx <= half; ++dx) {
                        const std::int32_t px = x + dx;
                        const std::int32_t py = y + dy;
                        if (px < 0 || py < 0 || px >= width || py >= height)
                            continue;
                        sum += std::max(grey(shift, px, py) - grey(dark, px, py), 0);
                        ++count;
                    }
                }
                const float response = count > 0 ? static_cast<float>(sum / count) : 0.0f;
                float* out = at(result, x, y);
                if (i == 0 || response >= out[2]) {
                    out[2] = response;
                    out[channel] = static_cast<float>(i) / static_cast<float>(shifts);
                }
            }
        }
    }
}

} // namespace

picture_float3 refine_shifts(const shift_refinement_settings& settings, const picture_float3& code_map,
                             const std::vector<picture_rgb8>& frames, const structured_light& sequence)
{
    const std::int32_t width = code_map.width();
    const std::int32_t height = code_map.height();
    const std::int32_t shifts = sequence.shift_count();
    // Without shift frames (no code, or a code step finer than the projector
    // pixels) there is nothing to refine with and the division by the shift
    // count has no value: the map stays as decoded.
    if (shifts <= 0) {
        log_warning() << "decode_shifted_patterns : no shift frames, code map left unrefined";
        return code_map;
    }
    picture_float3 result(width, height);
    std::fill(result.data(), result.data() + result.data_size(), 0.0f);
    const std::int32_t radius = settings.radius >= 0 ? settings.radius : automatic_radius(code_map);
    const std::int32_t per_axis = sequence.pattern_count();
    const std::int32_t black = (sequence.horizontal_vertical ? 2 * per_axis : per_axis) + 1 +
                               (sequence.sl_pattern_mode == 0 ? 1 : 0);
    const std::int32_t bits = sequence.code_bits();
    const std::int32_t half = static_cast<std::int32_t>(std::floor(static_cast<double>(radius) / shifts)) + 1;
    axis_pass(result, code_map, frames, bits, shifts, black, half, 0);
    axis_pass(result, code_map, frames, bits + per_axis, shifts, black, half, 1);

    const double steps = sequence.code_steps();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            float* out = at(result, x, y);
            const float* in = at(code_map, x, y);
            out[0] = static_cast<float>((out[0] - 0.5) / steps + in[0]);
            out[1] = static_cast<float>((out[1] - 0.5) / steps + in[1]);
            out[2] = in[2];
        }
    }
    return result;
}

picture_float3 decode_shifted_patterns(const shift_refinement_settings& settings, const gl::texture& stack,
                                       const structured_light& sequence)
{
    picture_float3 code_map;
    {
        sl_decode_pass pass;
        code_map = pass.decode(stack, sequence, settings.contrast_threshold);
    }
    if (code_map.empty())
        return picture_float3();
    std::vector<picture_rgb8> frames;
    const std::int32_t count = std::min(sequence.frame_count(), stack.get_depth());
    for (std::int32_t i = 0; i < count; ++i)
        frames.push_back(read_slice(stack, i));
    return refine_shifts(settings, code_map, frames, sequence);
}

} // namespace kesa::calibration
