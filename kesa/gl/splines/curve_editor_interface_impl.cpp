#include "kesa/gl/splines/curve_editor_interface.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/gl/splines/curve_editor_widget.h"
#include "kesa/gl/splines/curve_file.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"
#include "kesa/system/system_info.h"

namespace kesa::gl::splines {

namespace {

// Offsets of the panel's controls and events from the base id.
enum offset : std::int32_t {
    panel = 1,
    canvas = 2,
    import_button = 3,
    divisions = 4,
    position_slider = 5,
    min_x_slider = 6,
    max_x_slider = 7,
    min_y_slider = 8,
    max_y_slider = 9,
    reset_curve_button = 10,
    export_button = 11,
    ease_points = 12,
    first_key = 13,
    next_point = 21,
    previous_point = 22,
    reset_view = 23,
    import_result = 24,
    export_result = 25,
};

constexpr int anonymous = kglui::invalid_id;

double scroll_value(const kglui::slider* bar) { return bar ? bar->get_value() : 0.0; }

} // namespace

curve_editor_interface::curve_editor_interface(std::string name) : name_(std::move(name)) {}

curve_editor_interface::~curve_editor_interface() { curves_.clear(); }

bool curve_editor_interface::copy_to_widget()
{
    const auto it = curves_.find(current_curve_id_);
    if (!widget_ || it == curves_.end())
        return false;
    widget_->curve_ = it->second;
    return true;
}

void curve_editor_interface::add_curve(const curve_entry& entry)
{
    if (entry.id == -1) {
        log_warning() << "curve_editor_interface::add_curve : invalid curve id";
        return;
    }
    if (has_curve(entry.id)) {
        log_warning() << "curve_editor_interface::add_curve : curve already added : " << entry.name;
        return;
    }
    curves_[entry.id] = entry;
    if (widget_) {
        current_curve_id_ = entry.id;
        copy_to_widget();
    }
}

curve_interface curve_editor_interface::get_curve(std::int32_t id) const
{
    const auto it = curves_.find(id);
    if (it == curves_.end()) {
        log_warning() << "curve_editor_interface::get_curve : invalid curve id";
        return {};
    }
    return it->second.curve;
}

void curve_editor_interface::set_current_curve(std::int32_t id)
{
    if (!has_curve(id) || !widget_)
        return;
    current_curve_id_ = id;
    copy_to_widget();
}

void curve_editor_interface::set_current_curve_color(double r, double g, double b, double a)
{
    if (const auto it = curves_.find(current_curve_id_); it != curves_.end())
        it->second.color = {r, g, b, a};
    refresh_widget();
}

void curve_editor_interface::set_current_curve_points(const curve_interface& curve)
{
    if (const auto it = curves_.find(current_curve_id_); it != curves_.end())
        it->second.curve.control_points_ = curve.control_points_;
    refresh_widget();
}

void curve_editor_interface::set_current_curve_enabled(bool on)
{
    if (const auto it = curves_.find(current_curve_id_); it != curves_.end())
        it->second.enabled = on;
    refresh_widget();
}

void curve_editor_interface::set_range(double min_x, double max_x, double min_y, double max_y)
{
    min_x_ = min_x;
    max_x_ = max_x;
    min_y_ = min_y;
    max_y_ = max_y;
}

void curve_editor_interface::set_name(const std::string& name)
{
    name_ = name;
    if (kglui::item* it = kglui::kglui_interface::instance().get_item(base_id_ + panel, 9))
        it->set_text("Curve Editor - " + name);
}

void curve_editor_interface::set_grid_divisions(std::int32_t n)
{
    if (n <= 0 || !widget_)
        return;
    widget_->set_grid_divisions(n);
    if (auto* s = static_cast<kglui::slider*>(kglui::kglui_interface::instance().get_item(base_id_ + divisions, 4)))
        s->set_value(n);
}

void curve_editor_interface::refresh_widget()
{
    if (copy_to_widget())
        widget_->refit_handles();
}

void curve_editor_interface::refresh_panel()
{
    auto& ui = kglui::kglui_interface::instance();
    if (auto* s = static_cast<kglui::slider_2d*>(ui.get_item(base_id_ + position_slider, 15)); s && widget_) {
        const curve_interface& c = widget_->curve_.curve;
        const std::int32_t i = c.current_point_;
        if (i >= 0 && i < static_cast<std::int32_t>(c.control_points_.size())) {
            const vec2& p = c.control_points_[static_cast<std::size_t>(i)].position;
            s->set_min({min_x_, min_y_});
            s->set_max({max_x_, max_y_});
            s->set_value({min_x_ + (max_x_ - min_x_) * p[0], min_y_ + (max_y_ - min_y_) * p[1]});
        }
    }
    const std::pair<std::int32_t, double> ranges[] = {
        {min_x_slider, min_x_}, {max_x_slider, max_x_}, {min_y_slider, min_y_}, {max_y_slider, max_y_}};
    for (const auto& [offset, value] : ranges)
        if (auto* s = static_cast<kglui::slider*>(ui.get_item(base_id_ + offset, 4)))
            s->set_value(value);
    if (auto* t = static_cast<kglui::toggle*>(ui.get_item(base_id_ + ease_points, 3)); t && widget_)
        t->set_state(widget_->show_ease_points_);
}

void curve_editor_interface::reset_curve(std::int32_t id)
{
    const auto it = curves_.find(id);
    if (it == curves_.end())
        return;
    curve_interface& c = it->second.curve;
    c.control_points_.clear();
    const auto add = [&](vec2 position, vec2 in, vec2 out) {
        control_point p = control_point::blank(position);
        p.interpolation_type = 1;
        p.ease_in = in;
        p.ease_out = out;
        c.push_point(p);
    };
    add({0, 0}, {0, 0}, {0.333333, 0.333333});
    add({1, 1}, {0.666666, 0.666666}, {1, 1});
    c.current_point_ = 1;
}

// ---------------------------------------------------------------- panel

void curve_editor_interface::build_panel(std::int32_t base_id)
{
    using namespace kglui;
    base_id_ = base_id;
    auto* p = new kglui::widget("Curve Editor - " + name_, base_id_ + panel, true, true, false, {0, 0});
    p->set_minimizable(true);
    p->set_min_size(256, 256);
    p->set_layout_direction(1);
    p->set_child_alignment(1);

    auto* column = new kglui::widget("", anonymous, true, false, true, {0, 0});
    auto* icons = new kglui::widget("", anonymous, true, false, true, {0, 0});
    icons->set_layout_direction(1);
    auto* import_icon = new button("", base_id_ + import_button);
    import_icon->set_style(63);
    auto* export_icon = new button("", base_id_ + export_button);
    export_icon->set_style(62);
    icons->add_item(import_icon);
    icons->add_item(export_icon);
    column->add_item(icons);
    column->add_item(new line("", anonymous));

    auto* canvas_widget = new curve_editor_widget("curve_editor_widget", base_id_ + canvas);
    canvas_widget->set_size(500, 500);
    widget_ = canvas_widget;

    column->add_item(new slider("Divisions", base_id_ + divisions, widget_->grid_divisions(), 2, 100));
    column->add_item(new toggle("Enable Ease Points", base_id_ + ease_points, widget_->show_ease_points_));
    column->add_item(new button("Reset View", base_id_ + reset_view));
    column->add_item(new line("", anonymous));
    column->add_item(new slider_2d("Position", base_id_ + position_slider, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}));
    column->add_item(new line("", anonymous));
    column->add_item(new slider("Min X", base_id_ + min_x_slider, 0, 0, 500));
    column->add_item(new slider("Max X", base_id_ + max_x_slider, 1, 0, 500));
    column->add_item(new slider("Min Y", base_id_ + min_y_slider, 0, 0, 500));
    column->add_item(new slider("Max Y", base_id_ + max_y_slider, 1, 0, 500));
    column->add_item(new line("", anonymous));
    column->add_item(new button("Reset Curve", base_id_ + reset_curve_button));
    p->add_item(column);

    auto* scroller = new kglui::widget("", anonymous, true, false, true, {0, 0});
    const int side = 500 + 2 * scroller->get_edge_offset();
    scroller->set_min_size(side, side);
    scroller->set_max_size(side, side);
    scroller->add_item(canvas_widget);
    p->add_item(scroller);

    // Arrow keys step the current point, Shift for large steps; Page Down
    // and Page Up walk the points.
    struct binding {
        const char* name;
        int key;
        bool shift;
        std::int32_t offset;
        std::int32_t triggers;
    };
    const binding bindings[] = {
        {"Increase X Value (small step)", 39, false, 13, 6}, {"Decrease X Value (small step)", 37, false, 14, 6},
        {"Increase X Value (large step)", 39, true, 15, 6},  {"Decrease X Value (large step)", 37, true, 16, 6},
        {"Increase Y Value (small step)", 38, false, 17, 6}, {"Decrease Y Value (small step)", 40, false, 18, 6},
        {"Increase Y Value (large step)", 38, true, 19, 6},  {"Decrease Y Value (large step)", 40, true, 20, 6},
        {"Select Next Control Point", 34, false, 21, 2},     {"Select Previous Control Point", 33, false, 22, 2},
    };
    auto& ui = kglui_interface::instance();
    for (const binding& b : bindings)
        ui.add_item_shortcut(base_id_ + panel, shortcut(b.name, "Curve Editor", b.key, false, false, b.shift,
                                                        base_id_ + b.offset, b.triggers, false));
    ui.add_widget(p);
    p->set_visible(false);
}

// ---------------------------------------------------------------- events

void curve_editor_interface::zoom(const kglui::event& e)
{
    const double step = 0.1 * e.i_value;
    const auto grown = [&](int size) {
        const double s = size;
        const double next = s - std::trunc(500.0 / s * s * step);
        return static_cast<int>(std::clamp(next, 500.0, 5000.0));
    };
    const int w = grown(widget_->get_width());
    const int h = grown(widget_->get_height());
    widget_->set_size(w, h);
    if (kglui::container* parent = widget_->get_parent()) {
        if (std::isfinite(e.a_data) && std::isfinite(e.b_data)) {
            parent->set_horizontal_scroll_value(std::clamp(e.a_data / w, 0.0, 1.0));
            parent->set_scroll_value(std::clamp(e.b_data / h, 0.0, 1.0));
        }
    }
}

void curve_editor_interface::pan(const kglui::event& e)
{
    kglui::container* parent = widget_->get_parent();
    if (!parent || !std::isfinite(e.a_data) || !std::isfinite(e.b_data))
        return;
    const double w = widget_->get_width();
    const double h = widget_->get_height();
    parent->set_horizontal_scroll_value(
        std::clamp(scroll_value(parent->get_horizontal_scroll_bar()) - e.a_data / w, 0.0, 1.0));
    parent->set_scroll_value(std::clamp(scroll_value(parent->get_vertical_scroll_bar()) - e.b_data / h, 0.0, 1.0));
}

void curve_editor_interface::take_curve_text(const kglui::event& e)
{
    const auto it = curves_.find(e.i_value);
    if (it == curves_.end())
        return;
    curve_interface read;
    std::istringstream is(e.s_value);
    read.read_xml(is);
    it->second.curve.control_points_ = std::move(read.control_points_);
}

bool curve_editor_interface::on_event(const kglui::event& e)
{
    const std::int64_t k = static_cast<std::int64_t>(e.id) - base_id_;
    if (base_id_ < 0 || k < 2 || k > 25)
        return false;
    if (!widget_ && k >= 13 && k <= 23)
        return true;
    switch (k) {
    case canvas:
        if (!widget_)
            break;
        if (e.event_type == 26)
            zoom(e);
        else if (e.event_type == 8)
            pan(e);
        else if (e.event_type == 12)
            take_curve_text(e);
        break;
    case import_button:
        if (!e.network_event)
            open_import_dialog(e);
        break;
    case divisions:
        if (widget_ && std::isfinite(e.d_value) && std::abs(e.d_value) < 1e9)
            widget_->set_grid_divisions(static_cast<std::int32_t>(e.d_value));
        break;
    case position_slider:
        if (widget_ && min_x_ != max_x_ && min_y_ != max_y_) {
            widget_->set_current_point_position(
                {(e.a_data - min_x_) / (max_x_ - min_x_), (e.b_data - min_y_) / (max_y_ - min_y_)});
            widget_->save_current_point();
            if (const auto it = curves_.find(current_curve_id_); it != curves_.end())
                it->second.curve = widget_->curve_.curve;
        }
        break;
    case min_x_slider:
        min_x_ = e.d_value;
        break;
    case max_x_slider:
        max_x_ = e.d_value;
        break;
    case min_y_slider:
        min_y_ = e.d_value;
        break;
    case max_y_slider:
        max_y_ = e.d_value;
        break;
    case reset_curve_button:
        set_range(0, 1, 0, 1);
        reset_curve(current_curve_id_);
        refresh_widget();
        break;
    case export_button:
        if (!e.network_event)
            open_export_dialog(e);
        break;
    case ease_points:
        if (widget_)
            widget_->show_ease_points_ = e.b_value;
        break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20: {
        static constexpr double steps[8][2] = {{0.002, 0},  {-0.002, 0}, {0.02, 0},  {-0.02, 0},
                                               {0, 0.002},  {0, -0.002}, {0, 0.02},  {0, -0.02}};
        const auto& s = steps[k - first_key];
        widget_->move_current_control_point(s[0], s[1]);
        widget_->save_current_point();
        break;
    }
    case next_point:
    case previous_point: {
        const std::int32_t i = widget_->current_point_index_ + (k == next_point ? 1 : -1);
        if (i >= 0 && i < static_cast<std::int32_t>(widget_->curve_.curve.control_points_.size())) {
            widget_->current_point_index_ = i;
            widget_->saved_point_ = widget_->curve_.curve.control_points_[static_cast<std::size_t>(i)];
            widget_->refit_handles();
        }
        break;
    }
    case reset_view:
        widget_->set_size(500, 500);
        break;
    case import_result:
        if (!e.network_event)
            on_import(e.s_value);
        break;
    case export_result:
        if (!e.network_event)
            on_export(e.s_value);
        break;
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------- files

void curve_editor_interface::on_import(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        log_warning() << "curve_editor_interface::on_import : failted to open curve file";
        return;
    }
    crv_content content;
    if (!read_crv(in, content))
        return;
    min_x_ = content.min_x;
    max_x_ = content.max_x;
    min_y_ = content.min_y;
    max_y_ = content.max_y;
    const auto it = curves_.find(current_curve_id_);
    if (it == curves_.end())
        return;
    it->second.curve.control_points_ = std::move(content.points);
    refresh_widget();
}

void curve_editor_interface::on_export(const std::string& path)
{
    const auto it = curves_.find(current_curve_id_);
    if (it == curves_.end())
        log_warning() << "curve_editor_interface::get_curve : invalid curve id";
    export_crv(path, it == curves_.end() ? std::vector<control_point>{} : it->second.curve.control_points_);
}

void curve_editor_interface::open_file_dialog(const kglui::event& e, bool save)
{
    if (e.network_event)
        return;
    if (config_singleton::get_toggle(menu_cs_use_new_file_dialog)) {
        kglui::event result(33, base_id_ + (save ? export_result : import_result));
        kglui::open_folders_dialog(result, {{"Curve files (*.crv)", {"*.crv"}}}, system::get_current_directory(),
                                   save ? 3 : 0, save ? "Export curve" : "Import curve", save ? "Export" : "Import",
                                   false);
        return;
    }
    // From full screen the event comes back once the window has left it.
    if (kglui::kglui_interface::instance().push_event(e))
        return;
    if (save) {
        const std::string path =
            system::save_file_dialog({{"Curve files (crv)", "*.crv"}}, system::get_current_directory(), nullptr);
        if (!path.empty())
            on_export(path);
    } else {
        const std::string path =
            system::open_file_dialog({{"Curve files (.crv)", "*.crv"}, {"All Files", "*.*"}}, "", nullptr);
        if (!path.empty())
            on_import(path);
    }
}

void curve_editor_interface::open_import_dialog(const kglui::event& e) { open_file_dialog(e, false); }

void curve_editor_interface::open_export_dialog(const kglui::event& e) { open_file_dialog(e, true); }

} // namespace kesa::gl::splines
