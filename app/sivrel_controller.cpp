#include "app/sivrel_controller.h"

#include <algorithm>
#include <cmath>

#include "app/data.h"
#include "app/sivrel_model.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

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
    callback_target = this;
    ui.event_callback = &event_trampoline;
    ui.mouse_data_callback = &mouse_data_trampoline;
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

void sivrel_controller::on_kglui_event(const kglui::event& e)
{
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
        setting.apply(kglui::kglui_interface::instance(), std::clamp(value, setting.min, setting.max));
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
