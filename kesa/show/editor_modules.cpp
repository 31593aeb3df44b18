#include "kesa/show/editor_modules.h"

#include "kesa/audio/ltc_decoder.h"
#include "kesa/color_correction_interface.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/player.h"
#include "kesa/show/show_callbacks.h"
#include "kesa/show/show_data.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/measurement.h"

namespace kesa::show {

void show_controller_module::call_update_callback(type::show_update_event& e)
{
    if (!report_assertion(static_cast<bool>(update_callback_func_), "(bool)update_callback_func_",
                          "kesa/show/show_controller_module_impl", __LINE__,
                          "show_controller_modulecall_update_callback : callback not valid"))
        return;
    update_callback_func_(e);
}

void show_controller_module::call_update_callback(std::int64_t kind, std::uint32_t sender_bits)
{
    type::show_update_event e;
    e.value = kind;
    e.module_types = sender_bits;
    call_update_callback(e);
}

void show_controller_module::call_update_callback(std::int64_t value)
{
    call_update_callback(value, sender_bit(get_module_type()));
}

void module_panel::release()
{
    if (panel && !owned_elsewhere)
        kglui::kglui_interface::instance().remove_widget(panel, true);
    panel = nullptr;
}

layer_interface::layer_interface() : undoable_module("Clip_Editor")
{
    flags_ = 0xffu;
    color_correction_interface::instance().exposed_parameter_callback.set(
        this, [this](auto_parameter*, const exposable_callback_event&) { ++exposed_parameter_events_; });
}

layer_interface::~layer_interface()
{
    timing::scoped_duration duration("~layer_interface()", 0);
    // The service outlives the editor: a later event must not reach it.
    if (color_correction_interface::has_instance())
        color_correction_interface::instance().exposed_parameter_callback.remove(this);
    panel_.release();
    shared_a_.reset();
    shared_b_.reset();
    shared_c_.reset();
}

time_line::time_line() : undoable_module("Timeline"), audio_preview_(std::make_unique<media::player>(true)) {}

time_line::~time_line()
{
    panel_.release();
    for (auto& w : owned_widgets_)
        w.reset();
    for (auto& s : shared_)
        s.reset();
    audio_preview_.reset();
}

time_code_interface::time_code_interface() : texture_(std::make_unique<gl::texture_rectangle>(true)) {}

time_code_interface::~time_code_interface()
{
    stop_inputs();
    leave_time_code_list();
}

void time_code_interface::set_show_data(show_data* data)
{
    show_controller_module::set_show_data(data);
    leave_time_code_list();
    if (!data || !data->time_code_data_)
        return;
    observed_ = data->time_code_data_;
    observer_key_ = observed_->add_observer([this] { ++list_changes_; });
}

void time_code_interface::leave_time_code_list()
{
    // The list is shared with the media effects and may outlive this module.
    if (observed_)
        observed_->remove_observer(observer_key_);
    observed_.reset();
    observer_key_ = -1;
}

void time_code_interface::stop_inputs()
{
    clear_decoders();
}

void time_code_interface::clear_decoders()
{
    decoders_.clear();
}

bool time_code_interface::add_decoder(std::int32_t id)
{
    if (decoders_.count(id))
        return false;
    decoders_[id] = std::make_shared<audio::ltc_decoder>();
    return true;
}

std::shared_ptr<type::time_code_parameters> time_code_interface::add_time_code_parameters()
{
    if (!show_data_ || !show_data_->time_code_data_)
        return nullptr;
    auto source = show_data_->time_code_data_->add_parameters();
    if (!source)
        return nullptr;
    if (add_decoder(source->id))
        current_id_ = source->id;
    else
        log_warning("show") << "time_code_interface::add_time_code_parameters : time code decoder already exist";
    return source;
}

rendering_interface::rendering_interface()
    : texture_(std::make_unique<gl::texture_rectangle>(true)), started_ms_(timing::get_time_ms()),
      last_ms_(started_ms_)
{
}

rendering_interface::~rendering_interface()
{
    texture_->reset();
    framebuffer_.reset();
}

void rendering_interface::set_show_data(show_data* data)
{
    show_controller_module::set_show_data(data);
    sequence_interface_ = data ? &data->sequence_interface_ : nullptr;
}

keyframe_editor::keyframe_editor() : undoable_module("Keyframe_Editor") {}

keyframe_editor::~keyframe_editor()
{
    for (auto& curve : curves_) {
        curve.panel.release();
        curve.widget = nullptr;
        curve.shared.reset();
    }
}

preview_window_manager::preview_window_manager()
    : undoable_module("Preview_Window"), texture_(std::make_unique<gl::texture_2d>(true))
{
}

preview_window_manager::~preview_window_manager()
{
    shared_.reset();
}

clip_creator::clip_creator() : undoable_module("Clip Creator") {}

namespace {
kglui::combo* make_combo(const std::string& name, int id, std::initializer_list<std::pair<const char*, int>> entries,
                         const char* tooltip)
{
    auto* c = new kglui::combo(name, id);
    for (const auto& [text, value] : entries)
        c->add_entry(text, value);
    if (tooltip)
        c->set_tooltip(tooltip);
    return c;
}
} // namespace

void clip_creator::build_option_cell(std::int32_t column, kglui::container& cell, const std::string& row_text) const
{
    const int b = base_event_id_;
    switch (column) {
    case 0:
        cell.add_item(new kglui::label("-", b + 11));
        cell.add_item(new kglui::toggle("", b + 12));
        break;
    case 1:
        cell.add_item(new kglui::combo("Media", b + 13));
        break;
    case 2:
        cell.add_item(make_combo("In Point", b + 14,
                                 {{"Playhead Front", 0}, {"Playhead Back", 1}, {"Playhead Mid", 2}, {"Set Manually", 3}},
                                 "Set where the clip will be created on the timeline.\n\nPlayhead Front: The IN point "
                                 "is on the playhead\nPlayhead Back: The OUT point is on the playhead\nPlayhead Mid: "
                                 "The playhead is centered on the clip\nManually: Manually set a specific time"));
        cell.add_item(new kglui::slider_ltc("In Point", b + 15, 0, 0, 100));
        break;
    case 3:
        cell.add_item(make_combo("Duration", b + 16, {{"Default", 0}, {"Set Manually", 2}},
                                 "Set the duration of the clip.\n\nDefault: Use the default duration in "
                                 "Settings->Timeline or media length for medias\nMedia Length: Use the selected media "
                                 "duration (Media clips only)Manually: Manually set a specific duration time"));
        cell.add_item(new kglui::slider_ltc("Duration", b + 17, 0, 0, 100));
        break;
    case 4:
        cell.add_item(make_combo("Layer", b + 18, {{"New", 0}, {"First", 1}, {"Last", 2}, {"Set Manually", 3}},
                                 "Select the layer on which the clip will be created.\n\nNew: Append a new "
                                 "layer\nFirst: First layer of the screen\nLast: Last layer of the screen\nManually: "
                                 "Manually select a layer"));
        cell.add_item(new kglui::combo("Layer", b + 19));
        break;
    default:
        break;
    }
    cell.set_text(row_text);
    cell.compute_layout();
}

namespace {
preview_window* window_at(std::vector<preview_window>& windows, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= windows.size())
        return nullptr;
    return &windows[static_cast<std::size_t>(index)];
}
} // namespace

void preview_window_manager::set_preview_window_size(const std::array<double, 2>& size, std::int32_t window)
{
    if (preview_window* w = window_at(windows_, window))
        w->preview_window_size = size;
}

void preview_window_manager::set_canvas_manipulation_tool(std::int32_t tool, std::int32_t window)
{
    if (preview_window* w = window_at(windows_, window))
        w->canvas_manipulation_tool = tool;
}

} // namespace kesa::show
