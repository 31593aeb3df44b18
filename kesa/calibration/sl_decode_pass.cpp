#include "kesa/calibration/sl_decode_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "kesa/calibration/gaussian_dots.h"
#include "kesa/calibration/sl_decode_program.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/structured_light/structured_light.h"

namespace kesa::calibration {

namespace {

gl::fragment_program& decode_program()
{
    // Compiled once on the decoding context and kept for the process.
    static gl::fragment_program* program = new gl::fragment_program();
    return *program;
}

std::int32_t decoding_mode(std::int32_t pattern_mode)
{
    switch (pattern_mode) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 5:
    case 6:
        return 3;
    default:
        return 0;
    }
}

} // namespace

struct sl_decode_pass::gl_objects {
    gl::texture_rectangle target{false};
    gl::framebuffer framebuffer{0, false};
};

sl_decode_pass::sl_decode_pass() : gl_(std::make_unique<gl_objects>()) {}

sl_decode_pass::~sl_decode_pass() = default;

picture_float3 sl_decode_pass::decode(const gl::texture& stack, const structured_light& sequence,
                                      double light_threshold)
{
    gl_->target.reset();
    picture_float3 code_map;
    if (!stack.is_valid())
        return code_map;
    const std::int32_t width = stack.get_width();
    const std::int32_t height = stack.get_height();
    const std::int32_t depth = stack.get_depth();

    gl::fragment_program& program = decode_program();
    if (!program.is_valid())
        program.load_program(decode_program_name, "main");

    gl_->target.ensure_size(width, height, GL_RGB32F);
    gl_->framebuffer.bind();
    gl_->framebuffer.attach(gl_->target);
    gl_->framebuffer.push_viewport(0, 0, width, height);
    program.enable();

    const std::int32_t bits = sequence.code_bits();
    const std::int32_t frames = sequence.sl_pattern_mode == 2 ? 4 * bits : 2 * bits;
    const std::int32_t white = sequence.white_frame_index();
    program.set_texture(decode_input_tex_3d, stack.gl_id());
    program.set_parameter3(decode_input_tex_size, static_cast<float>(width), static_cast<float>(height),
                           static_cast<float>(depth));
    program.set_parameter4(decode_params, static_cast<float>(sequence.code_resolution),
                           static_cast<float>(light_threshold), static_cast<float>(frames),
                           static_cast<float>(decoding_mode(sequence.sl_pattern_mode)));
    program.set_parameter2(decode_white_black_iteration, static_cast<float>(white), static_cast<float>(white + 1));

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::draw_unit_quad(0.0f, 0.0f, 1.0f, 1.0f, GL_QUADS, true, false);
    program.disable();

    code_map.resize(width, height);
    gl::read_pixels(0, 0, width, height, code_map.data(), GL_RGB, GL_FLOAT);
    gl_->framebuffer.pop_viewport();
    gl_->framebuffer.unbind();
    return code_map;
}

picture_rgb8 read_slice(const gl::texture& stack, std::int32_t slice)
{
    picture_rgb8 result;
    if (!stack.is_valid())
        return result;
    gl::framebuffer framebuffer(0, false);
    framebuffer.bind();
    framebuffer.attach_texture(stack, 0, slice);
    gl::read_pixels(0, 0, stack.get_width(), stack.get_height(), result, GL_RGB);
    framebuffer.unbind();
    return result;
}

namespace {

using code_key = std::pair<float, float>;

struct cell {
    double x = 0.0;
    double y = 0.0;
    double weight = 0.0;
    bool on_border = false;
    double refined_x = 0.0;
    double refined_y = 0.0;
    double refined_weight = 0.0;
};

/// The normalised intensity of the dot frame between black and white,
/// limited to 0..1 (a non-number counts as 0).
class intensity {
public:
    intensity(picture_rgb8 dot, picture_rgb8 white, picture_rgb8 black)
        : dot_(std::move(dot)), white_(std::move(white)), black_(std::move(black))
    {
    }

    double at(std::int32_t c, std::int32_t r) const
    {
        const double g_black = grey(black_, c, r);
        const double v = (grey(dot_, c, r) - g_black) / (grey(white_, c, r) - g_black);
        if (std::isnan(v))
            return 0.0;
        return std::clamp(v, 0.0, 1.0);
    }

private:
    static double grey(const picture_rgb8& p, std::int32_t c, std::int32_t r)
    {
        if (p.empty() || c >= p.width() || r >= p.height())
            return 0.0;
        const std::uint8_t* px = p.data() + static_cast<std::size_t>(r) * p.line_size() + 3 * c;
        return static_cast<double>((px[0] + px[1] + px[2]) / 3);
    }

    picture_rgb8 dot_;
    picture_rgb8 white_;
    picture_rgb8 black_;
};

/// Calls `visit` for every pixel of `key` in the 20 x 20 window around (x, y).
template <class Visit>
void visit_window(const picture_float3& map, const code_key& key, double x, double y, Visit&& visit)
{
    const std::int32_t cx = static_cast<std::int32_t>(x + 0.5);
    const std::int32_t cy = static_cast<std::int32_t>(y + 0.5);
    for (std::int32_t dr = -10; dr < 10; ++dr) {
        for (std::int32_t dc = -10; dc < 10; ++dc) {
            const std::int32_t c = cx + dc;
            const std::int32_t r = cy + dr;
            if (c < 0 || r < 0 || c >= map.width() || r >= map.height())
                continue;
            const float* px = map.data() + static_cast<std::size_t>(r) * map.line_size() + 3 * c;
            if (px[0] == key.first && px[1] == key.second)
                visit(c, r);
        }
    }
}

struct centroid {
    double x;
    double y;
    double weight;
};

/// The centroid of the window's pixels of `key` under `weight` (the sums
/// themselves when the total weight is not positive).
template <class Weight>
centroid weighted_centroid(const picture_float3& map, const code_key& key, double x, double y, Weight&& weight)
{
    double sx = 0.0, sy = 0.0, sw = 0.0;
    visit_window(map, key, x, y, [&](std::int32_t c, std::int32_t r) {
        const double q = weight(c, r);
        sx += q * (c + 0.5);
        sy += q * (r + 0.5);
        sw += q;
    });
    return sw > 0.0 ? centroid{sx / sw, sy / sw, sw} : centroid{sx, sy, sw};
}

/// Whether the cell's nearest other cells carry codes next to its own.
bool consistent(const std::map<code_key, cell>& cells, std::map<code_key, cell>::const_iterator self,
                std::uint64_t k, double ratio, double code_step)
{
    std::vector<double> distances;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (it != self)
            distances.push_back(std::hypot(it->second.refined_x - self->second.refined_x,
                                           it->second.refined_y - self->second.refined_y));
    }
    if (distances.size() <= k)
        return false;
    std::sort(distances.begin(), distances.end());
    const double radius = distances[k];
    const double reach = std::floor(std::ceil(std::sqrt(static_cast<double>(k))) / 2.0) * code_step;
    // Keys are floats: allow their rounding when comparing code differences.
    const double limit = reach + 1e-4 * code_step;
    std::int32_t near = 0;
    std::int32_t agree = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (it == self)
            continue;
        const double d = std::hypot(it->second.refined_x - self->second.refined_x,
                                    it->second.refined_y - self->second.refined_y);
        if (!(d < radius))
            continue;
        ++near;
        if (std::abs(double(it->first.first) - self->first.first) <= limit &&
            std::abs(double(it->first.second) - self->first.second) <= limit)
            ++agree;
    }
    return near == 0 || static_cast<double>(agree) / near >= ratio;
}

} // namespace

dot_correspondences analyse_code_cells(const dot_analysis_options& options, const gl::texture& stack,
                                       const structured_light& sequence)
{
    dot_correspondences result;
    picture_float3 code_map;
    {
        sl_decode_pass pass;
        code_map = pass.decode(stack, sequence, options.contrast_threshold);
    }
    if (code_map.empty())
        return result;
    if (sequence.sl_pattern_mode == 5 || sequence.sl_pattern_mode == 6)
        return analyse_gaussian_dots(options, code_map, sequence);

    const std::int32_t width = code_map.width();
    const std::int32_t height = code_map.height();
    const std::int32_t white = sequence.white_frame_index();
    const intensity light(read_slice(stack, sequence.sl_pattern_mode == 0 ? white - 1 : white),
                          read_slice(stack, white), read_slice(stack, white + 1));

    std::map<code_key, cell> cells;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            const float* px = code_map.data() + static_cast<std::size_t>(r) * code_map.line_size() + 3 * c;
            if (px[2] != 0.0f)
                continue;
            cell& cl = cells[{px[0], px[1]}];
            const double q = light.at(c, r);
            cl.x += q * (c + 0.5);
            cl.y += q * (r + 0.5);
            cl.weight += q;
            if (c == 0 || r == 0 || c == width - 1 || r == height - 1)
                cl.on_border = true;
        }
    }
    std::erase_if(cells, [](const auto& entry) { return entry.second.on_border; });

    for (auto& [key, cl] : cells) {
        if (cl.weight > 0.0) {
            cl.x /= cl.weight;
            cl.y /= cl.weight;
        }
        // Re-centre on the pixels of this code around the first centroid.
        const centroid second = weighted_centroid(code_map, key, cl.x, cl.y, [&](std::int32_t c, std::int32_t r) {
            return light.at(c, r);
        });
        cl.x = second.x;
        cl.y = second.y;
        cl.weight = second.weight;
        // Refine on the brighter half of the peak.
        double peak = 0.0;
        visit_window(code_map, key, cl.x, cl.y,
                     [&](std::int32_t c, std::int32_t r) { peak = std::max(peak, light.at(c, r)); });
        const centroid refined = weighted_centroid(code_map, key, cl.x, cl.y, [&](std::int32_t c, std::int32_t r) {
            const double e = light.at(c, r);
            return e > 0.5 * peak ? e : 0.0;
        });
        cl.refined_x = refined.x;
        cl.refined_y = refined.y;
        cl.refined_weight = refined.weight;
    }
    std::erase_if(cells, [](const auto& entry) { return !(entry.second.refined_weight > 0.0 && entry.second.weight > 0.0); });

    const std::int32_t steps = sequence.code_steps();
    const double code_step = steps > 0 ? 1.0 / steps : 0.0;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (options.neighbour_count != 0 &&
            !consistent(cells, it, options.neighbour_count, options.min_consistent_ratio, code_step))
            continue;
        dot_correspondence dot;
        dot.camera = {it->second.refined_x / width, it->second.refined_y / height};
        dot.projector = {double(it->first.first), double(it->first.second)};
        dot.weight = 0.0;
        result.points.push_back(dot);
    }
    result.view_map = std::move(code_map);
    return result;
}

} // namespace kesa::calibration
