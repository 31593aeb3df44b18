// The Clip Creator's request text, read as XML by element name (so its
// texts are escaped, unlike the show's own tag-per-line XML).
#include "kesa/show/clip_creator_text.h"

#include <algorithm>
#include <ostream>

#include "kesa/xml_utils.h"

namespace kesa::show {

namespace {

void open(std::ostream& os, const char* name)
{
    os << '<' << name << ">\n";
}

void close(std::ostream& os, const char* name)
{
    os << "</" << name << ">\n";
}

template <class T>
void element(std::ostream& os, const char* name, const T& value)
{
    open(os, name);
    os << value << '\n';
    close(os, name);
}

void time_element(std::ostream& os, const char* name, const timing::time& t)
{
    open(os, name);
    t.write_xml(os);
    close(os, name);
}

void read_time(xml_utils::xml_reader& r, timing::time& target)
{
    timing::time::read_xml(r.stream(), target);
}

} // namespace

std::string escape_clip_creator_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '\n')
            out += "&#xA;";
        else
            out += c;
    }
    return out;
}

void write_row(std::ostream& os, const clip_creator_row& row)
{
    element(os, "s_id", row.s_id);
    element(os, "l_id", row.l_id);
    time_element(os, "in", row.in);
    time_element(os, "dur", row.dur);
    element(os, "media", escape_clip_creator_text(row.media));
    element(os, "set_in", row.set_in);
    element(os, "set_dur", row.set_dur);
    element(os, "set_layer", row.set_layer);
}

void write_create_clips_body(std::ostream& os, const clip_creator_settings& settings, std::int32_t sequence_id)
{
    element(os, "seq", sequence_id);
    open(os, "common");
    element(os, "type", settings.common.type);
    element(os, "set_screen", settings.common.set_screen);
    element(os, "metadata", escape_clip_creator_text(settings.common.metadata));
    close(os, "common");
    for (std::size_t i = 0; i < settings.rows.size(); ++i) {
        const clip_creator_row& row = settings.rows[i];
        const auto index = static_cast<std::int32_t>(i);
        const bool selected = std::find(settings.selected_rows.begin(), settings.selected_rows.end(), index) !=
                              settings.selected_rows.end();
        if (!row.enabled || (settings.selected_screens_only && !selected))
            continue;
        open(os, "clip");
        write_row(os, row);
        close(os, "clip");
    }
}

bool read_create_clips_data(std::istream& is, clip_creator_request& request)
{
    xml_utils::xml_reader r(is);
    return r.read_element("create_clips_data", [&] {
        r.on("seq", request.seq)
            .on("common",
                [&] {
                    r.on("type", request.common.type)
                        .on("set_screen", request.common.set_screen)
                        .on("metadata", request.common.metadata);
                })
            .on("clip", [&] {
                request.rows.emplace_back();
                clip_creator_row& row = request.rows.back();
                r.on("s_id", row.s_id)
                    .on("l_id", row.l_id)
                    .on("in", [&] { read_time(r, row.in); })
                    .on("dur", [&] { read_time(r, row.dur); })
                    .on("media", row.media)
                    .on("set_in", row.set_in)
                    .on("set_dur", row.set_dur)
                    .on("set_layer", row.set_layer);
            });
    });
}

} // namespace kesa::show
