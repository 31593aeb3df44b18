// The sequence element "<ssd>": the sequence's own values and one "<sequence>"
// element per screen. Reading reuses sub-sequences by position and makes
// layer and clip ids unique within the sequence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "kesa/show/element_reader.h"
#include "kesa/xml_value_element.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

using xml_utils::write_inline_element;
using xml_utils::write_value_element;

constexpr const char* source = "kesa/show/sequence_impl";

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

struct look_ahead_size {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
};

// Older files kept the root's size inside the map entry; the sub-sequence
// reader does not know these tags, so they are read here and the stream
// goes back to where it was.
look_ahead_size look_ahead(xml::element_reader& r)
{
    look_ahead_size size;
    std::istream& is = r.stream();
    const auto start = is.tellg();
    while (r.next() && !r.is("</ssd_map_iter>")) {
        if (r.is("<seq_width>")) {
            r.value(size.width, "</seq_width>");
        } else if (r.is("<seq_height>")) {
            r.value(size.height, "</seq_height>");
        } else if (r.is("<search_md>")) {
            std::string dropped;
            r.line_text(dropped, "</search_md>");
        }
    }
    is.clear();
    is.seekg(start);
    return size;
}

void set_root_resolution(sequence& s, double width, double height)
{
    if (bound_resolution(width, height))
        s.resolutions_[-1] = {width, height};
}

// Walks ids in order with a running maximum: a negative or repeated id is
// replaced from the counter, and the counter ends above every id met.
class unique_ids {
public:
    explicit unique_ids(id_counter& counter) : counter_(counter) {}

    std::int32_t visit(std::int32_t id)
    {
        largest_ = std::max(largest_, id);
        if (largest_ < INT32_MAX)
            counter_.raise_to_at_least(largest_ + 1);
        if (id < 0 || std::find(seen_.begin(), seen_.end(), id) != seen_.end())
            id = counter_.take();
        seen_.push_back(id);
        return id;
    }

private:
    id_counter& counter_;
    std::int32_t largest_ = -1;
    std::vector<std::int32_t> seen_;
};

void make_ids_unique(sequence& s)
{
    const std::vector<layer*> layers = s.all_layers();
    unique_ids layer_ids(next_generate_layer_id());
    for (layer* l : layers)
        l->id = layer_ids.visit(l->id);
    unique_ids clip_ids(next_generate_container_id());
    for (layer* l : layers) {
        for (auto& clip : l->containers_) {
            const std::int32_t id = clip_ids.visit(clip->id);
            if (id == clip->id)
                continue;
            clip->id = id;
            if (clip->state_.cccs)
                clip->state_.cccs->set_clip_id(id);
        }
    }
}

} // namespace

std::ostream& operator<<(std::ostream& os, const sequence& s)
{
    os << "<ssd>\n<ssd_id> " << s.ssd_id << " </ssd_id>\n";
    write_value_element(os, "ssd_name", s.ssd_name);
    write_value_element(os, "ssd_size", s.sub_sequences_.size());
    write_value_element(os, "root_aspect_ratio_locked", s.root_aspect_ratio_locked ? 1 : 0);
    for (const sub_sequence* sub : s.sub_sequences_)
        os << "<ssd_map_iter>\n" << sub->sequence_screen_id << '\n' << *sub << "\n</ssd_map_iter>\n";
    auto res = s.resolutions_.find(-1);
    if (res != s.resolutions_.end())
        os << "<res>\n"
           << finite_or_zero(res->second.first) << ' ' << finite_or_zero(res->second.second) << "\n</res>\n";
    write_value_element(os, "is_compo", s.is_compo ? 1 : 0);
    os << "<duration>\n";
    s.duration.write_xml(os);
    os << "</duration>\n";
    write_value_element(os, "auto_loop", s.auto_loop ? 1 : 0);
    write_value_element(os, "master_lock", s.master_lock ? 1 : 0);
    write_value_element(os, "master_visible", s.master_visible ? 1 : 0);
    write_value_element(os, "master_alpha", s.master_alpha);
    os << "</ssd>\n";
    return os;
}

std::istream& operator>>(std::istream& is, sequence& s)
{
    xml::element_reader r(is, source);
    if (!r.open("<ssd>"))
        return is;
    std::int32_t size = 0;
    std::size_t iter = 0;
    timing::time duration;
    while (r.next() && !r.is("</ssd>")) {
        if (r.is("<ssd_id>")) {
            r.value(s.ssd_id, "</ssd_id>");
        } else if (r.is("<ssd_name>")) {
            r.line_text(s.ssd_name, "</ssd_name>");
            if (s.ssd_name.empty())
                s.ssd_name = "no_name";
        } else if (r.is("<ssd_size>")) {
            r.value(size, "</ssd_size>");
        } else if (r.is("<root_aspect_ratio_locked>")) {
            std::int32_t locked = 0;
            r.value(locked, "</root_aspect_ratio_locked>");
            s.root_aspect_ratio_locked = locked != 0;
        } else if (r.is("<ssd_map_iter>")) {
            std::int32_t screen_id = -1;
            if (!r.extract(screen_id)) {
                screen_id = -1;
                is.clear();
            }
            const look_ahead_size old_size = look_ahead(r);
            sub_sequence* target = nullptr;
            if (iter < s.sub_sequences_.size()) {
                target = s.sub_sequences_[iter];
            } else {
                target = s.add_sub_sequence(screen_id);
                s.sub_sequences_.push_back(target);
            }
            is >> *target;
            ++iter;
            if (target->sequence_screen_id == -1)
                set_root_resolution(s, old_size.width, old_size.height);
            r.expect("</ssd_map_iter>");
        } else if (r.is("<res>")) {
            double width = 0.0;
            double height = 0.0;
            const bool read = r.extract(width) && r.extract(height);
            r.expect("</res>");
            if (read)
                set_root_resolution(s, width, height);
        } else if (r.is("<is_compo>")) {
            r.flag(s.is_compo, "</is_compo>");
        } else if (r.is("<auto_loop>")) {
            r.flag(s.auto_loop, "</auto_loop>");
        } else if (r.is("<master_lock>")) {
            r.flag(s.master_lock, "</master_lock>");
        } else if (r.is("<master_visible>")) {
            r.flag(s.master_visible, "</master_visible>");
        } else if (r.is("<duration>")) {
            timing::time::read_xml(is, duration);
            r.expect("</duration>");
        } else if (r.is("<master_alpha>")) {
            r.value(s.master_alpha, "</master_alpha>");
        }
    }
    r.check("</ssd>");
    if (static_cast<std::size_t>(std::max(size, 0)) != iter || size < 0)
        xml::report(source, "size == iter");
    while (s.sub_sequences_.size() > iter) {
        delete s.sub_sequences_.back();
        s.sub_sequences_.pop_back();
    }
    if (size != static_cast<std::int32_t>(s.sub_sequences_.size()))
        xml::report(source, "size == (int)sub_sequences_.size()");
    make_ids_unique(s);
    if (duration.to_frame() != 0)
        s.duration = duration;
    else if (s.show_data_)
        s.duration = s.show_data_->long_time;
    s.stamp_ms = timing::get_time_ms();
    return is;
}

void sequence_interface::read_sequence_by_id(std::int32_t id, std::istream& is)
{
    if (sequence* s = find_sequence(id))
        is >> *s;
}

} // namespace kesa::show
