#include "kesa/show/screen_media_patterns.h"

#include <algorithm>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/log_stream.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/string_utils.h"

namespace kesa::show {

screen_media_result match_screen_media_patterns(const sequence& seq, const std::vector<std::string>& names)
{
    screen_media_result out;
    out.unmatched = names;
    for (const sub_sequence* screen : seq.sub_sequences_) {
        // An empty pattern would match every name: such a screen takes nothing.
        if (!screen || screen->media_pattern.empty())
            continue;
        const auto found = std::find_if(out.unmatched.begin(), out.unmatched.end(), [&](const std::string& name) {
            return string_utils::contains_all_words(name, screen->media_pattern, true, ',');
        });
        if (found == out.unmatched.end())
            continue;
        out.matched.push_back({screen->sequence_id, *found});
        out.unmatched.erase(found);
    }
    return out;
}

std::string unmatched_media_message(const std::vector<std::string>& names)
{
    std::string text = "No Screen Media Pattern is matching these medias:\n";
    for (const std::string& name : names)
        text += "\n" + name;
    return text;
}

screen_media_result apply_screen_media_patterns(show_interface& show, const std::vector<std::string>& names)
{
    const sequence* current = show.show_data_.sequence_interface_.current_sequence();
    if (!current || names.empty())
        return {};
    screen_media_result result = match_screen_media_patterns(*current, names);
    if (!result.matched.empty()) {
        clip_creator& creator = show.show_controller_.clip_creator_;
        for (const auto& m : result.matched)
            creator.pending_media_.push_back(m.media_name);
        creator.show_window(true);
    }
    if (!result.unmatched.empty()) {
        const std::string text = unmatched_media_message(result.unmatched);
        log_warning("show") << text;
        if (kglui::kglui_interface::has_instance())
            kglui::kglui_interface::instance().show_information_box(text, false, false);
    }
    return result;
}

} // namespace kesa::show
