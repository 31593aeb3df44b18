#include "kesa/calibration/gaussian_dots.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

#include "kesa/structured_light/structured_light.h"

namespace kesa::calibration {

namespace {

constexpr std::size_t leaf_size = 8;
constexpr double pi = 3.141592653589793;

struct sample {
    double x;
    double y;
    float w;
};

struct target {
    std::vector<sample> samples;
    math::vector<2, double> centroid;
    double mean_radius = 0.0;
    double asymmetry = 0.0;
    double roundness = 0.0;
    double weight = 0.0;
    std::int32_t id = -1;
    std::int32_t pair_id = -1;
};

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

float* pixel(picture_float3& p, std::int32_t c, std::int32_t r)
{
    return p.data() + static_cast<std::size_t>(r) * p.line_size() + 3 * c;
}

void measure(target& t, const dot_analysis_options& options)
{
    if (options.weight_cut > 0.0 && !t.samples.empty()) {
        float top = 0.0f;
        for (const sample& s : t.samples)
            top = std::max(top, s.w);
        const double cut = options.weight_cut * top;
        std::erase_if(t.samples, [cut](const sample& s) { return !(s.w > cut); });
    }
    double sx = 0.0, sy = 0.0, sw = 0.0, ux = 0.0, uy = 0.0;
    for (const sample& s : t.samples) {
        sx += s.w * s.x;
        sy += s.w * s.y;
        sw += s.w;
        ux += s.x;
        uy += s.y;
    }
    const double n = static_cast<double>(t.samples.size());
    t.weight = sw;
    if (sw > 0.0)
        t.centroid = {sx / sw, sy / sw};
    if (n > 0)
        t.asymmetry = std::hypot(ux / n - t.centroid[0], uy / n - t.centroid[1]);
    double sum_r = 0.0, max_r = 0.0;
    for (const sample& s : t.samples) {
        const double d = std::hypot(s.x - t.centroid[0], s.y - t.centroid[1]);
        sum_r += d;
        max_r = std::max(max_r, d);
    }
    t.mean_radius = n > 0 ? sum_r / n : 0.0;
    if (max_r == 0.0)
        t.roundness = 0.0;
    else
        t.roundness = t.samples.size() > 4 ? n / (pi * max_r * max_r) : 0.1;
    t.roundness = std::clamp(t.roundness, 0.0, 1.0);
    if (options.min_roundness > 0.0)
        t.weight *= t.roundness;
}

/// Colours the sample pixels of every target.
template <class Colour>
void paint(picture_float3& view, const std::vector<target>& targets, Colour&& colour)
{
    for (const target& t : targets) {
        for (const sample& s : t.samples)
            colour(t, pixel(view, static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y)));
    }
}

} // namespace

point_index::point_index(std::vector<point> points) : points_(std::move(points)), indices_(points_.size())
{
    std::iota(indices_.begin(), indices_.end(), std::size_t{0});
    build(0, indices_.size(), 0);
}

void point_index::build(std::size_t begin, std::size_t end, int axis)
{
    while (end - begin > leaf_size) {
        const std::size_t middle = begin + (end - begin) / 2;
        std::nth_element(indices_.begin() + static_cast<std::ptrdiff_t>(begin),
                         indices_.begin() + static_cast<std::ptrdiff_t>(middle),
                         indices_.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
                             return points_[a][static_cast<std::size_t>(axis)] < points_[b][static_cast<std::size_t>(axis)];
                         });
        const int next = 1 - axis;
        build(begin, middle, next);
        begin = middle + 1;
        axis = next;
    }
}

std::vector<std::size_t> point_index::nearest(const point& query, std::size_t k) const
{
    std::vector<std::pair<std::size_t, double>> best;
    if (k > 0)
        search(query, 0, indices_.size(), 0, k, best);
    std::vector<std::size_t> result;
    result.reserve(best.size());
    for (const auto& entry : best)
        result.push_back(entry.first);
    return result;
}

void point_index::search(const point& query, std::size_t begin, std::size_t end, int axis, std::size_t k,
                         std::vector<std::pair<std::size_t, double>>& best) const
{
    const auto offer = [&](std::size_t index) {
        const double dx = points_[index][0] - query[0];
        const double dy = points_[index][1] - query[1];
        const double d2 = dx * dx + dy * dy;
        if (best.size() >= k && !(d2 < best.back().second))
            return;
        const auto at = std::upper_bound(best.begin(), best.end(), d2,
                                         [](double v, const std::pair<std::size_t, double>& e) { return v < e.second; });
        best.insert(at, {index, d2});
        if (best.size() > k)
            best.pop_back();
    };
    if (end - begin <= leaf_size) {
        for (std::size_t i = begin; i < end; ++i)
            offer(indices_[i]);
        return;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    const std::size_t m = indices_[middle];
    offer(m);
    const double delta = points_[m][static_cast<std::size_t>(axis)] - query[static_cast<std::size_t>(axis)];
    const int next = 1 - axis;
    if (delta < 0.0)
        search(query, middle + 1, end, next, k, best);
    else
        search(query, begin, middle, next, k, best);
    if (best.size() >= k && !(best.back().second > delta * delta))
        return;
    if (delta < 0.0)
        search(query, begin, middle, next, k, best);
    else
        search(query, middle + 1, end, next, k, best);
}

std::int32_t target_id(float x, std::int32_t resolution, const std::vector<std::int32_t>& table)
{
    const double v = static_cast<double>(x) * resolution;
    // Compare before converting: a non-finite or out-of-range value has no
    // integer form.
    if (!std::isfinite(v) || v < 0.0 || v >= static_cast<double>(table.size()))
        return -1;
    return table[static_cast<std::size_t>(v)];
}

dot_correspondences analyse_gaussian_dots(const dot_analysis_options& options, const picture_float3& code_map,
                                          const structured_light& sequence)
{
    dot_correspondences result;
    const std::int32_t width = code_map.width();
    const std::int32_t height = code_map.height();
    picture_float3 work = code_map;
    picture_float3 view(width, height);
    if (view.data_size() > 0)
        std::fill(view.data(), view.data() + view.data_size(), 0.0f);

    float scale = 1.0f;
    if (!(options.weight_cut > 0.0)) {
        scale = 0.0001f;
        for (std::int32_t i = 0; i < work.data_size(); i += 3)
            scale = std::max(scale, work.data()[i + 2]);
    }
    std::cout << "Min Pixel per samples : " << static_cast<std::int64_t>(options.min_samples) << "\n";

    // Segmentation: an iterative flood fill from each unvisited bright pixel,
    // column by column.
    const double threshold = options.contrast_threshold;
    const std::int32_t resolution = sequence.code_resolution;
    std::vector<target> targets;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    for (std::int32_t c = 0; c < width; ++c) {
        for (std::int32_t r = 0; r < height; ++r) {
            if (!(pixel(work, c, r)[2] / scale >= threshold))
                continue;
            target t;
            stack.assign(1, {c, r});
            while (!stack.empty()) {
                const auto [pc, pr] = stack.back();
                stack.pop_back();
                float* px = pixel(work, pc, pr);
                const float z = px[2] / scale;
                if (!(z >= threshold))
                    continue;
                const std::int32_t id = target_id(px[0], resolution, sequence.target_ids);
                if (t.id != -1 && id != t.id)
                    continue;
                t.id = id;
                t.samples.push_back({double(pc), double(pr), z});
                px[2] = -1.0f;
                if (pc + 1 < width)
                    stack.push_back({pc + 1, pr});
                if (pc > 0)
                    stack.push_back({pc - 1, pr});
                if (pr + 1 < height)
                    stack.push_back({pc, pr + 1});
                if (pr > 0)
                    stack.push_back({pc, pr - 1});
            }
            measure(t, options);
            const bool enough = static_cast<double>(t.samples.size()) >= std::floor(options.min_samples);
            if (enough && (options.max_asymmetry <= 0.0 || t.asymmetry < options.max_asymmetry))
                targets.push_back(std::move(t));
        }
    }

    double top = 0.0;
    for (const target& t : targets)
        top = std::max(top, t.samples.empty() ? 0.0 : t.weight);
    if (options.debug_view == 2) {
        const double m = top > 0.0 ? top : 1.0;
        paint(view, targets, [&](const target& t, float* px) {
            double v = t.weight;
            if (options.min_relative_weight > 0.0)
                v -= m * options.min_relative_weight;
            v /= m;
            if (v <= 0.0) {
                px[0] = 1.0f, px[1] = 0.0f, px[2] = 0.0f;
            } else {
                px[1] = static_cast<float>(v), px[2] = static_cast<float>(1.0 - v);
            }
        });
    } else if (options.debug_view == 4) {
        paint(view, targets, [](const target&, float* px) { px[1] = 1.0f, px[2] = 0.0f; });
    }
    std::erase_if(targets, [&](const target& t) { return !(t.weight > top * options.min_relative_weight); });
    std::cout << "Num targets : " << static_cast<std::int64_t>(resolution) * resolution << "\n";

    if (options.debug_view == 3) {
        paint(view, targets, [&](const target& t, float* px) {
            if (t.roundness <= options.min_roundness) {
                px[0] = 1.0f;
            } else {
                px[1] = static_cast<float>(t.roundness), px[2] = static_cast<float>(1.0 - t.roundness);
            }
        });
    }
    if (!targets.empty() && options.min_roundness > 0.0) {
        const std::size_t before = targets.size();
        std::erase_if(targets, [&](const target& t) { return !(t.roundness > options.min_roundness); });
        std::cout << "Round ratio filtered : -" << before - targets.size() << "\n";
    }

    const double reach = options.max_reference_distance;
    if (reach > 0.0 && !options.reference_positions.empty()) {
        const auto distance_to_reference = [&](const target& t) {
            const auto it = options.reference_positions.find(t.id);
            if (it == options.reference_positions.end())
                return -1.0;
            const auto& p = it->second.position;
            return std::hypot(t.centroid[0] - (width * p[0] - 0.5), t.centroid[1] - (height * p[1] - 0.5));
        };
        if (options.debug_view == 1) {
            paint(view, targets, [&](const target& t, float* px) {
                const double d = distance_to_reference(t);
                if (d < 0.0 || d > reach) {
                    px[0] = 1.0f, px[1] = 0.0f, px[2] = 0.0f;
                } else {
                    const double q = std::clamp(d / reach, 0.0, 1.0);
                    px[0] = 0.0f, px[1] = static_cast<float>(1.0 - q), px[2] = static_cast<float>(q);
                }
            });
        }
        std::erase_if(targets, [&](const target& t) {
            const double d = distance_to_reference(t);
            return !(d >= 0.0 && d < reach);
        });
    }

    // One target per id: the first of the heaviest, when its weight is positive.
    std::stable_sort(targets.begin(), targets.end(), [](const target& a, const target& b) { return a.id < b.id; });
    std::vector<target> unique;
    for (std::size_t i = 0; i < targets.size();) {
        std::size_t j = i;
        std::size_t heaviest = i;
        for (; j < targets.size() && targets[j].id == targets[i].id; ++j) {
            if (targets[j].weight > targets[heaviest].weight)
                heaviest = j;
        }
        if (targets[heaviest].weight > 0.0)
            unique.push_back(std::move(targets[heaviest]));
        i = j;
    }
    targets = std::move(unique);

    const std::int32_t target_count = sequence.code_steps();
    const std::int32_t grid = static_cast<std::int32_t>(std::sqrt(static_cast<double>(std::max(target_count, 0))));
    if (options.neighbour_radius > 0.0) {
        const std::int32_t a = static_cast<std::int32_t>(options.neighbour_radius);
        const std::size_t k = static_cast<std::size_t>((2 * a + 1) * (2 * a + 1) + 1);
        std::vector<point_index::point> centroids;
        for (const target& t : targets)
            centroids.push_back(t.centroid);
        const point_index index(std::move(centroids));
        std::vector<bool> keep(targets.size(), false);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            std::size_t count = 0;
            for (std::size_t j : index.nearest(targets[i].centroid, k)) {
                const std::int32_t p = targets[i].id;
                const std::int32_t q = targets[j].id;
                if (p < 0 || q < 0 || grid <= 0)
                    continue;
                if (std::abs(p % grid - q % grid) <= a && std::abs(p / grid - q / grid) <= a)
                    ++count;
            }
            keep[i] = count >= k / 2;
        }
        std::vector<target> kept;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (keep[i])
                kept.push_back(std::move(targets[i]));
        }
        targets = std::move(kept);
        std::cout << "Points post-filtering : " << targets.size() << "\n";
    }
    std::cout << "Samples before pairing : " << targets.size() << "\n";

    for (target& t : targets) {
        // Without a grid no id has a cell: nothing to pair.
        if (t.id < 0 || grid <= 0)
            continue;
        t.pair_id = t.id;
        const std::int32_t column = t.id % grid;
        const std::int32_t row = t.id / grid;
        const double x = (column + 0.5 + (row % 2 == 1 ? 0.5 : 0.0)) / (grid + 1);
        const double y = (row + 0.5) / (grid + 1);
        const double cx = t.centroid[0];
        const double cy = t.centroid[1];
        if (cx > 0.0 && cx < width && cy > 0.0 && cy < height && x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0) {
            dot_correspondence dot;
            dot.camera = {(cx + 0.5) / width, (cy + 0.5) / height};
            dot.projector = {x, y};
            dot.weight = t.samples.empty() ? 0.0 : t.weight;
            result.points.push_back(dot);
            result.points_by_id[t.id] = dot;
        } else {
            std::cout << "Bad Point : " << finite_or_zero(cx) << " " << finite_or_zero(cy) << "  | "
                      << finite_or_zero(x) << " " << finite_or_zero(y) << "\n";
        }
        if (options.debug_view < 1 || options.debug_view > 4) {
            for (const sample& s : t.samples) {
                float* px = pixel(view, static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y));
                px[0] = static_cast<float>(x), px[1] = static_cast<float>(y);
            }
            const std::int32_t pc = static_cast<std::int32_t>(cx);
            const std::int32_t pr = static_cast<std::int32_t>(cy);
            if (pc >= 0 && pr >= 0 && pc < width && pr < height) {
                float* px = pixel(view, pc, pr);
                px[0] = 0.0f, px[1] = 0.0f, px[2] = 1.0f;
            }
        }
    }

    result.code_map = code_map;
    result.view_map = std::move(view);
    return result;
}

} // namespace kesa::calibration
