// The colour picker's input and element, and the interface's shared
// "Color Picker" pop-up that panels open for the control they colour.
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/color_picker_impl";

bool in_box(double x, double y, double x0, double x1, double y0, double y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

color_picker* as_picker(item* it)
{
    return it && it->get_type() == 18 ? static_cast<color_picker*>(it) : nullptr;
}

int round8(double v)
{
    return static_cast<int>(std::lround(v * 255.0));
}

} // namespace

void color_picker::rgb_to_hsv(double r, double g, double b)
{
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    value_ = hi;
    hue_ = -1;
    saturation_ = 0;
    if (hi <= 0.001)
        return;
    const double delta = hi - lo;
    saturation_ = delta / hi;
    if (saturation_ < 0.001)
        return;
    // The maximum is told apart on 8-bit channels, as the wheel shows them.
    const int top = round8(hi);
    double h = top == round8(r) ? (g - b) / delta : top == round8(g) ? (b - r) / delta + 2 : (r - g) / delta + 4;
    h *= 60;
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    hue_ = h;
}

bool color_picker::set_color(const std::array<double, 4>& c)
{
    // NaN passes every clamp by comparison: refuse it before it reaches the wheel.
    if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); }))
        return false;
    color_ = {std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0), c[3]};
    rgb_to_hsv(color_[0], color_[1], color_[2]);
    return true;
}

int color_picker::zone_at(const point& p, bool real_swatches) const
{
    const int w = get_width();
    const int d = (w - 20) / 2;
    const double x = p.x;
    const double y = p.y;
    if (std::abs(x - d - 10) <= d && std::abs(y - d - 40) <= d)
        return 1;
    if (in_box(x, y, w / 2 - 8, w / 2 + 8, 2 * d + 62, 2 * d + 70))
        return 2;
    if (!is_extended_)
        return 0;
    for (int row = 0; row < 3; ++row) {
        const double y0 = 2 * d + 70 + 30 * row;
        if (in_box(x, y, 10, w / 2 - 10, y0, y0 + 13))
            return 3 + row;
        if (in_box(x, y, w / 2 + 10, w - 10, y0, y0 + 13))
            return 6 + row;
    }
    const double s = real_swatches ? (w - 70) / 6.0 : static_cast<double>((w - 70) / 6);
    for (int row = 0; row < 2; ++row) {
        const double y0 = 2 * d + (3 + row) * s + 130 + 10 * row;
        for (int k = 0; k < 6; ++k) {
            const double x0 = 10 + k * (s + 10);
            if (in_box(x, y, x0, x0 + s, y0, y0 + s))
                return 9 + 6 * row + k;
        }
    }
    return 0;
}

void color_picker::apply_zone(const point& p)
{
    const int w = get_width();
    const int d = (w - 20) / 2;
    const double bar = w / 2 - 20;
    if (active_zone_ == 1) {
        if (d <= 0)
            return;
        const double dx = p.x - d - 10;
        const double dy = p.y - d - 40;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double sat = r > d ? 1.0 : r / d;
        double angle = 0;
        if (dx == 0)
            angle = dy < 0 ? M_PI : 0.0;
        else
            angle = std::atan(dy / dx) + M_PI / 2 + (dx > 0 ? M_PI : 0.0);
        hue_ = angle / (2 * M_PI) * 360.0;
        saturation_ = sat;
        const auto c = hsv_to_rgb(hue_, saturation_, value_);
        color_ = {c[0], c[1], c[2], color_[3]};
    } else if (active_zone_ >= 3 && active_zone_ <= 5) {
        if (bar <= 0)
            return;
        color_[static_cast<std::size_t>(active_zone_ - 3)] = std::clamp((p.x - 10) / bar, 0.0, 1.0);
        rgb_to_hsv(color_[0], color_[1], color_[2]);
    } else if (active_zone_ >= 6 && active_zone_ <= 8) {
        if (bar <= 0)
            return;
        const double v = std::clamp((p.x - 30 - bar) / bar, 0.0, 1.0);
        if (active_zone_ == 6)
            hue_ = v * 360.0;
        else if (active_zone_ == 7)
            saturation_ = v;
        else
            value_ = v;
        const auto c = hsv_to_rgb(hue_ < 0 ? 0.0 : hue_, saturation_, value_);
        color_ = {c[0], c[1], c[2], color_[3]};
    }
}

bool color_picker::on_mouse_event(const mouse_event& e)
{
    if (e.state == 0) {
        active_zone_ = zone_at(e.local, false);
    } else if (e.state == 1) {
        if (active_zone_ == 2 && zone_at(e.local, false) == 2) {
            const bool was_extended = is_extended_;
            is_extended_ = !is_extended_;
            set_size(140, was_extended ? 200 : 360);
            if (parent_)
                parent_->update_size();
        } else if (active_zone_ >= 9 && zone_at(e.local, true) == active_zone_) {
            set_color(preset_color(active_zone_ - 9));
        }
        active_zone_ = 0;
    }
    if (active_zone_ != 0 && (e.state == 0 || e.state == 2 || e.state == 3))
        apply_zone(e.local);
    if (target_id != invalid_id)
        send_color(e.state == 1);
    if (second_id != invalid_id)
        if (item* linked = kglui_interface::instance().find_item_by_search(second_id, second_name, 0))
            linked->set_colors(color_, color_);
    return true;
}

void color_picker::send_color(bool final)
{
    event e;
    e.type = 18;
    e.event_type = 12;
    e.id = target_id;
    e.string_id = target_name;
    e.a_data = color_[0];
    e.b_data = color_[1];
    e.c_data = color_[2];
    e.b_value = final;
    fill_event(std::move(e));
}

// ---- element ----

void color_picker::read_xml(std::istream& is)
{
    xml::read_element(
        is, "<color_picker>",
        [&](std::string& token) {
            if (token == "<color_picker_item>") {
                item::read_xml(is);
                xml::expect_close(is, token, "</color_picker_item>", source);
            } else if (token == "<c_id>" || token == "<lb_id>") {
                int& target = token == "<c_id>" ? target_id : second_id;
                xml::read_int(is, target);
                xml::expect_close(is, token, token == "<c_id>" ? "</c_id>" : "</lb_id>", source);
            } else if (token == "<c_sid>") {
                target_name = xml::read_lines_until(is, "</c_sid>");
            } else if (token == "<lb_sid>") {
                second_name = xml::read_lines_until(is, "</lb_sid>");
            }
        },
        source);
}

std::ostream& color_picker::write_xml(std::ostream& os) const
{
    os << "<color_picker>\n<color_picker_item> ";
    item::write_xml(os);
    os << " </color_picker_item> <c_id> " << target_id << " </c_id> <c_sid>\n"
       << target_name << "\n</c_sid>\n<lb_id> " << second_id << " </lb_id> <lb_sid>\n"
       << second_name << "\n</lb_sid>\n<is_extended> " << (is_extended_ ? 1 : 0) << " </is_extended> </color_picker>\n";
    return os;
}

// ---- the shared pop-up ----

void kglui_interface::show_color_picker(const std::string& title, const std::array<double, 4>& color, int target_id,
                                        const std::string& target_name, int second_id, const std::string& second_name)
{
    if (!color_picker_) {
        auto* holder = new widget("Color Picker", invalid_id, false, true, false, {50, 50});
        auto* picker = new kglui::color_picker("", invalid_id);
        color_picker_ = picker;
        holder->add_item(picker);
        add_widget(holder);
    }
    container* holder = color_picker_->get_parent();
    if (!report_assertion(holder != nullptr && color_picker_ != nullptr,
                          "color_picker_container != 0 && color_picker_ != 0", "kesa/gl/ui/kglui/kglui_interface_impl",
                          4737))
        return;
    holder->show();
    set_foreground_container(holder);
    holder->set_text(title);
    kglui::color_picker* picker = as_picker(color_picker_);
    if (!picker)
        return;
    picker->target_id = target_id;
    picker->target_name = target_name;
    picker->second_id = second_id;
    picker->second_name = second_name;
    picker->set_color(color);
}

void kglui_interface::pick_color(const std::array<double, 4>& color)
{
    kglui::color_picker* picker = as_picker(color_picker_);
    if (picker && picker->set_color(color))
        picker->send_color(true);
}

void kglui_interface::set_picker_color(const std::array<double, 4>& color)
{
    if (kglui::color_picker* picker = as_picker(color_picker_))
        picker->set_color(color);
}

void kglui_interface::hide_color_picker()
{
    if (color_picker_ && color_picker_->get_parent())
        color_picker_->get_parent()->hide();
}

bool kglui_interface::color_picker_in_front() const
{
    if (!color_picker_ || !color_picker_->get_parent())
        return false;
    const container* holder = color_picker_->get_parent();
    return holder->is_visible() && !widgets_.empty() && widgets_.back() == holder;
}

} // namespace kesa::kglui
