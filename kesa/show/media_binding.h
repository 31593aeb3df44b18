// What the show does with the media system's notices and with sources the
// cue and input device services offer: they become the show's own events,
// posted to the toolkit for the show's panels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/signal.h"

namespace kesa::media {
class media_system;
}

namespace kesa::show {

class show_interface;
class time_line;

/// Control id offsets from the show's event base.
inline constexpr int media_event_offset = 1277;
inline constexpr int media_names_offset = 1281;

/// The time line's clip creation controls, from its control id base.
inline constexpr int clip_source_control_offset = 51200002;
inline constexpr int clip_kind_control_offset = 51200004;

/// The two events that prepare a clip creation from an offered source: the
/// kind control's (value `kind`, -1 when the creation controls do not
/// offer that kind), then the source control's carrying the name (text
/// value) and the number (int value). Posted to the toolkit when there is one.
struct clip_offer_events {
    kglui::event kind;
    kglui::event source;
};
clip_offer_events offer_clip_source(const time_line& line, std::int32_t kind, const std::string& name,
                                    std::int32_t number);
/// A media offered by the media system: kind Media when the show's clips
/// use it, number -1.
clip_offer_events offer_media(const show_interface& show, const std::string& name);

/// A copy of the media system's event under the show's media control id,
/// posted to the toolkit when there is one; returns the copy.
kglui::event forward_media_event(const show_interface& show, const kglui::event& e);
/// An event under the show's media-names control id carrying the names
/// joined by "|", posted likewise; returns it.
kglui::event post_media_names(const show_interface& show, const std::vector<std::string>& names);

/// Connects the show to the media system's notices: media events are
/// forwarded and media names posted (both through the toolkit's queue), an
/// offered media prepares a clip creation, new media meet the screens'
/// media patterns (on the main thread), and a changed media list
/// refreshes the current sequence on the main thread. The returned token
/// also holds `also_held`; releasing it disconnects everything, and a
/// refresh still queued then finds the show gone and does nothing.
// `alive_out`, when given, receives a handle that expires with the returned token, so hooks the
// media system keeps past the show can tell the show is gone.
signal_token_ptr bind_media_system(show_interface& show, media::media_system& system, signal_token_ptr also_held,
                                   std::weak_ptr<show_interface*>* alive_out = nullptr);

} // namespace kesa::show
