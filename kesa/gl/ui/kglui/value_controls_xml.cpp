// The elements of the value controls (slider, 2D slider, time-code slider,
// pan-zoom slider, time bar): the item element in its wrapper, then each
// value between its tags on one line. Readers assign without clamping; a
// value that is not a finite number keeps the field as it was.
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/timing/time.h"

namespace kesa::kglui {

namespace {

struct field {
    const char* tag; // without brackets
    std::function<void(std::istream&)> read;
};

void read_fields(std::istream& is, const char* root, const char* wrapper, item& it, const std::vector<field>& fields,
                 const char* source)
{
    const std::string open_root = std::string("<") + root + ">";
    const std::string open_wrapper = std::string("<") + wrapper + ">";
    xml::read_element(
        is, open_root,
        [&](std::string& token) {
            if (token == open_wrapper) {
                it.item::read_xml(is);
                xml::expect_close(is, token, std::string("</") + wrapper + ">", source);
                return;
            }
            for (const field& f : fields) {
                if (token != std::string("<") + f.tag + ">")
                    continue;
                f.read(is);
                xml::expect_close(is, token, std::string("</") + f.tag + ">", source);
                return;
            }
        },
        source);
}

void read_finite(std::istream& is, double& target)
{
    double v = 0;
    if (xml::read_double(is, v) && std::isfinite(v))
        target = v;
    is.clear();
}

field number(const char* tag, double& target)
{
    return {tag, [&target](std::istream& is) { read_finite(is, target); }};
}

field integer(const char* tag, int& target)
{
    return {tag, [&target](std::istream& is) {
                int v = 0;
                if (xml::read_int(is, v))
                    target = v;
                is.clear();
            }};
}

field flag(const char* tag, bool& target)
{
    return {tag, [&target](std::istream& is) {
                bool v = false;
                if (xml::read_bool(is, v))
                    target = v;
                is.clear();
            }};
}

field pair_of(const char* tag, std::pair<double, double>& target)
{
    return {tag, [&target](std::istream& is) {
                read_finite(is, target.first);
                read_finite(is, target.second);
            }};
}

// A `<time>` element stored as a frame number at the default rate.
field frames(const char* tag, double& target)
{
    return {tag, [&target](std::istream& is) {
                timing::time t;
                t.usec = std::nan("");
                timing::time::read_xml(is, t);
                if (std::isfinite(t.usec))
                    target = static_cast<double>(t.to_frame());
            }};
}

void open(std::ostream& os, const char* root, const char* wrapper, const item& it)
{
    os << '<' << root << ">\n<" << wrapper << "> ";
    it.item::write_xml(os);
    os << " </" << wrapper << "> ";
}

template <class T>
void put(std::ostream& os, const char* tag, const T& v)
{
    os << '<' << tag << "> " << v << " </" << tag << "> ";
}

void put_flag(std::ostream& os, const char* tag, bool v)
{
    put(os, tag, v ? 1 : 0);
}

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

void put_pair(std::ostream& os, const char* tag, const std::pair<double, double>& v)
{
    os << '<' << tag << "> " << finite_or_zero(v.first) << ' ' << finite_or_zero(v.second) << " </" << tag << "> ";
}

void put_frames(std::ostream& os, const char* tag, double frame)
{
    timing::time t;
    t.from_frame(static_cast<std::int64_t>(std::isfinite(frame) ? frame : 0));
    os << '<' << tag << "> ";
    t.write_xml(os);
    os << " </" << tag << "> ";
}

void close(std::ostream& os, const char* root)
{
    os << "</" << root << ">\n";
}

} // namespace

void slider::read_xml(std::istream& is)
{
    read_fields(is, "slider", "slider_item", *this,
                {number("value", value_), number("min_value", minimum_), number("max_value", maximum_),
                 integer("slider_precision", precision_), integer("slider_edit_precision", edit_precision_),
                 flag("vertical", vertical_), flag("show_value", show_value_), flag("editable", editable_)},
                "kesa/gl/ui/kglui/slider_impl");
    refresh_value_text();
}

std::ostream& slider::write_xml(std::ostream& os) const
{
    open(os, "slider", "slider_item", *this);
    put(os, "value", value_);
    put(os, "min_value", minimum_);
    put(os, "max_value", maximum_);
    put(os, "slider_precision", precision_);
    put(os, "slider_edit_precision", edit_precision_);
    put_flag(os, "vertical", vertical_);
    put_flag(os, "show_value", show_value_);
    put_flag(os, "editable", editable_);
    close(os, "slider");
    return os;
}

void slider_ltc::read_xml(std::istream& is)
{
    read_fields(is, "slider_ltc", "slider_ltc_item", *this,
                {number("value", value_), number("min_value", minimum_), number("max_value", maximum_),
                 flag("show_value", show_value_), flag("editable", editable_)},
                "kesa/gl/ui/kglui/slider_ltc_impl");
    refresh_value_text();
}

std::ostream& slider_ltc::write_xml(std::ostream& os) const
{
    open(os, "slider_ltc", "slider_ltc_item", *this);
    put(os, "value", value_);
    put(os, "min_value", minimum_);
    put(os, "max_value", maximum_);
    put_flag(os, "show_value", show_value_);
    put_flag(os, "editable", editable_);
    close(os, "slider_ltc");
    return os;
}

void slider_2d::read_xml(std::istream& is)
{
    read_fields(is, "slider_2d", "slider_2d_item", *this,
                {pair_of("value", value_), pair_of("min_value", minimum_), pair_of("max_value", maximum_),
                 number("mouse_precision", mouse_precision_), integer("slider_size", slider_size_),
                 integer("slider_precision", precision_), integer("slider_edit_precision", edit_precision_),
                 flag("show_value", show_value_), flag("editable", editable_)},
                "kesa/gl/ui/kglui/slider_2d_impl");
    refresh_value_text();
}

std::ostream& slider_2d::write_xml(std::ostream& os) const
{
    open(os, "slider_2d", "slider_2d_item", *this);
    put_pair(os, "value", value_);
    put_pair(os, "min_value", minimum_);
    put_pair(os, "max_value", maximum_);
    put(os, "mouse_precision", mouse_precision_);
    put(os, "slider_size", slider_size_);
    put(os, "slider_precision", precision_);
    put(os, "slider_edit_precision", edit_precision_);
    put_flag(os, "show_value", show_value_);
    put_flag(os, "editable", editable_);
    close(os, "slider_2d");
    return os;
}

void pan_zoom_slider::read_xml(std::istream& is)
{
    read_fields(is, "pan_zoom_slider", "pan_zoom_slider_item", *this,
                {number("low_value", low_), number("high_value", high_), number("min_value", minimum_),
                 number("max_value", maximum_), integer("knob_size", knob_size_)},
                "kesa/gl/ui/kglui/pan_zoom_slider_impl");
}

std::ostream& pan_zoom_slider::write_xml(std::ostream& os) const
{
    open(os, "pan_zoom_slider", "pan_zoom_slider_item", *this);
    put(os, "low_value", low_);
    put(os, "high_value", high_);
    put(os, "min_value", minimum_);
    put(os, "max_value", maximum_);
    put(os, "knob_size", knob_size_);
    close(os, "pan_zoom_slider");
    return os;
}

void time_bar_widget::read_xml(std::istream& is)
{
    double end = max_time_frame_;
    double alpha = reference_time_alpha_;
    read_fields(is, "time_bar_widget", "time_bar_item", *this,
                {frames("current_time", current_time_), frames("reference_time", reference_time_),
                 frames("max_time_frame", end), integer("division_interval", division_interval_),
                 integer("min_division_interval", min_division_interval_),
                 flag("show_reference_time", show_reference_time_), number("reference_time_alpha", alpha)},
                "kesa/gl/ui/kglui/time_bar_widget_impl");
    if (end >= 0 && end <= 2147483647.0)
        max_time_frame_ = static_cast<int>(end);
    reference_time_alpha_ = alpha;
}

std::ostream& time_bar_widget::write_xml(std::ostream& os) const
{
    open(os, "time_bar_widget", "time_bar_item", *this);
    put_frames(os, "current_time", current_time_);
    put_frames(os, "reference_time", reference_time_);
    put_frames(os, "max_time_frame", max_time_frame_);
    put(os, "division_interval", division_interval_);
    put(os, "min_division_interval", min_division_interval_);
    put_flag(os, "show_reference_time", show_reference_time_);
    put(os, "reference_time_alpha", static_cast<float>(reference_time_alpha_));
    close(os, "time_bar_widget");
    return os;
}

} // namespace kesa::kglui
