#include "kesa/vision/light_analyzer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "kesa/log_stream.h"
#include "kesa/math/kd_tree.h"
#include "kesa/structured_light/marker_code_settings.h"
#include "kesa/threading/semaphore.h"
#include "kesa/timing/measurement.h"

namespace kesa::vision {

namespace {

std::atomic<std::int32_t> shared_frame_cap{32};

constexpr std::int32_t max_code = 1048574; // (1 << 20) - 2
constexpr std::size_t history_size = 60;
constexpr double history_full = 50.0;

} // namespace

struct light_analyzer::step_timer {
    timing::high_precision_timer timer;
};

std::int32_t light_analyzer::frame_cap() { return shared_frame_cap.load(); }

light_analyzer::light_analyzer() : threading::thread("TRK::LT-analyzer"), timer_(std::make_unique<step_timer>())
{
    requested_length_ = marker_code_settings::instance().code_length();
    {
        std::lock_guard<std::recursive_mutex> lock(ids_.mutex());
        ids_.load_bit_cache(requested_length_);
    }
    frame_signal_ = std::make_unique<threading::semaphore>(0, 1024);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        running_ = true;
        finished_ = false;
    }
    start();
}

light_analyzer::~light_analyzer()
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (running_) {
        running_ = false;
        lock.unlock();
        frame_signal_->release(1);
        for (;;) {
            lock.lock();
            const bool done = finished_;
            lock.unlock();
            if (done)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        lock.unlock();
    }
    // The base logs the end of the run after `finished_` is set: wait for it
    // before the members go.
    join();
}

std::vector<tracked_object> light_analyzer::process_frame(const settings& s, const std::vector<point>& points,
                                                          std::int64_t time_key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings_ = s;
    push_frame(points, time_key);
    return markers_;
}

void light_analyzer::push_frame(const std::vector<point>& points, std::int64_t time_key)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        queued_[time_key] = points;
        if (queued_.size() > static_cast<std::size_t>(std::max(shared_frame_cap.load(), 0)))
            queued_.erase(queued_.begin());
    }
    frame_signal_->release(1);
}

void light_analyzer::clear_frames()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    queued_.clear();
}

void light_analyzer::clear_unidentified()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    unidentified_.clear();
}

double light_analyzer::matching_radius(std::int32_t) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return settings_.matching_radius;
}

std::vector<light_analyzer::point> light_analyzer::unidentified() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return unidentified_;
}

void light_analyzer::run(void*)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::defer_lock);
    for (;;) {
        frame_signal_->acquire();
        lock.lock();
        if (!running_)
            break;
        lock.unlock();
        analyse();
    }
    lock.unlock();
    lock.lock();
    finished_ = true;
    lock.unlock();
}

std::int32_t light_analyzer::checked_window(std::int32_t window)
{
    // The history is 64 bits: a window past it would shift by undefined amounts.
    const std::int32_t clamped = std::clamp(window, 1, 64);
    if (clamped != window && window != reported_window_)
        log_warning() << "light_analyzer : decoding window " << window << " outside 1..64, using " << clamped;
    reported_window_ = window;
    return clamped;
}

bool light_analyzer::over_budget(std::int32_t budget_ms)
{
    timer_->timer.stop();
    return timer_->timer.elapsed_ms() > budget_ms;
}

void light_analyzer::analyse()
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (queued_.empty())
        return;
    const std::int32_t window = checked_window(marker_code_settings::instance().decoding_window());
    const std::int32_t length = marker_code_settings::instance().code_length();
    shared_frame_cap.store(window);
    std::int32_t loaded_length = 0;
    {
        std::lock_guard<std::recursive_mutex> ids_lock(ids_.mutex());
        if (length != requested_length_) {
            requested_length_ = length;
            ids_.load_bit_cache(length);
        }
        loaded_length = ids_.code_length();
    }
    const std::int32_t positions = window - loaded_length + 1;
    const std::int32_t threshold = static_cast<std::int32_t>(positions * 0.5);
    const std::int64_t lifetime = settings_.marker_lifetime;
    const std::int32_t budget = settings_.time_budget;
    const std::int32_t max_points = std::max(settings_.max_points, 0);
    std::map<std::int64_t, std::vector<point>> frames;
    frames.swap(queued_);
    lock.unlock();

    const std::int64_t last_key = frames.rbegin()->first;
    timer_->timer.start();

    std::erase_if(blobs_, [](const blob& b) { return (b.confidence <= 0.2f && b.history_fill >= 1.0f) || b.bits == 0; });

    const std::uint64_t keep_mask = (std::uint64_t{1} << (window - 1)) - 1;
    bool budget_spent = false;
    std::vector<std::uint64_t> near;
    for (auto& [key, spots] : frames) {
        if (budget_spent)
            break;
        if (spots.size() > static_cast<std::size_t>(max_points))
            spots.resize(static_cast<std::size_t>(max_points));
        const math::kd_tree tree(spots);
        std::vector<bool> used(spots.size(), false);
        for (blob& b : blobs_) {
            if (over_budget(budget)) {
                budget_spent = true;
                break;
            }
            b.bits = (b.bits & keep_mask) * 2;
            const double r = matching_radius(b.code);
            const double r2 = r * r;
            near.clear();
            tree.radius_search(b.position, r2, near);
            std::size_t best = spots.size();
            double best_d2 = r2;
            for (std::uint64_t i : near) {
                if (used[i])
                    continue;
                const point& p = spots[i];
                const double dx = p[0] - b.position[0], dy = p[1] - b.position[1], dz = p[2] - b.position[2];
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best_d2) {
                    best = i;
                    best_d2 = d2;
                }
            }
            if (best < spots.size()) {
                b.bits |= 1;
                b.last_match_key = key;
                b.position = spots[best];
                used[best] = true;
            }
        }
        for (std::size_t i = 0; i < spots.size(); ++i) {
            if (used[i])
                continue;
            blob fresh;
            fresh.position = spots[i];
            fresh.creation_key = last_key;
            blobs_.push_back(std::move(fresh));
        }
    }

    bool decoded = true;
    for (blob& b : blobs_) {
        if (over_budget(budget)) {
            decoded = false;
            break;
        }
        b.code_history.push_back(decode_entry(b, positions, threshold));
        if (b.code_history.size() > history_size)
            b.code_history.pop_front();
        b.code = vote(b);
    }
    if (!decoded || budget_spent)
        blobs_.clear();

    lock.lock();
    unidentified_.clear();
    if (lifetime > 0) {
        std::erase_if(markers_, [&](const tracked_object& m) {
            if (!(last_key - m.time_stamp < lifetime) || m.id <= 0)
                return true;
            return std::any_of(blobs_.begin(), blobs_.end(),
                               [&](const blob& b) { return b.code > 0 && ids_.id_of(b.code) == m.id; });
        });
    } else {
        markers_.clear();
    }
    for (const blob& b : blobs_) {
        if (!(b.confidence > 0.2f))
            continue;
        if (b.code < 0)
            unidentified_.push_back(b.position);
        else
            markers_.push_back(make_marker(b));
    }
    lock.unlock();
    ++completed_steps_;
}

std::int32_t light_analyzer::decode_entry(blob& b, std::int32_t positions, std::int32_t threshold)
{
    b.decode_ratio = 0.0f;
    if (b.bits <= 5)
        return -1;
    const std::vector<std::int32_t>& table = ids_.rotation_table();
    const std::uint64_t mask = (std::uint64_t{1} << ids_.code_length()) - 1;
    std::vector<std::int32_t> collected;
    for (std::int32_t i = 0; i < positions; ++i) {
        const std::uint64_t w = (b.bits >> i) & mask;
        if (w > 0 && w < table.size()) {
            const std::int32_t c = table[w];
            if (c > 0)
                collected.push_back(c);
        }
    }
    // No window at all (a window shorter than the code) gives a ratio of 0, not 0 / 0.
    if (positions > 0)
        b.decode_ratio = static_cast<float>(collected.size()) / static_cast<float>(positions);
    if (static_cast<std::int32_t>(collected.size()) < threshold)
        return -1;
    vote_map_.clear();
    std::int32_t winner = -1;
    std::int32_t best_count = 0;
    for (std::int32_t c : collected) {
        if (c < 1 || c > max_code)
            continue;
        const std::int32_t n = ++vote_map_[c];
        if (n > best_count) {
            best_count = n;
            winner = c;
        }
    }
    return winner > 0 && best_count >= threshold ? winner : -1;
}

std::int32_t light_analyzer::vote(blob& b)
{
    const std::size_t n = b.code_history.size();
    if (n == 0)
        return -1;
    b.votes.clear();
    std::int32_t undecoded = 0;
    std::int32_t best = -1;
    std::int32_t best_count = 0;
    for (std::int32_t e : b.code_history) {
        if (e > 0 && e < 0xfffff) {
            const std::int32_t count = ++b.votes[e];
            if (count > best_count) {
                best_count = count;
                best = e;
            }
        } else if (e == -1) {
            ++undecoded;
        }
    }
    if (undecoded > static_cast<std::int32_t>(static_cast<double>(n) * 0.95) && undecoded > 45) {
        best = -1;
        best_count = undecoded;
    }
    b.confidence = static_cast<float>(best_count) / static_cast<float>(n);
    b.history_fill = static_cast<float>(static_cast<double>(n) / history_full);
    return best;
}

tracked_object light_analyzer::make_marker(const blob& b) const
{
    tracked_object m;
    m.position = b.position;
    m.time_stamp = b.last_match_key;
    m.creation_time = b.creation_key;
    m.validity = b.confidence;
    m.decode_ratio = b.decode_ratio;
    m.history_fill = b.history_fill;
    m.value = 0;
    m.aux_value = -1.0f;
    m.flags = 0;
    m.id = ids_.id_of(b.code);
    return m;
}

} // namespace kesa::vision
