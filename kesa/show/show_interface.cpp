#include "kesa/show/show_interface.h"
#include "kesa/show/panel_lookup.h"
#include "kesa/show/time_follow.h"

#include <cmath>

#include "kesa/color_correction_interface.h"
#include "kesa/cue_interface.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/input_device/input_device_manager.h"
#include "kesa/log_stream.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/render_job.h"
#include "kesa/show/sequence.h"
#include "kesa/show/time_code_source.h"
#include "kesa/signal.h"
#include "kesa/timing/measurement.h"

namespace kesa::show {

show_interface::show_interface() : single_thread_observer("MEDIA_TASK_MANAGER")
{
    register_callbacks();
}

void show_interface::register_callbacks()
{
    sequence_interface& si = show_data_.sequence_interface_;
    cue_interface::instance().cue_event_callback.set(this, [this, &si](const std::string& name, std::int32_t v) {
        show_event_handler(name, si.clip_kind_in_use(clip_kind::cue) ? clip_kind::cue : -1, v);
    });
    input_device::input_device_manager::instance().device_event_callback.set(
        this, [this, &si](const std::string& name, std::int32_t v) {
            show_event_handler(name, si.clip_kind_in_use(clip_kind::input_device) ? clip_kind::input_device : -1, v);
        });
    cue_interface::instance().cue_ids_provider.set(this, [&si] {
        std::set<std::int32_t> ids;
        si.for_each_clip([&](layer_container& clip) {
            if (clip.media_mode() == clip_kind::cue)
                ids.insert(clip.state_.cue_id);
            return true;
        });
        return ids;
    });

    auto handler = [this](type::show_update_event& e) { on_show_update_event(e); };
    show_controller& c = show_controller_;
    const std::array<show_controller_module*, 8> binding_order{
        &c.layer_interface_, &c.rendering_interface_, &c.media_file_interface_,   &c.time_line_,
        &c.time_code_interface_, &c.keyframe_editor_, &c.preview_window_manager_, &c.clip_creator_};
    for (show_controller_module* m : binding_order)
        m->update_callback_func_ = handler;
    for (show_controller_module* m : binding_order)
        m->set_show_data(&show_data_);

    c.layer_interface_.preview_window_manager_ = &c.preview_window_manager_;
    c.time_line_.keyframe_editor_ = &c.keyframe_editor_;
    c.time_line_.clip_creator_ = &c.clip_creator_;
    render_job_ = std::make_unique<render_job>();
    c.rendering_interface_.job_ = render_job_.get();
    c.rendering_interface_.time_line_ = &c.time_line_;

    color_correction_interface::instance().show_update_callback.set(this, handler);

    // The time code chase starts and pauses the show as the transport
    // toggles would: through the toolkit, on the main thread.
    const auto post_transport = [this](std::int32_t offset, const char* text) {
        return [this, offset, text] {
            kglui::event e(3, event_base_id_ + offset);
            e.event_name = text;
            kglui::kglui_interface::instance().queue_event(e);
        };
    };
    show_transport() = {post_transport(1242, "Play"), post_transport(1243, "Pause"), this};
    install_time_follow_hooks();
}

void show_interface::remove_callbacks()
{
    // The services are destroyed after the application: they must not keep
    // a way back into this show.
    if (cue_interface::has_instance()) {
        cue_interface::instance().cue_event_callback.remove(this);
        cue_interface::instance().cue_ids_provider.remove(this);
    }
    if (input_device::input_device_manager::has_instance())
        input_device::input_device_manager::instance().device_event_callback.remove(this);
    if (color_correction_interface::has_instance())
        color_correction_interface::instance().show_update_callback.remove(this);
    if (show_transport().owner == this)
        show_transport() = {};
}

show_interface::~show_interface()
{
    timing::scoped_duration duration("~show_interface()", 0);
    remove_callbacks();
    second_token_.reset();
    first_token_.reset();
}

void show_interface::handle_notification(const observable* subject, std::shared_ptr<notification> n)
{
    static_cast<void>(subject);
    auto* task = dynamic_cast<media_task_notification*>(n.get());
    if (!task || task->type != media_task_notification_type)
        return;
    refresh_media_clips(task->media_name);
}

std::int32_t show_interface::refresh_media_clips(const std::string& media_name)
{
    std::int32_t marked = 0;
    show_data_.sequence_interface_.for_each_clip([&](layer_container& clip) {
        if (clip.state_.media_name == media_name) {
            clip.refresh_ = true;
            ++marked;
        }
        return true;
    });
    return marked;
}

namespace {

/// The show's main panel, counted from the application's control id base.
constexpr std::int32_t show_panel_id_offset = 51300001;
constexpr int container_item_type = 9;

} // namespace

void show_interface::reset()
{
    sequence_interface& sequences = show_data_.sequence_interface_;
    sequences.clear_sequences();
    sequences.add_sequence(true);
    if (show_data_.time_code_data_)
        show_data_.time_code_data_->clear();
    update_flags = 0xFFFFFFFFu;
}

bool show_interface::is_show_panel_shown() const
{
    return is_container_shown(control_id_base_ + show_panel_id_offset);
}

bool is_container_shown(std::int32_t id)
{
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    const kglui::item* panel = ui.get_widget(id, container_item_type);
    for (kglui::container* w : ui.widgets()) {
        if (panel)
            break;
        panel = w->find_by_id(id, container_item_type);
    }
    return panel && kglui::item::is_shown(panel);
}

void show_interface::update_time()
{
    ++clock_steps_;
    timing::time now;
    show_data_.show_clock_.current_time(now);
    if (now != last_time_) {
        last_time_ = now;
        show_controller_.time_line_.time_current = now;
    }
}

void show_interface::on_show_update_event(type::show_update_event& e)
{
    ++update_events_;
    if (e.value == 3 && e.payload) {
        const double speed = *static_cast<const double*>(e.payload);
        if (!std::isfinite(speed)) {
            log_error() << "show: a play speed that is not a number is ignored";
            return;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(show_data_.show_clock_.mutex());
            show_data_.show_clock_.set_speed(speed);
        }
        show_controller_.time_line_.set_play_speed(speed);
        show_controller_.layer_interface_.set_speed(speed);
    } else if (e.value == 8 && e.payload) {
        const std::int32_t clip_id = *static_cast<const std::int32_t*>(e.payload);
        if (sequence* seq = show_data_.sequence_interface_.current_sequence())
            if (auto clip = seq->find_container(clip_id))
                show_controller_.layer_interface_.apply_media_size(clip);
    }
}

void show_interface::show_event_handler(const std::string&, std::int32_t kind, std::int32_t)
{
    ++show_events_;
    last_event_kind_ = kind;
}

} // namespace kesa::show
