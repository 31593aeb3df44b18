#include "kesa/show/media_binding.h"

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/media/media_system.h"
#include "kesa/show/sequence.h"
#include "kesa/threading/action_queue.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/screen_media_patterns.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"

namespace kesa::show {

namespace {
void post(const kglui::event& e)
{
    // Without a toolkit (a server run without interface) there is no panel to tell.
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().queue_event(e);
}
/// The show's connections as one token. Jobs queued for the main thread
/// hold only a weak reference to `alive`, which goes with the token.
class media_connections : public signal_token_base {
public:
    std::vector<signal_token_ptr> tokens;
    std::shared_ptr<show_interface*> alive;
};

} // namespace

clip_offer_events offer_clip_source(const time_line& line, std::int32_t kind, const std::string& name,
                                    std::int32_t number)
{
    clip_offer_events out{kglui::event(3, line.base_event_id_ + clip_kind_control_offset, kind),
                          kglui::event(3, line.base_event_id_ + clip_source_control_offset, number)};
    out.source.s_value = name;
    // The kind first: choosing it rebuilds the source control that takes the name.
    post(out.kind);
    post(out.source);
    return out;
}

clip_offer_events offer_media(const show_interface& show, const std::string& name)
{
    const bool offered = show.show_data_.sequence_interface_.clip_kind_in_use(clip_kind::media);
    return offer_clip_source(show.show_controller_.time_line_, offered ? clip_kind::media : -1, name, -1);
}

kglui::event forward_media_event(const show_interface& show, const kglui::event& e)
{
    kglui::event copy(e);
    copy.id = show.event_base_id_ + media_event_offset;
    post(copy);
    return copy;
}

kglui::event post_media_names(const show_interface& show, const std::vector<std::string>& names)
{
    kglui::event e(3, show.event_base_id_ + media_names_offset);
    e.event_name = join_media_names(names);
    post(e);
    return e;
}

signal_token_ptr bind_media_system(show_interface& show, media::media_system& system, signal_token_ptr also_held,
                                   std::weak_ptr<show_interface*>* alive_out)
{
    auto bundle = std::make_unique<media_connections>();
    bundle->alive = std::make_shared<show_interface*>(&show);
    if (alive_out)
        *alive_out = bundle->alive;
    if (also_held)
        bundle->tokens.push_back(std::move(also_held));
    show_interface* s = &show;
    bundle->tokens.push_back(system.media_event_signal.connect([s](const kglui::event& e) { forward_media_event(*s, e); }));
    bundle->tokens.push_back(
        system.media_names_signal.connect([s](const std::vector<std::string>& names) { post_media_names(*s, names); }));
    const std::weak_ptr<show_interface*> alive = bundle->alive;
    bundle->tokens.push_back(system.media_offered_signal.connect([alive](const std::string& name) {
        // The time line is the main thread's: the offer waits for it.
        action_queue::instance().run_or_post([alive, name] {
            if (const auto show = alive.lock())
                offer_media(**show, name);
        });
    }));
    bundle->tokens.push_back(system.media_added_signal.connect([alive](const std::vector<std::string>& names) {
        // The clip creator and the information box are the main thread's.
        action_queue::instance().run_or_post([alive, names] {
            if (const auto show = alive.lock())
                apply_screen_media_patterns(**show, names);
        });
    }));
    bundle->tokens.push_back(system.media_list_changed_signal.connect([alive](const std::string&) {
        action_queue::instance().run_or_post([alive] {
            const auto show = alive.lock();
            if (!show)
                return;
            if (sequence* current = (*show)->show_data_.sequence_interface_.current_sequence())
                current->update_data();
        });
    }));
    return bundle;
}

} // namespace kesa::show
