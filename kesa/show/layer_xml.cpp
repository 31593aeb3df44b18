// The layer element "<layer>": name, id, switches, alpha and the clips.
// Reading replaces the layer's clips and keeps which of them were selected;
// the older "<keyframe_list>" and "<container_state>" layouts are read too.
#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "kesa/show/element_reader.h"
#include "kesa/xml_value_element.h"
#include "kesa/show/layer.h"
#include "kesa/show/show_xml.h"

namespace kesa::show {

namespace {

using xml_utils::write_inline_element;
using xml_utils::write_value_element;

constexpr const char* source = "kesa/show/layer_impl";

void sort_by_start(layer& l)
{
    std::stable_sort(l.containers_.begin(), l.containers_.end(),
                     [](const auto& a, const auto& b) { return a->ti.to_frame() < b->ti.to_frame(); });
}

void check_count(std::int64_t read, std::int64_t announced)
{
    if (read != announced)
        xml::report(source, "iter == list_size");
}

// An empty list may stand right after its opening tag; a list whose size
// was not announced (or announced as 0) keeps its first entry all the same.
void read_clips(xml::element_reader& r, layer& l, std::int32_t list_size)
{
    std::vector<std::int32_t> selected;
    for (const auto& clip : l.containers_)
        if (clip->selected_)
            selected.push_back(clip->id);
    l.containers_.clear();
    std::int64_t count = 0;
    if (list_size != 0 || !r.open("</containers_list>")) {
        while (r.next() && !r.is("</containers_list>")) {
            if (!r.is("<container_list_iter>"))
                continue;
            auto clip = std::make_shared<layer_container>();
            r.stream() >> *clip;
            clip->selected_ = std::find(selected.begin(), selected.end(), clip->id) != selected.end();
            l.containers_.push_back(clip);
            r.expect("</container_list_iter>");
            ++count;
        }
    }
    sort_by_start(l);
    check_count(count, list_size);
    r.check("</containers_list>");
}

// Older layout: every entry reads into one scratch clip, so a value an
// entry does not carry stays as the previous entry left it.
void read_keyframe_list(xml::element_reader& r, layer& l, std::int32_t list_size)
{
    l.containers_.clear();
    layer_container scratch;
    std::int64_t count = 0;
    if (list_size != 0 || !r.open("</keyframe_list>")) {
        while (r.next() && !r.is("</keyframe_list>")) {
            if (!r.is("<keyframe_list_iter>"))
                continue;
            r.stream() >> scratch;
            l.add_container(std::make_shared<layer_container>(scratch));
            r.expect("</keyframe_list_iter>");
            ++count;
        }
    }
    sort_by_start(l);
    check_count(count, list_size);
    r.check("</keyframe_list>");
}

// Older clip state block that carried the layer alpha: only that value is
// taken, the rest of the block is skipped however long it is.
void read_container_state(xml::element_reader& r, layer& l)
{
    std::istream& is = r.stream();
    const auto start = is.tellg();
    while (r.next() && !r.is("</container_state>")) {
        const bool long_form = r.is("<layer_alpha>");
        if (!long_form && !r.is("<la>"))
            continue;
        r.value(l.alpha, long_form ? "</layer_alpha>" : "</la>");
        break;
    }
    is.clear();
    is.seekg(start);
    while (r.next() && !r.is("</container_state>")) {
    }
    r.check("</container_state>");
}

} // namespace

std::ostream& operator<<(std::ostream& os, const layer& l)
{
    os << "<layer>\n";
    write_value_element(os, "name", l.name);
    write_value_element(os, "id", l.id);
    write_value_element(os, "lock", l.lock ? 1 : 0);
    write_value_element(os, "visible", l.visible ? 1 : 0);
    write_value_element(os, "or", l.or_ ? 1 : 0);
    write_value_element(os, "alpha", l.alpha);
    os << "<containers_list_size> " << l.containers_.size() << " </containers_list_size>\n<containers_list>\n";
    for (std::shared_ptr<layer_container> clip : l.containers_) {
        os << "<container_list_iter>\n";
        if (clip)
            os << *clip;
        os << "\n</container_list_iter>\n";
    }
    os << "</containers_list>\n</layer>\n";
    return os;
}

std::istream& operator>>(std::istream& is, layer& l)
{
    xml::element_reader r(is, source);
    if (!r.open("<layer>"))
        return is;
    std::int32_t list_size = 0;
    while (r.next() && !r.is("</layer>")) {
        if (r.is("<name>")) {
            r.line_text(l.name, "</name>");
            if (l.name.empty())
                l.name = "no name";
        } else if (r.is("<id>")) {
            r.value(l.id, "</id>");
        } else if (r.is("<lock>")) {
            r.flag(l.lock, "</lock>");
        } else if (r.is("<visible>")) {
            r.flag(l.visible, "</visible>");
        } else if (r.is("<or>")) {
            r.flag(l.or_, "</or>");
        } else if (r.is("<alpha>")) {
            r.value(l.alpha, "</alpha>");
        } else if (r.is("<containers_list_size>")) {
            r.value(list_size, "</containers_list_size>");
        } else if (r.is("<keyframe_list_size>")) {
            r.value(list_size, "</keyframe_list_size>");
        } else if (r.is("<containers_list>")) {
            read_clips(r, l, list_size);
        } else if (r.is("<keyframe_list>")) {
            read_keyframe_list(r, l, list_size);
        } else if (r.is("<container_state>")) {
            read_container_state(r, l);
        }
    }
    r.check("</layer>");
    return is;
}

} // namespace kesa::show
