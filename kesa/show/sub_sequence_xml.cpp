// The sub-sequence element "<sequence>": identity, flags, time-code trigger,
// regions and layers.
#include <algorithm>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "kesa/log_stream.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

namespace {

using xml_utils::write_inline_element;
using xml_utils::write_value_element;

constexpr const char* source = "sub_sequence_impl";

/// The layers of a "<sequence_layer_list_v2>" (first entry at index 0) or an
/// older "<sequence_layer_list>" (first entry at index 1).
void read_layers(xml::element_reader& r, sub_sequence& s, std::size_t first_index, std::string_view close)
{
    std::size_t index = first_index;
    while (r.next() && !r.is(close)) {
        if (!r.is("<sequence_layer_list_iter>"))
            continue;
        while (index >= s.layers_.size()) {
            auto l = std::make_unique<layer>(s.show_data_);
            s.layers_.push_back(l.release());
        }
        layer& target = *s.layers_[index];
        ++index;
        r.stream() >> target;
        r.expect("</sequence_layer_list_iter>");
    }
    while (s.layers_.size() > index && s.remove_layer(static_cast<std::int32_t>(s.layers_.size() - 1))) {
    }
    r.check(close);
}

/// Unique, non-negative region ids, and a next id above all of them. Runs
/// in 64 bits: ids near the int limits neither overflow nor wrap.
void repair_region_ids(sub_sequence& s, std::int64_t next)
{
    constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
    next = std::llabs(next);
    std::int64_t largest = -1;
    std::vector<std::int32_t> seen;
    bool exhausted = false;
    for (time_region& region : s.regions_) {
        const bool taken = std::find(seen.begin(), seen.end(), region.id) != seen.end();
        if (region.id < 0 || taken) {
            if (next > top)
                exhausted = true;
            region.id = static_cast<std::int32_t>(std::min(next, top));
            ++next;
        }
        seen.push_back(region.id);
        largest = std::max<std::int64_t>(largest, region.id);
        next = std::max(next, largest + 1);
    }
    if (exhausted)
        log_warning("show") << "sub-sequence " << s.sequence_id << ": region ids exhausted";
    s.next_generate_region_id.set(static_cast<std::int32_t>(std::min(next, top)));
}

} // namespace

std::ostream& operator<<(std::ostream& os, const sub_sequence& s)
{
    os << "<sequence>\n<sequence_name>\n" << s.sequence_name << "\n</sequence_name>\n";
    write_value_element(os, "sequence_id", s.sequence_id);
    write_value_element(os, "sequence_screen_id", s.sequence_screen_id);
    write_value_element(os, "sequence_visible", s.sequence_visible);
    write_value_element(os, "sequence_minimized", s.sequence_minimized);
    write_value_element(os, "sequence_ppr", s.first_clip_mlp());
    write_value_element(os, "next_generate_region_id", s.next_generate_region_id.get());
    write_inline_element(os, "sequence_layer_list_size", s.layers_.size());
    write_inline_element(os, "region_list_size", s.regions_.size());
    write_inline_element(os, "linked_id", s.linked_id);
    write_inline_element(os, "ite", s.ite ? 1 : 0);
    write_inline_element(os, "itc_id", s.itc_id);
    write_inline_element(os, "itc_enable", s.itc_enable ? 1 : 0);
    write_inline_element(os, "itc_aplay", s.itc_aplay ? 1 : 0);
    write_inline_element(os, "itc_apause", s.itc_apause ? 1 : 0);
    write_inline_element(os, "dmx_fix_id", s.dmx_fix_id);
    os << "<media_pattern>\n" << s.media_pattern << "\n</media_pattern>\n";
    os << "<region_list>\n";
    for (const time_region& region : s.regions_) {
        os << "<region_list_iter>\n";
        write_time_region(os, region);
        os << "\n</region_list_iter>\n";
    }
    os << "</region_list>\n<sequence_layer_list_v2>\n";
    for (const layer* l : s.layers_) {
        os << "<sequence_layer_list_iter>\n" << *l;
        os << "\n</sequence_layer_list_iter>\n";
    }
    os << "</sequence_layer_list_v2>\n</sequence>\n";
    return os;
}

std::istream& operator>>(std::istream& is, sub_sequence& s)
{
    xml::element_reader r(is, source);
    if (!r.open("<sequence>"))
        return is;
    std::int64_t next_region_id = s.next_generate_region_id.get();
    std::int32_t region_count = 0;
    while (r.next() && !r.is("</sequence>")) {
        if (r.is("<sequence_name>")) {
            r.line_text(s.sequence_name, "</sequence_name>");
        } else if (r.is("<media_pattern>")) {
            r.line_text(s.media_pattern, "</media_pattern>");
        } else if (r.is("<sequence_id>")) {
            r.value(s.sequence_id, "</sequence_id>");
        } else if (r.is("<sequence_screen_id>")) {
            r.value(s.sequence_screen_id, "</sequence_screen_id>");
        } else if (r.is("<itc_id>")) {
            r.value(s.itc_id, "</itc_id>");
        } else if (r.is("<dmx_fix_id>")) {
            r.value(s.dmx_fix_id, "</dmx_fix_id>");
        } else if (r.is("<next_generate_region_id>")) {
            std::int32_t v = 0;
            if (r.extract(v))
                next_region_id = v;
            r.expect("</next_generate_region_id>");
        } else if (r.is("<region_list_size>")) {
            r.value(region_count, "</region_list_size>");
        } else if (r.is("<sequence_layer_list_size>")) {
            std::int32_t unused = 0;
            r.value(unused, "</sequence_layer_list_size>");
        } else if (r.is("<sequence_visible>")) {
            r.flag(s.sequence_visible, "</sequence_visible>");
        } else if (r.is("<sequence_minimized>")) {
            r.flag(s.sequence_minimized, "</sequence_minimized>");
        } else if (r.is("<ite>")) {
            r.flag(s.ite, "</ite>");
        } else if (r.is("<itc_enable>")) {
            r.flag(s.itc_enable, "</itc_enable>");
        } else if (r.is("<itc_aplay>")) {
            r.flag(s.itc_aplay, "</itc_aplay>");
        } else if (r.is("<itc_apause>")) {
            r.flag(s.itc_apause, "</itc_apause>");
        } else if (r.is("<sequence_ppr>")) {
            bool mlp = false;
            if (r.extract(mlp))
                s.set_first_clip_mlp(mlp);
            r.expect("</sequence_ppr>");
        } else if (r.is("<linked_id>")) {
            r.value(s.linked_id, "</linked_id>");
            if (s.linked_id == -1)
                s.linked_cache_ = 0;
        } else if (r.is("<region_list>")) {
            s.regions_.clear();
            time_region scratch;
            std::int64_t count = 0;
            while (r.next() && !r.is("</region_list>")) {
                if (!r.is("<region_list_iter>"))
                    continue;
                read_time_region(is, scratch);
                r.expect("</region_list_iter>");
                s.regions_.push_back(scratch);
                ++count;
            }
            if (count != region_count)
                xml::report(source, "iter == regions_list_size");
            r.check("</region_list>");
        } else if (r.is("<sequence_layer_list_v2>")) {
            read_layers(r, s, 0, "</sequence_layer_list_v2>");
        } else if (r.is("<sequence_layer_list>")) {
            read_layers(r, s, 1, "</sequence_layer_list>");
            s.set_name(s.sequence_name);
        }
    }
    r.check("</sequence>");
    repair_region_ids(s, next_region_id);
    return is;
}

} // namespace kesa::show
