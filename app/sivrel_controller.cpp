#include "app/sivrel_controller.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/data.h"
#include "app/sivrel_model.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/compression.h"
#include "kesa/undo_manager.h"

namespace kesa {

namespace {

// The toolkit calls plain functions; the one built controller answers them.
sivrel_controller* callback_target = nullptr;

// After the controller, events and mouse records go on to the handlers
// that were installed as the toolkit's own (the model's, once it has one).
void event_trampoline(const kglui::event& e)
{
    if (callback_target)
        callback_target->on_kglui_event(e);
    if (const auto& handler = kglui::kglui_interface::instance().event_handler)
        handler(e);
}

void mouse_data_trampoline(const kglui::mouse_data& record)
{
    kglui::mouse_data copy = record;
    if (callback_target)
        callback_target->on_mouse_data(copy);
    if (const auto& handler = kglui::kglui_interface::instance().mouse_data_handler)
        handler(copy);
}

/// The interface settings the controller answers itself, with the ranges
/// their controls offer.
struct interface_setting {
    int id;
    const char* label;
    double min;
    double max;
    void (*apply)(kglui::kglui_interface&, double);
};

const interface_setting interface_settings[] = {
    {292, "Snap distance", 0.0, 20.0,
     [](kglui::kglui_interface& ui, double v) { ui.set_snap_distance(static_cast<int>(std::lround(v))); }},
    {302, "Brightness", 0.1, 1.5, [](kglui::kglui_interface& ui, double v) { ui.set_global_brightness(v); }},
    {303, "Widget opacity", 0.0, 1.0,
     [](kglui::kglui_interface& ui, double v) { ui.set_widget_opacity(v); }},
    {337, "Display Scale", 0.1, 3.0,
     [](kglui::kglui_interface& ui, double v) { ui.set_ui_scale(static_cast<float>(v)); }},
};

constexpr kglui::rgba first_accent_colour{0.1058, 0.349, 0.9411, 1.0};
constexpr kglui::rgba second_accent_colour{0.1764, 0.8, 0.8274, 1.0};
constexpr std::int32_t undo_panel_id = 120300000;
constexpr int text_colour_button = 309;
constexpr int text_colour_chosen = 310;

double numeric_value(const kglui::event& e)
{
    switch (e.value_type) {
    case 2: return e.i_value;
    case 3: return e.b_value ? 1.0 : 0.0;
    default: return e.d_value;
    }
}

} // namespace

sivrel_controller::~sivrel_controller()
{
    if (callback_target != this)
        return;
    callback_target = nullptr;
    auto& ui = kglui::kglui_interface::instance();
    if (ui.event_callback == &event_trampoline)
        ui.event_callback = nullptr;
    if (ui.mouse_data_callback == &mouse_data_trampoline)
        ui.mouse_data_callback = nullptr;
}

void sivrel_controller::build()
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_ != 0"))
        return;
    auto& ui = kglui::kglui_interface::instance();
    ui.set_theme_colors(ui.theme_color(), first_accent_colour, second_accent_colour);
    callback_target = this;
    ui.event_callback = &event_trampoline;
    ui.mouse_data_callback = &mouse_data_trampoline;
    undo_manager::instance().build_panel(undo_panel_id);
    // Panels open on demand, from the menus or a saved workspace.
    ui.hide_all_widgets();
    built_ = true;
}

void sivrel_controller::set_ui_visible(int visible)
{
    ui_visible_ = visible;
    kglui::kglui_interface::instance().set_ui_shown(visible != 0);
}

// The recorder and the scheduler have no panels of their own yet; the
// scene editor lays its panels out again.
void sivrel_controller::refresh_panel(std::int32_t id)
{
    if (!KESA_ASSERT(model_ != nullptr, "sivrel_model_ != 0"))
        return;
    if (id == 120000000)
        model_->get_data().get_scene().editor().reapply_panel_sizes();
    ++panel_refresh_count_;
    refresh_all_menus();
}

void sivrel_controller::refresh_panels()
{
    if (!KESA_ASSERT(model_ != nullptr, "sivrel_model_ != 0"))
        return;
    refresh_all_menus();
    model_->get_data().get_scene().editor().reapply_panel_sizes();
    ++panel_refresh_count_;
}

bool sivrel_controller::save_workspace(int slot)
{
    auto& ui = kglui::kglui_interface::instance();
    if (!ui.is_ui_shown())
        return false;
    return ui.store_workspace(slot);
}

std::string sivrel_controller::make_kglui_save(const std::vector<int>& ids)
{
    std::ostringstream description;
    kglui::kglui_interface::instance().write_interface_xml(description, ids);
    std::istringstream text(description.str());
    std::string packed;
    if (system::compress_stream(text, packed, 1) != 0)
        return std::string();
    return "<kglui_save> " + std::to_string(packed.size()) + " " + packed;
}

void sivrel_controller::on_kglui_event(const kglui::event& e)
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_ != 0"))
        return;
    apply_interface_setting(e);
    // Every event goes on to the model, the settings above included.
    model_->on_kglui_event(e);
}

void sivrel_controller::apply_interface_setting(const kglui::event& e)
{
    auto& ui = kglui::kglui_interface::instance();
    if (e.id == text_colour_button) {
        const kglui::rgba& current = ui.text_color();
        ui.show_color_picker("Text Color", current, text_colour_chosen, "", kglui::invalid_id, "");
        return;
    }
    if (e.id == text_colour_chosen) {
        // Like the settings below, a colour from another server or a cue
        // may hold what the picker cannot give.
        const double channels[] = {e.a_data, e.b_data, e.c_data};
        kglui::rgba colour = ui.text_color();
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(channels[i])) {
                log_warning() << "sivrel_controller - \"Text Color\" refused a value that is not a number.";
                return;
            }
            colour[static_cast<std::size_t>(i)] = std::clamp(channels[i], 0.0, 1.0);
        }
        ui.set_text_color(colour);
        return;
    }
    for (const interface_setting& setting : interface_settings) {
        if (setting.id != e.id)
            continue;
        const double value = numeric_value(e);
        // Settings also arrive from other servers and recorded cues: a
        // value the control cannot give is refused or brought into range.
        if (!std::isfinite(value)) {
            log_warning() << "sivrel_controller - \"" << setting.label << "\" refused a value that is not a number.";
            return;
        }
        setting.apply(ui, std::clamp(value, setting.min, setting.max));
        return;
    }
}

void sivrel_controller::on_mouse_data(kglui::mouse_data& record)
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_ != 0"))
        return;
    if (record.item_id != no_widget_item)
        return;
    const sivrel_data* local = model_->get_data().find_sivrel_data(model_->get_data().local_sivrel_id);
    const int arrangement = local ? local->options.view_arrangement : 1;
    if (arrangement == 5) {
        record.x -= record.viewport[2] / 2;
        record.viewport[2] /= 2;
    } else if (arrangement != 3) {
        return;
    }
    record.item_id = scene_3d_view_item;
    record.flag = true;
}

void sivrel_controller::on_mouse(std::uint32_t message, std::uint64_t /*wparam*/, std::int64_t /*lparam*/,
                                 int /*client_width*/, int /*client_height*/, int /*left*/, int /*top*/)
{
    if (model_) {
        const std::int32_t throttle = model_->get_data().update_throttle;
        if (throttle == 1 || throttle == 2)
            return;
    }
    last_mouse_message_ = message;
    ++input_count_;
}

} // namespace kesa
