// The time code list element: "<time_code_interface_v2>" written, version 2
// and version 1 "<time_code_interface>" read. Reading replaces the show's
// list and the module's decoders.
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

namespace {

using xml_utils::write_value_element;

constexpr const char* source = "time_code_interface_impl";

std::int64_t offset_ms(double offset)
{
    if (!std::isfinite(offset))
        return 0;
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(offset, -limit, limit));
}

/// An int that becomes -1 when it cannot be read.
void read_or_minus_one(xml::element_reader& r, std::int32_t& target, std::string_view close)
{
    if (!r.extract(target))
        target = -1;
    r.expect(close);
}

/// One "<time_code_iter>" into a new record.
type::time_code_parameters read_iteration(xml::element_reader& r)
{
    type::time_code_parameters p;
    while (r.next() && !r.is("</time_code_iter>")) {
        if (r.is("<name>")) {
            r.line_text(p.name, "</name>");
        } else if (r.is("<id>")) {
            r.value(p.id, "</id>");
        } else if (r.is("<device>")) {
            r.value(p.device, "</device>");
        } else if (r.is("<samples>")) {
            r.value(p.samples, "</samples>");
        } else if (r.is("<midi>")) {
            r.value(p.midi, "</midi>");
        } else if (r.is("<offset_op>")) {
            read_or_minus_one(r, p.offset_op, "</offset_op>");
        } else if (r.is("<mode>")) {
            read_or_minus_one(r, p.mode, "</mode>");
        } else if (r.is("<channel>")) {
            read_or_minus_one(r, p.channel, "</channel>");
        } else if (r.is("<fps>")) {
            std::int32_t fps = static_cast<std::int32_t>(p.fps);
            r.value(fps, "</fps>");
            p.fps = fps;
        } else if (r.is("<enable>")) {
            r.flag(p.enable, "</enable>");
        } else if (r.is("<offset>")) {
            std::int64_t offset = 0;
            if (r.extract(offset))
                p.offset = static_cast<double>(offset);
            r.expect("</offset>");
        }
    }
    return p;
}

void read_version_2(xml::element_reader& r, time_code_interface& t, type::time_code_data& list)
{
    std::size_t stored = 0;
    bool cap_logged = false;
    while (r.next() && !r.is("</time_code_interface_v2>")) {
        if (!r.is("<time_code_list>"))
            continue;
        while (r.next() && !r.is("</time_code_list>")) {
            if (!r.is("<time_code_iter>"))
                continue;
            auto p = std::make_shared<type::time_code_parameters>(read_iteration(r));
            const std::int32_t id = p->id;
            if (stored >= max_time_code_sources) {
                if (!cap_logged)
                    log_warning("show") << "Time Code Data Load : more than " << max_time_code_sources
                                        << " time code sources, the rest are not loaded";
                cap_logged = true;
            } else if (id >= 0 && list.insert(p)) {
                ++stored;
                if (list.next_id() < id)
                    list.set_next_id(id == std::numeric_limits<std::int32_t>::max() ? id : id + 1);
                if (!t.add_decoder(id))
                    log_warning("show") << "Time Code Data Load : failed to create time code decoder";
            } else {
                log_warning("show") << "Time Code Data Load : failed to load time code parameters";
            }
            r.check("</time_code_iter>");
        }
        r.check("</time_code_list>");
    }
    r.check("</time_code_interface_v2>");
}

void read_version_1(xml::element_reader& r, time_code_interface& t)
{
    auto p = t.add_time_code_parameters();
    if (!p)
        report_assertion(false, "tc_params != 0", source, 0);
    type::time_code_parameters scratch;
    type::time_code_parameters& target = p ? *p : scratch;
    while (r.next() && !r.is("</time_code_interface>")) {
        if (r.is("<fps>")) {
            std::int32_t fps = static_cast<std::int32_t>(target.fps);
            r.value(fps, "</fps>");
            target.fps = fps;
        } else if (r.is("<mode>")) {
            r.value(target.mode, "</mode>");
        } else if (r.is("<audio_slot>")) {
            r.value(target.device, "</audio_slot>");
        } else if (r.is("<audio_channel>")) {
            r.value(target.channel, "</audio_channel>");
        } else if (r.is("<audio_samples>")) {
            r.value(target.samples, "</audio_samples>");
        } else if (r.is("<midi_slot>")) {
            r.value(target.midi, "</midi_slot>");
        }
    }
    if (p)
        t.current_id_ = p->id;
    r.check("</time_code_interface>");
}

} // namespace

std::ostream& operator<<(std::ostream& os, const time_code_interface& t)
{
    os << "<time_code_interface_v2>\n<time_code_list>\n";
    const show_data* data = t.get_show_data();
    if (data && data->time_code_data_) {
        for (const auto& [id, p] : data->time_code_data_->snapshot()) {
            if (!p)
                continue;
            os << "<time_code_iter>\n";
            write_value_element(os, "name", p->name);
            write_value_element(os, "id", p->id);
            write_value_element(os, "enable", p->enable);
            write_value_element(os, "fps", p->fps);
            write_value_element(os, "offset_op", p->offset_op);
            write_value_element(os, "offset", offset_ms(p->offset));
            write_value_element(os, "mode", p->mode);
            write_value_element(os, "channel", p->channel);
            write_value_element(os, "device", p->device);
            write_value_element(os, "samples", p->samples);
            write_value_element(os, "midi", p->midi);
            os << "</time_code_iter>\n";
        }
    }
    os << "</time_code_list>\n</time_code_interface_v2>\n";
    return os;
}

std::istream& operator>>(std::istream& is, time_code_interface& t)
{
    xml::element_reader r(is, source);
    const int version = r.open({"<time_code_interface>", "<time_code_interface_v2>"});
    if (version < 0)
        return is;
    show_data* data = t.get_show_data();
    type::time_code_data* list = data ? data->time_code_data_.get() : nullptr;
    if (!list) {
        log_error("show") << "time code list: the module has no show data; element skipped";
        const std::string_view close = version == 0 ? "</time_code_interface>" : "</time_code_interface_v2>";
        while (r.next() && !r.is(close)) {
        }
        return is;
    }
    list->clear();
    t.clear_decoders();
    if (version == 1)
        read_version_2(r, t, *list);
    else
        read_version_1(r, t);
    if (list->size() == 0) {
        if (auto p = t.add_time_code_parameters())
            t.current_id_ = p->id;
    }
    return is;
}

} // namespace kesa::show
