#include "kesa/calibration/wanding_session.h"

#include <cmath>
#include <istream>
#include <set>

#include "kesa/xml_utils.h"

namespace kesa::calibration {

namespace {

constexpr std::int32_t sampling_period_ms = 30;

bool present_throughout(const std::deque<wand_frame>& raw, std::size_t first, std::size_t last, std::uint64_t view,
                        std::uint64_t tracker)
{
    for (std::size_t j = first; j <= last; ++j) {
        const auto v = raw[j].find(view);
        if (v == raw[j].end() || !v->second.count(tracker))
            return false;
    }
    return true;
}

std::uint64_t read_id(xml_utils::xml_reader& reader)
{
    std::uint64_t value = 0;
    reader.stream() >> value;
    return value;
}

} // namespace

wand_recorder::wand_recorder() : timer_(sampling_period_ms) {}

wand_recorder::~wand_recorder()
{
    if (recording_)
        stop();
}

void wand_recorder::start(std::function<wand_frame()> source)
{
    if (recording_)
        return;
    recording_ = true;
    source_ = std::move(source);
    raw_frames_.clear();
    last_positions_.clear();
    timer_.callback = [this] { sample(); };
    timer_.start_timer();
}

void wand_recorder::stop()
{
    if (!recording_)
        return;
    timer_.stop();
    recording_ = false;
}

std::deque<wand_frame> wand_recorder::frames() const
{
    std::lock_guard<std::recursive_mutex> lock(frames_mutex_);
    return frames_;
}

void wand_recorder::sample()
{
    if (source_)
        raw_frames_.push_back(source_());

    // A sighting counts only when present in every raw frame of the window around it.
    const std::size_t w = static_cast<std::size_t>(options.window);
    const std::size_t n = raw_frames_.size();
    std::deque<wand_frame> out;
    for (std::size_t i = w; i + w < n; ++i) {
        wand_frame frame;
        for (const auto& [view, trackers] : raw_frames_[i]) {
            for (const auto& [tracker, position] : trackers) {
                if (present_throughout(raw_frames_, i - w, i + w, view, tracker))
                    frame[view][tracker] = position;
            }
        }
        out.push_back(std::move(frame));
    }
    if (n > 2 * w) {
        while (raw_frames_.size() > 2 * w)
            raw_frames_.pop_front();
    }

    for (wand_frame& frame : out) {
        // A tracker that moved enough in one view is kept in every view.
        std::set<std::uint64_t> moved;
        for (const auto& [view, trackers] : frame) {
            auto& last = last_positions_[view];
            for (const auto& [tracker, position] : trackers) {
                const auto it = last.find(tracker);
                if (it == last.end()) {
                    last[tracker] = position;
                    moved.insert(tracker);
                } else if (std::hypot(position[0] - it->second[0], position[1] - it->second[1]) >=
                           options.min_motion) {
                    moved.insert(tracker);
                }
            }
        }
        for (auto& [view, trackers] : frame) {
            for (auto it = trackers.begin(); it != trackers.end();) {
                if (!moved.count(it->first)) {
                    it = trackers.erase(it);
                } else {
                    last_positions_[view][it->first] = it->second;
                    ++it;
                }
            }
        }
        std::map<std::uint64_t, std::uint64_t> views_of;
        for (const auto& [view, trackers] : frame) {
            for (const auto& entry : trackers)
                ++views_of[entry.first];
        }
        for (auto& [view, trackers] : frame)
            std::erase_if(trackers, [&](const auto& entry) { return views_of[entry.first] < options.min_views; });
    }
    std::erase_if(out, [](const wand_frame& frame) {
        for (const auto& entry : frame) {
            if (!entry.second.empty())
                return false;
        }
        return true;
    });
    if (out.empty())
        return;
    frames_accepted.emit(out);
    std::lock_guard<std::recursive_mutex> lock(frames_mutex_);
    for (wand_frame& frame : out)
        frames_.push_back(std::move(frame));
}

std::uint64_t wanding_session_manager::add_session(const std::string& name)
{
    const std::uint64_t id = sessions.empty() ? 1 : sessions.rbegin()->first + 1;
    auto info = std::make_unique<wanding_session_info>();
    info->id = id;
    info->name = name;
    sessions[id] = std::move(info);
    return id;
}

void wanding_session_manager::remove_session(std::uint64_t id) { sessions.erase(id); }

wanding_session_info* wanding_session_manager::find_session(std::uint64_t id)
{
    const auto it = sessions.find(id);
    return it == sessions.end() ? nullptr : it->second.get();
}

wanding_session_info* wanding_session_manager::active_session() { return find_session(active_session_id); }

void wanding_session_manager::set_active_session(std::uint64_t id)
{
    if (wanding_session_info* active = active_session())
        active->recorder.stop();
    active_session_id = id;
}

void wanding_session_manager::write_xml(std::ostream& os, std::string_view name) const
{
    xml_utils::xml_writer w(os);
    w.begin(name);
    w.write("active_session_id", active_session_id);
    for (const auto& [id, info] : sessions) {
        w.begin("session_info");
        w.write("id", info->id);
        w.write("name", info->name);
        w.begin("session");
        {
            std::lock_guard<std::recursive_mutex> lock(info->recorder.frames_mutex());
            w.begin("wanding_session");
            for (const wand_frame& frame : info->recorder.recorded()) {
                w.begin("frame");
                for (const auto& [view, trackers] : frame) {
                    w.begin("view");
                    w.write("id", view);
                    for (const auto& [tracker, position] : trackers) {
                        w.begin("tracker");
                        w.write("id", tracker);
                        w.write("pos", position);
                        w.end("tracker");
                    }
                    w.end("view");
                }
                w.end("frame");
            }
            w.end("wanding_session");
        }
        os << "\n";
        w.end("session");
        os << "\n";
        w.end("session_info");
    }
    w.end(name);
}

void wanding_session_manager::read_xml(xml_utils::xml_reader& reader)
{
    active_session_id = 0;
    sessions.clear();
    reader.on("active_session_id", [this, &reader] { active_session_id = read_id(reader); });
    reader.on("session_info", [this, &reader] {
        auto info = std::make_unique<wanding_session_info>();
        wanding_session_info& s = *info;
        reader.on("id", [&s, &reader] { s.id = read_id(reader); });
        reader.on("name", s.name);
        reader.on("session", [&s, &reader] {
            std::lock_guard<std::recursive_mutex> lock(s.recorder.frames_mutex());
            std::deque<wand_frame>& frames = s.recorder.recorded();
            frames.clear();
            reader.read_element("wanding_session", [&] {
                reader.on("frame", [&] {
                    wand_frame frame;
                    reader.on("view", [&] {
                        std::uint64_t view = 0;
                        std::map<std::uint64_t, math::vector<2, double>> trackers;
                        reader.on("id", [&] { view = read_id(reader); });
                        reader.on("tracker", [&] {
                            std::uint64_t tracker = 0;
                            math::vector<2, double> position;
                            reader.on("id", [&] { tracker = read_id(reader); });
                            reader.on("pos", [&] { reader.stream() >> position[0] >> position[1]; });
                            reader.parse();
                            trackers[tracker] = position;
                        });
                        reader.parse();
                        frame[view] = std::move(trackers);
                    });
                    reader.parse();
                    frames.push_back(std::move(frame));
                });
            });
        });
        reader.parse();
        // The first session read under an id stays.
        const std::uint64_t id = info->id;
        sessions.try_emplace(id, std::move(info));
    });
}

} // namespace kesa::calibration
