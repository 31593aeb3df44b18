#include "kesa/sg/editor/advanced_search.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {

namespace {

constexpr int object_kind = 0;
constexpr int list_kind = 13;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

kglui::container* find_window(const scene_search& search)
{
    if (!kglui::kglui_interface::has_instance())
        return nullptr;
    return kglui::kglui_interface::instance().get_widget(search.id_base_ + search_window_offset, 0);
}

} // namespace

std::vector<std::int32_t> match_primitives(scene_graph& sg, const std::string& text, bool objects_only)
{
    std::vector<std::string> words;
    std::istringstream split(lower(text));
    for (std::string word; split >> word;)
        words.push_back(word);
    std::vector<std::int32_t> ids;
    for (primitive* p : sg.get_all_primitives()) {
        if (!p || (objects_only && p->type() != object_kind))
            continue;
        const std::string haystack = lower(p->get_label() + " " + p->get_model_name());
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& w) { return haystack.find(w) != std::string::npos; }))
            ids.push_back(p->get_id());
    }
    return ids;
}

void build_advanced_search_panel(kglui::container& window, std::int32_t base)
{
    auto* text = new kglui::label("", base + search_text_offset);
    text->set_style(15);
    text->set_editable(true);
    text->set_size(256, kglui::default_item_height);
    text->set_tooltip("Search for Objects");
    window.add_item(text);
    window.add_item(new kglui::toggle("Objects Only", base + search_objects_only_offset));
    auto* results = new kglui::list("Results", base + search_results_offset);
    results->set_row_size(256, 20);
    window.add_item(results);
}

void refresh_advanced_search(scene_search& search)
{
    search.result_ids_ = search.sg_ ? match_primitives(*search.sg_, search.search_text_, search.objects_only_)
                                    : std::vector<std::int32_t>{};
    kglui::container* window = find_window(search);
    if (!window)
        return;
    const std::int32_t b = search.id_base_;
    window->set_item_text(b + search_text_offset, search.search_text_, false);
    window->set_toggle_state(b + search_objects_only_offset, search.objects_only_, false);
    auto* results = dynamic_cast<kglui::list*>(window->find_by_id(b + search_results_offset, list_kind));
    if (!results)
        return;
    results->clear();
    const std::size_t rows = std::max(search.result_ids_.size(), search_min_rows);
    for (std::size_t i = 0; i < rows; ++i) {
        primitive* p = i < search.result_ids_.size() && search.sg_ ? search.sg_->get_primitive(search.result_ids_[i])
                                                                   : nullptr;
        results->append_list_item(new kglui::list_item(p ? p->get_label() : "", p ? p->get_id() : -1));
    }
}

kglui::container* open_advanced_search(scene_search& search)
{
    if (!kglui::kglui_interface::has_instance())
        return nullptr;
    auto& ui = kglui::kglui_interface::instance();
    kglui::container* window = find_window(search);
    if (!window) {
        window = new kglui::widget("3D Scene Advanced Search", search.id_base_ + search_window_offset, true, true,
                                   false, {0, 0});
        build_advanced_search_panel(*window, search.id_base_);
        ui.add_widget(window);
        ui.center_widget(window);
    }
    refresh_advanced_search(search);
    window->set_visible(true);
    ui.set_foreground_container(window);
    return window;
}

bool handle_search_event(scene_search& search, const kglui::event& e)
{
    const std::int64_t offset = static_cast<std::int64_t>(e.id) - search.id_base_;
    if (offset == search_text_offset)
        search.search_text_ = e.s_value;
    else if (offset == search_objects_only_offset)
        search.objects_only_ = e.b_value;
    else
        return false;
    refresh_advanced_search(search);
    return true;
}

void connect_search_source(scene_search& search, signal<std::string>& source)
{
    search.source_token_ = source.connect([&search](std::string text) {
        kglui::container* window = open_advanced_search(search);
        if (!window)
            return;
        auto& ui = kglui::kglui_interface::instance();
        const std::int32_t b = search.id_base_;
        window->set_item_text(b + search_text_offset, text, false);
        kglui::event typed(0, b + search_text_offset);
        typed.s_value = text;
        ui.dispatch_event(typed);
        window->set_toggle_state(b + search_objects_only_offset, false, false);
        kglui::event all(0, b + search_objects_only_offset, false);
        ui.dispatch_event(all);
    });
}

} // namespace kesa::sg
