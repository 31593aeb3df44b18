#include "kesa/gl/splines/curve_interface.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/xml_token_stream.h"

namespace kesa::gl::splines {

namespace {

constexpr const char* source = "kesa/gl/splines/curve_interface_impl";

template <class T>
void write_child(xml_utils::token_writer& w, std::string_view tag, const T& v)
{
    w.value(tag, v).put('\n');
}

} // namespace

control_point control_point::make_default(const vec2& position, std::int32_t id)
{
    control_point p;
    p.position = position;
    p.ease_in = vec2{0.05, -0.05};
    p.ease_out = vec2{-0.05, 0.05};
    p.draw_ease_in = p.ease_in;
    p.draw_ease_out = p.ease_out;
    p.id = id;
    return p;
}

void control_point::write_xml(std::ostream& os) const
{
    xml_utils::token_writer w(os);
    w.put("<control_point>\n");
    write_child(w, "position", position);
    write_child(w, "ease_in", ease_in);
    write_child(w, "ease_out", ease_out);
    write_child(w, "draw_ease_in", draw_ease_in);
    write_child(w, "draw_ease_out", draw_ease_out);
    write_child(w, "ease_angle", ease_angle);
    write_child(w, "selected", selected);
    write_child(w, "interpolation_type", interpolation_type);
    write_child(w, "id", id);
    w.put("</control_point>\n");
}

void control_point::read_xml(std::istream& is)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<control_point>"))
        return;
    struct vector_child {
        const char* open;
        const char* close;
        vec2* target;
    };
    const vector_child vectors[] = {
        {"<position>", "</position>", &position},
        {"<ease_in>", "</ease_in>", &ease_in},
        {"<ease_out>", "</ease_out>", &ease_out},
        {"<draw_ease_in>", "</draw_ease_in>", &draw_ease_in},
        {"<draw_ease_out>", "</draw_ease_out>", &draw_ease_out},
    };
    while (r.next("</control_point>")) {
        const std::string& t = r.token();
        bool known = false;
        for (const auto& child : vectors)
            if (t == child.open) {
                r.value(*child.target, child.close, __LINE__);
                known = true;
                break;
            }
        if (known)
            continue;
        if (t == "<ease_angle>")
            r.value(ease_angle, "</ease_angle>", __LINE__);
        else if (t == "<selected>")
            r.value(selected, "</selected>", __LINE__);
        else if (t == "<interpolation_type>")
            r.value(interpolation_type, "</interpolation_type>", __LINE__);
        else if (t == "<id>")
            r.value(id, "</id>", __LINE__);
    }
    r.check("</control_point>", __LINE__);
}

std::int32_t curve_interface::next_point_id() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(control_points_.size());
    for (const auto& p : control_points_)
        ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (ids[k] != static_cast<std::int32_t>(k))
            return static_cast<std::int32_t>(k);
    return static_cast<std::int32_t>(ids.size());
}

void curve_interface::add_point(const math::vector<2, double>& position)
{
    const std::int32_t id = next_point_id();
    control_points_.push_back(control_point::make_default(position, id));
    current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
}

void curve_interface::push_point(control_point point)
{
    point.id = next_point_id();
    control_points_.push_back(point);
    current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
}

void curve_interface::write_xml(std::ostream& os) const
{
    os << "<curve_interface>\n<control_points_size> " << control_points_.size() << "</control_points_size>\n";
    for (const auto& p : control_points_) {
        os << "<control_point_iter> ";
        p.write_xml(os);
        os << " </control_point_iter>\n";
    }
    os << "</curve_interface>\n";
}

void curve_interface::read_xml(std::istream& is)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<curve_interface>"))
        return;
    std::size_t k = 0;
    while (r.next("</curve_interface>")) {
        const std::string& t = r.token();
        if (t == "<control_points_size>") {
            std::int32_t list_size = 0;
            if (!r.read(list_size))
                break;
            // A damaged count must not make the curve grow without bound.
            if (list_size > max_points) {
                KESA_ASSERT(list_size <= curve_interface::max_points);
                is.setstate(std::ios::failbit);
                break;
            }
            while (static_cast<std::int64_t>(control_points_.size()) < list_size) {
                control_points_.push_back(control_point::make_default({0.0, 0.0}, next_point_id()));
                current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
            }
            while (!control_points_.empty() && static_cast<std::int64_t>(control_points_.size()) > list_size)
                control_points_.erase(control_points_.begin());
            const auto& v = control_points_;
            KESA_ASSERT(list_size == (int)v.size());
            r.expect("</control_points_size>", __LINE__);
        } else if (t == "<control_point_iter>") {
            control_point scratch;
            control_point& target = k < control_points_.size() ? control_points_[k] : scratch;
            target.read_xml(is);
            r.expect("</control_point_iter>", __LINE__);
            ++k;
        }
    }
    r.check("</curve_interface>", __LINE__);
}

} // namespace kesa::gl::splines
