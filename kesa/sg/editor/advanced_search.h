// The scene editor's "3D Scene Advanced Search" window: a search text, a
// toggle that limits the search to objects, and the list of the scene's
// primitives whose label or mesh name holds every word of the text. Another
// component (the media library) can feed it texts to look for. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/signal.h"

namespace kesa::kglui {
class container;
} // namespace kesa::kglui

namespace kesa::sg {

class scene_graph;

/// Offsets from the search's base id.
inline constexpr std::int32_t search_window_offset = 401;
inline constexpr std::int32_t search_text_offset = 402;
inline constexpr std::int32_t search_objects_only_offset = 403;
inline constexpr std::int32_t search_results_offset = 407;
/// The result list never shows fewer rows.
inline constexpr std::size_t search_min_rows = 10;

/// The editor's search component.
struct scene_search {
    std::int32_t id_base_ = kglui::invalid_id;
    scene_graph* sg_ = nullptr;
    std::string search_text_;
    bool objects_only_ = false;
    /// Ids listed in the results, in scene order.
    std::vector<std::int32_t> result_ids_;
    /// The subscription to the component that feeds texts.
    std::unique_ptr<signal_token_base> source_token_;
};

/// The ids of the scene's primitives (objects only when asked) whose label
/// or mesh name holds every space-separated word of `text`, case aside;
/// every candidate for an empty text.
std::vector<std::int32_t> match_primitives(scene_graph& sg, const std::string& text, bool objects_only);

/// Fills a new window: the search text (+402), the objects toggle (+403) and
/// the result list (+407).
void build_advanced_search_panel(kglui::container& window, std::int32_t base);
/// Recomputes the results and shows them, with the text and the toggle, in
/// the window when it exists (at least `search_min_rows` rows).
void refresh_advanced_search(scene_search& search);
/// Builds the window once (centred), refreshes it, shows it in front.
kglui::container* open_advanced_search(scene_search& search);
/// The window's text and toggle events; false for other ids.
bool handle_search_event(scene_search& search, const kglui::event& e);
/// Every text `source` sends opens the window, searches for it among all
/// primitives (the toggle off) through the window's own events.
void connect_search_source(scene_search& search, signal<std::string>& source);

} // namespace kesa::sg
