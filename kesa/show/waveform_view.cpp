#include "kesa/show/waveform_view.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/audio/audio_buffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/show/keyframe.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/system/directory_manager.h"
#include "kesa/timing/time.h"

namespace kesa::show {

namespace {

constexpr std::int64_t play_mode_parameter = 18;
constexpr std::uint32_t content_folder_id = 7;
/// The waveform holds one point per this many samples.
constexpr double samples_per_point = 441.0;

double default_rate_hz()
{
    return static_cast<double>(timing::get_default_frame_rate()) / 1000.0;
}

/// The overview's samples as floats, channel after channel; empty for a
/// sample layout it does not know.
std::vector<float> to_floats(const audio::audio_buffer& b, bool is_float)
{
    const std::size_t n = static_cast<std::size_t>(b.frames_) * b.channels_;
    std::vector<float> out;
    if (!b.data_ || n == 0)
        return out;
    out.resize(n);
    if (is_float && b.bytes_per_sample_ == 4) {
        std::memcpy(out.data(), b.data_, n * sizeof(float));
    } else if (!is_float && b.bytes_per_sample_ == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            std::int16_t v = 0;
            std::memcpy(&v, b.data_ + 2 * i, 2);
            out[i] = static_cast<float>(v) / 32768.0f;
        }
    } else if (!is_float && b.bytes_per_sample_ == 4) {
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t v = 0;
            std::memcpy(&v, b.data_ + 4 * i, 4);
            out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
    } else {
        out.clear();
    }
    return out;
}

/// The point that plays at step `n` of the strip: the play mode's mapping
/// between the first and last point; -1 once a single play has ended.
std::int64_t played_point(std::int64_t n, std::int64_t first, std::int64_t last, std::int32_t play_mode)
{
    switch (play_mode) {
    case 0: // loop: back by the last point while past it (last > 0 here)
        return n > last ? (n - 1) % last + 1 : n;
    case 2: { // ping-pong
        const std::int64_t span = last - first;
        if (span <= 0)
            return first;
        const std::int64_t t = (n - first) % (2 * span);
        return t <= span ? first + t : first + 2 * span - t;
    }
    default: // once
        return n > last ? -1 : n;
    }
}

} // namespace

void waveform_view::drop_waveform()
{
    points.reset();
    point_count = 0;
    channel_count = 0;
    ok = false;
    key.clear();
    duration_frames = 0.0;
    sample_rate = 0.0;
    largest = 1.0f;
    smallest = 1.0f;
}

void waveform_view::load(const std::string& media_name)
{
    drop_waveform();
    if (media_name.empty())
        return;
    std::string folder = directory_manager::instance().get_directory(content_folder_id);
    if (folder.empty())
        folder = "content/";
    std::string name = media_name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::shared_ptr<audio::audio_buffer> buffer;
    bool is_float = false;
    double seconds = 0.0;
    double rate = 0.0;
    const bool loaded = audio::load_audio_overview(folder + name, 1, buffer, is_float, seconds, rate);
    if (!buffer)
        return;
    auto values = std::make_shared<std::vector<float>>(to_floats(*buffer, is_float));
    if (values->empty())
        return;
    const auto [low, high] = std::minmax_element(values->begin(), values->end());
    largest = *high != 0.0f ? *high : 1.0f;
    smallest = *low != 0.0f ? *low : 1.0f;
    point_count = static_cast<std::int32_t>(buffer->frames_);
    channel_count = static_cast<std::int32_t>(buffer->channels_);
    points = std::move(values);
    ok = loaded;
    key = "content\\" + media_name;
    duration_frames = seconds * default_rate_hz();
    sample_rate = rate;
}

waveform_geometry waveform_view::layout()
{
    waveform_geometry g;
    if (!data_)
        return g;
    const sequence_interface& sequences = data_->sequence_interface_;
    const sequence* s = sequences.find_sequence(sequences.current_sequence_id);
    if (!s)
        return g;
    std::shared_ptr<layer_container> clip;
    if (follow) {
        clip = s->find_container(clip_id);
    } else {
        const auto selected = s->selected_containers();
        if (selected.size() == 1)
            clip = selected.front();
        clip_id = clip ? clip->id : -1;
    }
    if (!clip)
        return g;
    const container_keyframe* mode_key = clip->find_default_keyframe(play_mode_parameter);
    const std::int32_t play_mode = mode_key ? static_cast<std::int32_t>(mode_key->value) : 1;

    const std::string& media_name = clip->state_.media_name;
    if (!points || key != "content\\" + media_name)
        load(media_name);
    if (!points || point_count <= 0)
        return g;
    const float* p = points->data();
    const std::int64_t count = point_count;

    if (!ok) {
        float m = 0.0f;
        for (std::int64_t k = 0; k < count; ++k)
            m = std::max(m, std::fabs(p[k]));
        if (m == 0.0f)
            m = 1.0f;
        waveform_geometry::strip strip;
        for (std::int64_t k = 0; k < count; ++k)
            strip.push_back({static_cast<double>(k) / static_cast<double>(count), p[k] / m * 0.5 + 0.5});
        g.what = waveform_geometry::kind::unplaced;
        g.strips.push_back(std::move(strip));
        return g;
    }

    const double vs = view_start;
    const double range = view_end - view_start;
    const double V = static_cast<double>(s->duration.to_frame());
    // A sequence without length or a waveform without points places nothing.
    if (!(range > 0.0) || !(V > 0.0))
        return g;
    timing::time clip_end = clip->ti;
    clip_end.usec += clip->du.usec;
    const double start_frame = static_cast<double>(clip->ti.to_frame());
    const double end_frame = clip->du.usec != 0.0 ? static_cast<double>(clip_end.to_frame()) : V;
    g.x0 = (start_frame / V - vs) / range;
    g.x1 = std::clamp((end_frame / V - vs) / range, 0.0, 1.0);
    timing::time now;
    data_->show_clock_.current_time(now);
    g.play_head_x = (static_cast<double>(now.to_frame()) / V - vs) / range;
    g.what = waveform_geometry::kind::timed;

    const double per_point = sample_rate / samples_per_point;
    const auto first = static_cast<std::int64_t>(std::floor(clip->state_.offset_start.usec / 1e6 * per_point));
    const auto last = static_cast<std::int64_t>(std::floor(clip->state_.offset_end.usec / 1e6 * per_point));
    const double dx = duration_frames / V / range / static_cast<double>(count);
    // A loop whose last point is 0 never wraps forward: there is nothing to repeat.
    if (!(dx > 0.0) || !std::isfinite(dx) || (play_mode == 0 && last <= 0))
        return g;

    const float w = largest - smallest != 0.0f ? largest - smallest : 1.0f;
    const double h = w / 2.0;
    const bool two = draw_mode == 0 && channel_count > 1;
    if (draw_mode == 2 && channel_count < 2)
        return g;
    const std::int64_t step =
        two ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(range * V / default_rate_hz() / 900.0)))
            : 1;
    const std::int64_t second_channel = draw_mode == 2 ? count : 0;
    g.strips.resize(two ? 2 : 1);
    // Steps before the view's left edge are skipped, not walked.
    std::int64_t n = first;
    if (g.x0 < 0.0)
        n += static_cast<std::int64_t>(std::min(std::floor(-g.x0 / dx), 1e15)) / step * step;
    const double right = std::min(g.x1, 1.0);
    for (;; n += step) {
        const double x = g.x0 + static_cast<double>(n - first) * dx;
        if (x > right)
            break;
        const std::int64_t i = played_point(n, first, last, play_mode);
        if (i < 0)
            break;
        if (x < 0.0 || i >= count)
            continue;
        if (two) {
            g.strips[0].push_back({x, (p[i] + h) / (2.0 * w)});
            g.strips[1].push_back({x, (p[count + i] + 3.0 * h) / (2.0 * w)});
        } else {
            g.strips[0].push_back({x, (p[second_channel + i] + h) / w});
        }
    }
    if (g.strips.front().empty())
        g.strips.clear();
    return g;
}

void draw_waveform_view(waveform_view& view, bool first, bool second)
{
    if (!first || !second)
        return;
    const GLboolean depth_was_on = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    const waveform_geometry g = view.layout();
    const auto draw_strips = [&] {
        glColor4d(0.2627, 0.8509, 0.5882, 1.0);
        glLineWidth(1.0f);
        for (const auto& strip : g.strips) {
            glBegin(GL_LINE_STRIP);
            for (const auto& [x, y] : strip)
                glVertex2d(x, y);
            glEnd();
        }
    };
    if (g.what == waveform_geometry::kind::unplaced) {
        draw_strips();
    } else if (g.what == waveform_geometry::kind::timed) {
        const double x0 = std::clamp(g.x0, 0.0, 1.0);
        const auto rect = [](double a, double b) { glRectd(a, 0.0, b, 1.0); };
        glColor4d(0.3, 0.3, 0.3, 1.0);
        rect(0.0, x0);
        rect(g.x1, 1.0);
        glColor4d(0.0, 0.0, 0.0, 1.0);
        rect(x0, g.x1);
        glColor4d(0.0, 0.25, 0.0, 1.0);
        glLineWidth(1.0f);
        glBegin(GL_LINES);
        for (int k = 0; k < 7; ++k) {
            glVertex2d(0.0, k / 7.0);
            glVertex2d(1.0, k / 7.0);
        }
        for (int j = 0; j < 19; ++j) {
            glVertex2d(j / 19.0, 0.0);
            glVertex2d(j / 19.0, 1.0);
        }
        glEnd();
        draw_strips();
        glColor4d(1.0, 0.0, 0.0, 1.0);
        glBegin(GL_LINES);
        glVertex2d(0.0, 0.5);
        glVertex2d(1.0, 0.5);
        glVertex2d(g.play_head_x, 0.0);
        glVertex2d(g.play_head_x, 1.0);
        glEnd();
    }
    glColor4d(1.0, 1.0, 1.0, 1.0);
    gl::pop_matrices();
    if (depth_was_on)
        glEnable(GL_DEPTH_TEST);
}

} // namespace kesa::show
