#include "kesa/scheduler_playlist_manager.h"

#include <algorithm>
#include <ostream>

#include "kesa/xml_utils.h"

namespace kesa {

namespace {

void write_int(std::ostream& os, const char* name, std::int32_t value) { xml_utils::xml_writer(os).write(name, value); }

// Names may hold '<', '&' and line feeds; the reader turns the entities back.
void write_text(std::ostream& os, const char* name, const std::string& text)
{
    xml_utils::xml_writer(os).write(name, text);
}

void write_time(std::ostream& os, const char* name, const timing::time& t)
{
    os << '<' << name << ">\n";
    t.write_xml(os);
    os << "\n</" << name << ">\n";
}

void on_time(xml_utils::xml_reader& reader, const char* name, timing::time& target)
{
    reader.on(name, [&reader, &target] { timing::time::read_xml(reader.stream(), target); });
}

} // namespace

void scheduler_event::write_base(std::ostream& os) const
{
    os << "<scheduler_event>\n";
    write_text(os, "name", name);
    write_int(os, "id", id);
    write_int(os, "external_id", external_id);
    write_time(os, "dur", dur);
    write_time(os, "fade_in", fade_in);
    write_time(os, "fade_out", fade_out);
    os << "</scheduler_event>\n";
}

void scheduler_event::write_xml(std::ostream& os) const { write_base(os); }

void scheduler_event::read_xml(xml_utils::xml_reader& reader)
{
    reader.read_element("scheduler_event", [&] {
        reader.on("name", name).on("id", id).on("external_id", external_id);
        on_time(reader, "dur", dur);
        on_time(reader, "fade_in", fade_in);
        on_time(reader, "fade_out", fade_out);
    });
}

media_event::media_event() { dur = timing::time(10e6); }

void media_event::write_xml(std::ostream& os) const
{
    os << "<media_event>\n";
    write_base(os);
    write_int(os, "loop_count", loop_count);
    write_int(os, "play_mode", play_mode);
    os << "</media_event>\n";
}

void media_event::read_xml(xml_utils::xml_reader& reader)
{
    std::string mode_text;
    bool read_mode = false;
    reader.read_element("media_event", [&] {
        scheduler_event::read_xml(reader);
        reader.on("loop_count", loop_count);
        reader.on("play_mode", [&] {
            xml_utils::read_text(reader.stream(), mode_text);
            read_mode = true;
        });
    });
    // A mode that is not a number leaves the mode as it was.
    if (read_mode) {
        try {
            std::size_t used = 0;
            const int mode = std::stoi(mode_text, &used);
            if (used == mode_text.size())
                play_mode = mode;
        } catch (const std::exception&) {
        }
    }
}

scheduler_event* scheduler_event_playlist::insert_event(std::unique_ptr<scheduler_event> event, std::size_t index)
{
    if (!event)
        return nullptr;
    scheduler_event* inserted = event.get();
    index = std::min(index, events.size());
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(index), std::move(event));
    inserted->id = next_event_id++;
    update_start_times();
    return inserted;
}

scheduler_event* scheduler_event_playlist::add_event(std::unique_ptr<scheduler_event> event)
{
    return insert_event(std::move(event), events.size());
}

void scheduler_event_playlist::remove_event(std::size_t index)
{
    if (index >= events.size())
        return;
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(index));
    update_start_times();
}

std::size_t scheduler_event_playlist::move_event(std::size_t from, std::size_t to)
{
    if (from >= events.size() || to >= events.size())
        return from;
    if (from == to)
        return from;
    const auto first = events.begin();
    if (from < to)
        std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    else
        std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    update_start_times();
    return to;
}

void scheduler_event_playlist::update_start_times()
{
    double t = 0.0;
    double previous_fade_out = 0.0;
    for (const auto& event : events) {
        const double length = event->duration().usec;
        if (length > 0.0)
            t -= previous_fade_out;
        event->start_time = timing::time(t);
        t += length;
        previous_fade_out = event->fade_out.usec;
    }
}

timing::time scheduler_event_playlist::total_duration() const
{
    double total = 0.0;
    for (const auto& event : events)
        total += event->duration().usec;
    return timing::time(total);
}

std::size_t scheduler_event_playlist::index_of(std::int32_t event_id) const
{
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i]->id == event_id)
            return i;
    return events.size();
}

scheduler_event* scheduler_event_playlist::event_at(std::size_t index) const
{
    return index < events.size() ? events[index].get() : nullptr;
}

void scheduler_event_playlist::write_xml(std::ostream& os) const
{
    os << "<scheduler_playlist>\n";
    write_int(os, "id", id);
    write_text(os, "name", name);
    write_int(os, "next_event_id", next_event_id);
    for (const auto& event : events) {
        os << "<event>\n";
        write_int(os, "event_type", event->event_type);
        if (event->event_type != -1) {
            os << "<event>\n";
            event->write_xml(os);
            os << "\n</event>\n";
        }
        os << "</event>\n";
    }
    os << "</scheduler_playlist>\n";
}

void scheduler_event_playlist::read_xml(xml_utils::xml_reader& reader)
{
    reader.read_element("scheduler_playlist", [&] {
        events.clear();
        reader.on("id", id).on("name", name).on("next_event_id", next_event_id);
        reader.on("event", [&] {
            auto type = std::make_shared<std::int32_t>(-1);
            reader.on("event_type", *type);
            reader.on("event", [&reader, this, type] {
                std::unique_ptr<scheduler_event> event = scheduler_playlist_manager::make_event(*type);
                if (!event) {
                    // Skipped with whatever it holds.
                    reader.on("", [] {});
                    return;
                }
                event->read_xml(reader);
                add_event(std::move(event));
            });
        });
    });
}

scheduler_event_playlist& scheduler_playlist_manager::add_playlist()
{
    const std::int32_t id = next_id++;
    playlists.push_back(std::make_unique<scheduler_event_playlist>(id, "Playlist " + std::to_string(id)));
    return *playlists.back();
}

scheduler_event_playlist* scheduler_playlist_manager::find_playlist(std::int32_t id) const
{
    for (const auto& playlist : playlists)
        if (playlist->id == id)
            return playlist.get();
    return nullptr;
}

scheduler_event_playlist* scheduler_playlist_manager::playlist_at(std::size_t index) const
{
    return index < playlists.size() ? playlists[index].get() : nullptr;
}

std::unique_ptr<scheduler_event> scheduler_playlist_manager::make_event(std::int32_t type)
{
    std::unique_ptr<scheduler_event> event;
    if (type == 0)
        event = std::make_unique<scheduler_event>();
    else if (type == 1)
        event = std::make_unique<media_event>();
    if (event)
        event->event_type = type;
    return event;
}

void scheduler_playlist_manager::write_xml(std::ostream& os) const
{
    os << "<scheduler>\n<playlist_manager>\n<scheduler_playlist_manager>\n";
    for (const auto& playlist : playlists) {
        os << "<playlist>\n";
        playlist->write_xml(os);
        os << "</playlist>\n";
    }
    write_int(os, "next_id", next_id);
    os << "</scheduler_playlist_manager>\n</playlist_manager>\n</scheduler>\n";
}

void scheduler_playlist_manager::read_xml(std::istream& is)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("scheduler", [&] {
        reader.on("playlist_manager", [&] {
            playlists.clear();
            reader.read_element("scheduler_playlist_manager", [&] {
                reader.on("playlist", [&] { add_playlist().read_xml(reader); });
                reader.on("next_id", next_id);
            });
        });
    });
}

} // namespace kesa
