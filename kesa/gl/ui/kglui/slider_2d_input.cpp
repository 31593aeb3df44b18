// The 2D slider's input: relative drags on both axes (Shift finer, Ctrl
// along the diagonal), Ctrl+Alt reset, the typed pair in a pop-up editor,
// value events with undo copies, and events replayed into it.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/ui/kglui/rename_editor.h"
#include "kesa/gl/ui/kglui/value_input.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

namespace {
// Set once the pointer moved during the current press of a 2D slider.
bool pad_dragging = false;

double shown(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

std::string fixed(double v, int precision)
{
    std::ostringstream os;
    os << std::fixed;
    if (precision >= 0)
        os << std::setprecision(std::min(precision, 17));
    os << shown(v);
    return os.str();
}

// The common Ctrl step: the greater of the two, cut so that both
// coordinates stay within their bounds.
double diagonal_step(double m, std::pair<double, double> v, std::pair<double, double> lo,
                     std::pair<double, double> hi)
{
    if (v.first + m > hi.first)
        m = hi.first - v.first;
    else if (v.first + m < lo.first)
        m = lo.first - v.first;
    if (v.second + m > hi.second)
        m = hi.second - v.second;
    else if (v.second + m < lo.second)
        m = lo.second - v.second;
    return m;
}
} // namespace

slider_2d::~slider_2d()
{
    pointer_drag::end(*this);
}

bool slider_2d::set_value(std::pair<double, double> v, bool unclamped)
{
    if (!std::isfinite(v.first) || !std::isfinite(v.second))
        return false;
    if (!unclamped) {
        v.first = value_input::clamp_to(v.first, minimum_.first, maximum_.first);
        v.second = value_input::clamp_to(v.second, minimum_.second, maximum_.second);
    }
    value_ = v;
    refresh_value_text();
    return true;
}

void slider_2d::set_precision(int p)
{
    precision_ = p;
    refresh_value_text();
}

void slider_2d::refresh_value_text()
{
    value_text_[0] = display_text_.empty() ? std::string() : display_text_ + " : ";
    const int p = std::clamp(precision_, 0, 17);
    value_text_[1] = fixed(value_.first, p) + " " + fixed(value_.second, p);
}

std::string slider_2d::get_tooltip() const
{
    std::ostringstream os;
    os << std::setprecision(8) << text_ << "\nvalue : " << value_.first << ' ' << value_.second << "\nmin : "
       << shown(minimum_.first) << ' ' << shown(minimum_.second) << "\nmax : " << shown(maximum_.first) << ' '
       << shown(maximum_.second);
    if (!tooltip_.empty())
        os << '\n' << tooltip_;
    return os.str();
}

bool slider_2d::on_key(int key, const int& phase)
{
    if (item::on_key(key, phase))
        return true;
    if (value_input::opens_editor(key, phase) && editable_ && !editor_open())
        open_value_editor();
    return false;
}

event slider_2d::value_event(std::pair<double, double> v) const
{
    event e;
    e.type = 15;
    e.event_type = 12;
    e.id = id_;
    e.string_id = str_id_;
    e.a_data = v.first;
    e.b_data = v.second;
    return e;
}

void slider_2d::raise_value_event(bool final, bool flag)
{
    event e = value_event(value_);
    e.value_type = 3;
    e.b_value = flag;
    e.need_remote_update = final;
    fill_event(std::move(e));
}

void slider_2d::raise_value_event_with_undo(bool final, bool flag, const event& before, const event& after)
{
    event e = value_event(value_);
    e.value_type = 3;
    e.b_value = flag;
    e.need_remote_update = final;
    e.undo_event = std::make_unique<event>(before);
    e.redo_event = std::make_unique<event>(after);
    fill_event(std::move(e));
}

void slider_2d::finish_gesture()
{
    pointer_drag::end(*this);
    if (undo_enabled_ && value_ != press_value_)
        raise_value_event_with_undo(true, false, value_event(press_value_), value_event(value_));
    else
        raise_value_event(true, false);
    press_value_ = value_;
    pad_dragging = false;
    pressed_ = false;
}

bool slider_2d::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0 || e.state == 5 || e.state == 6)
        return false;
    switch (e.state) {
    case 0:
        pointer_drag::begin(*this, [this] {
            if (pressed_)
                finish_gesture();
        });
        if (e.ctrl && e.alt) {
            pad_dragging = true;
            value_ = default_value_;
            refresh_value_text();
            raise_value_event(false, true);
        }
        press_value_ = value_;
        pad_dragging = false;
        pressed_ = true;
        break;
    case 3: {
        if (!pressed_)
            return false;
        double dx = e.position.x - e.press_position.x;
        double dy = e.press_position.y - e.position.y;
        if (flip_x_)
            dx = -dx;
        if (flip_y_)
            dy = -dy;
        if (dx == 0 && dy == 0)
            return true;
        const point s = get_size();
        double mx = value_input::share_of(dx, s.x) * (maximum_.first - minimum_.first);
        double my = value_input::share_of(dy, s.y) * (maximum_.second - minimum_.second);
        if (e.shift) {
            mx *= 0.1;
            my *= 0.1;
        }
        if (e.ctrl)
            mx = my = diagonal_step(std::max(mx, my), value_, minimum_, maximum_);
        const double x = value_.first + mx;
        const double y = value_.second + my;
        if (std::isfinite(x) && std::isfinite(y))
            value_ = {value_input::clamp_to(x, minimum_.first, maximum_.first),
                      value_input::clamp_to(y, minimum_.second, maximum_.second)};
        raise_value_event(false, !pad_dragging);
        pointer_drag::pin(*this, e.press_position);
        pad_dragging = true;
        break;
    }
    case 1:
        if (pressed_)
            finish_gesture();
        else
            pointer_drag::end(*this);
        break;
    case 4:
        if (!editable_)
            return false;
        pointer_drag::end(*this);
        open_value_editor();
        pad_dragging = false;
        pressed_ = false;
        break;
    default: return false;
    }
    refresh_value_text();
    return true;
}

void slider_2d::on_focus_lost(item* next)
{
    if (pressed_)
        finish_gesture();
    item::on_focus_lost(next);
}

void slider_2d::set_visible(bool on)
{
    if (!on && pressed_)
        finish_gesture();
    item::set_visible(on);
}

void slider_2d::apply_event(const event& e)
{
    if (e.id != id_ || e.event_type != 12)
        return;
    if (!std::isfinite(e.a_data) || !std::isfinite(e.b_data)) {
        KESA_ASSERT(std::isfinite(e.a_data) && std::isfinite(e.b_data), "slider_2d: a non-finite value was refused");
        return;
    }
    value_ = {e.a_data, e.b_data};
    refresh_value_text();
}

void slider_2d::open_value_editor()
{
    if (!KESA_ASSERT(edit_enable_ == false && value_editor_w_.get() == 0))
        return;
    edit_enable_ = true;
    const std::string text = fixed(value_.first, edit_precision_) + " " + fixed(value_.second, edit_precision_);
    const point abs = get_absolute_position();
    const point s = get_size();
    value_editor_w_.w = open_field_editor(
        *this, text, label_text_mode::number_pair,
        [abs, s](point l) {
            return point{abs.x + std::max(0, (s.x - l.x) / 2), abs.y + s.y / 2 + s.y / 5 - l.y / 2};
        },
        [](item& it, const event& e) { static_cast<slider_2d&>(it).on_value_edited(e); });
    press_value_ = value_;
}

void slider_2d::close_value_editor()
{
    close_rename_editor(value_editor_w_.w, this);
    edit_enable_ = false;
}

void slider_2d::on_value_edited(const event& e)
{
    if (e.event_type != 7 && e.event_type != event_types::hidden)
        return;
    const bool was_open = edit_enable_;
    if (e.event_type == 7 && was_open) {
        const std::string& text = e.s_value;
        const auto blank = text.find(' ');
        const std::string first = blank == std::string::npos ? text : text.substr(0, blank);
        const std::string second = blank == std::string::npos ? text : text.substr(blank + 1);
        const auto x = value_input::parse_number(first);
        const auto y = value_input::parse_number(second);
        const auto before = value_;
        // A pair that does not read as two numbers leaves the point where it was.
        if (x && y) {
            std::pair<double, double> v{*x, *y};
            if (!free_edit_)
                v = {value_input::clamp_to(v.first, minimum_.first, maximum_.first),
                     value_input::clamp_to(v.second, minimum_.second, maximum_.second)};
            value_ = v;
            refresh_value_text();
        }
        close_value_editor();
        if (undo_enabled_ && value_ != press_value_)
            raise_value_event_with_undo(true, true, value_event(press_value_), value_event(value_));
        else
            raise_value_event(true, value_ != before);
        press_value_ = value_;
        return;
    }
    close_value_editor();
}

} // namespace kesa::kglui
