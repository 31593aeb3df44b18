// Time regions of a sub-sequence: kept sorted by start and free of overlaps.
#include "kesa/show/time_regions.h"

#include <algorithm>

#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

timing::time frame_time(std::int64_t frame)
{
    timing::time t;
    t.from_frame(frame);
    return t;
}

void sort(sub_sequence& s)
{
    std::stable_sort(s.regions_.begin(), s.regions_.end(), [](const time_region& a, const time_region& b) {
        return static_cast<std::int64_t>(a.start.usec) < static_cast<std::int64_t>(b.start.usec);
    });
}

bool same_fields(const time_region& a, const time_region& b)
{
    return a.name == b.name && a.id == b.id && a.auto_cue_id == b.auto_cue_id && a.start == b.start &&
           a.duration == b.duration && a.is_looping == b.is_looping && a.num_loops == b.num_loops &&
           a.loop_counter == b.loop_counter && a.auto_break == b.auto_break;
}

/// The region's index in the list, or -1 when it is not one of the list's.
std::ptrdiff_t index_in(const sub_sequence& s, const time_region* region)
{
    if (!region || s.regions_.empty() || region < s.regions_.data() || region >= s.regions_.data() + s.regions_.size())
        return -1;
    return region - s.regions_.data();
}

} // namespace

std::int32_t add_region(sub_sequence& s, const timing::time& start, const timing::time& end, bool make_current)
{
    time_region r;
    r.id = s.next_generate_region_id.take();
    r.name = "region " + std::to_string(r.id);
    r.start = start;
    r.duration = static_cast<std::int64_t>(start.usec) < static_cast<std::int64_t>(end.usec)
                     ? end - start
                     : timing::time::from_time_code(0, 2, 0, 0);
    const std::int32_t id = r.id;
    s.insert_region(std::move(r), make_current);
    return id;
}

bool remove_region(sub_sequence& s, std::int32_t id)
{
    auto it = std::find_if(s.regions_.begin(), s.regions_.end(), [&](const time_region& r) { return r.id == id; });
    if (it == s.regions_.end())
        return false;
    s.regions_.erase(it);
    return true;
}

time_region* current_region(sub_sequence& s)
{
    for (auto& r : s.regions_)
        if (r.id == s.current_region_id_)
            return &r;
    return nullptr;
}

void set_current_region(sub_sequence& s, std::int32_t id)
{
    if (s.regions_.empty() ||
        std::any_of(s.regions_.begin(), s.regions_.end(), [&](const time_region& r) { return r.id == id; }))
        s.current_region_id_ = id;
}

void select_region_at(sub_sequence& s, const timing::time& t)
{
    const std::int64_t n = t.to_frame();
    for (std::size_t i = 0; i < s.regions_.size(); ++i) {
        const time_region& r = s.regions_[i];
        if (r.start.to_frame() > n)
            continue;
        const std::int64_t end = r.end().to_frame();
        if (n < end) {
            s.current_region_id_ = r.id;
            return;
        }
        if (n == end) {
            const bool next_starts_here = i + 1 < s.regions_.size() && s.regions_[i + 1].start.to_frame() == end;
            s.current_region_id_ = next_starts_here ? s.regions_[i + 1].id : r.id;
            return;
        }
    }
}

void move_region(sub_sequence& s, std::int64_t frame, time_region* region)
{
    const std::ptrdiff_t self = index_in(s, region);
    if (self < 0) {
        sort(s);
        return;
    }
    const std::int64_t a = frame;
    const timing::time dur = region->duration;
    timing::time p = frame_time(a);
    const auto n = static_cast<std::ptrdiff_t>(s.regions_.size());
    std::ptrdiff_t direction = region->start.to_frame() < a ? 1 : -1;
    for (std::ptrdiff_t i = direction > 0 ? 0 : n - 1; i >= 0 && i < n; i += direction) {
        const time_region& r = s.regions_[static_cast<std::size_t>(i)];
        if (same_fields(r, *region))
            continue;
        const std::int64_t m = r.start.to_frame();
        const std::int64_t o = r.end().to_frame();
        const std::int64_t f = (p + dur).to_frame();
        // The test keeps the requested frame even after the candidate moved.
        const bool overlap = (m < f && o >= f) || (a < m ? o < f : a < o);
        if (!overlap)
            continue;
        if (direction > 0) {
            p = r.end();
        } else if (m - dur.to_frame() < 0) {
            p = r.end();
            direction = 1;
        } else {
            p = r.start - dur;
        }
    }
    region->start = p;
    sort(s);
}

void set_region_duration(sub_sequence& s, std::int64_t frames, time_region* region)
{
    if (index_in(s, region) >= 0) {
        const std::int64_t b = region->start.to_frame();
        for (const time_region& r : s.regions_) {
            const std::int64_t c = r.start.to_frame();
            if (r.id != region->id && b < c && c < b + frames) {
                frames = c - b;
                break;
            }
        }
        region->duration = frame_time(frames);
    }
    sort(s);
}

void set_region_start(sub_sequence& s, std::int64_t frame, time_region* region)
{
    if (index_in(s, region) >= 0) {
        const std::int64_t e = region->end().to_frame();
        std::int64_t c = frame > e ? e - 1 : frame;
        for (const time_region& r : s.regions_) {
            const std::int64_t f = r.end().to_frame();
            if (r.id != region->id && c < f && f < e)
                c = f;
        }
        region->start = frame_time(c);
        region->duration = frame_time(e - c);
    }
    sort(s);
}

void set_region_end(sub_sequence& s, std::int64_t frame, time_region* region)
{
    if (index_in(s, region) >= 0) {
        const std::int64_t b = region->start.to_frame();
        if (frame < b)
            frame = b + 1;
        const std::int64_t d = (region->start + (frame_time(frame) - region->start)).to_frame();
        std::int64_t end = frame;
        for (const time_region& r : s.regions_) {
            const std::int64_t e = r.start.to_frame();
            if (r.id != region->id && b < e && e < d) {
                end = e;
                break;
            }
        }
        region->duration = frame_time(end) - region->start;
    }
    sort(s);
}

} // namespace kesa::show
