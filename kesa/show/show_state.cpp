#include "kesa/show/show_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

#include "kesa/cue_interface.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/media/media_system.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/media_binding.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/keyframe_view.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "kesa/show/timeline_widgets.h"

namespace kesa::show {

namespace {

constexpr std::int32_t time_line_refresh_bit = 1;

void write_entry(std::ostream& os, const char* key, const std::string& value)
{
    os << "<" << key << ">\n" << value << "\n</" << key << ">\n";
}

template <class T>
std::string text_of(T value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

/// The value of one key of a show state text; `std::nullopt` when absent.
struct state_values {
    std::map<std::string, std::string> by_key;
    static state_values parse(const std::string& text)
    {
        state_values out;
        std::istringstream is(text);
        std::string line;
        std::string open;
        std::string value;
        bool in_value = false;
        while (std::getline(is, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (open.empty()) {
                if (line.size() > 2 && line.front() == '<' && line.back() == '>' && line[1] != '/') {
                    open = line.substr(1, line.size() - 2);
                    value.clear();
                    in_value = false;
                }
                continue;
            }
            if (line == "</" + open + ">") {
                out.by_key[open] = value;
                open.clear();
                continue;
            }
            if (!in_value) {
                value = line;
                in_value = true;
            }
        }
        return out;
    }
};

/// Reads a whole value: an int, a 0/1 flag or a finite double.
template <class T>
bool read_whole(const std::string& text, T& out)
{
    std::istringstream is(text);
    T v{};
    if (!(is >> v))
        return false;
    is >> std::ws;
    if (!is.eof())
        return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v))
            return false;
    }
    out = v;
    return true;
}

template <class T>
bool take(const state_values& values, const char* key, T& out)
{
    auto it = values.by_key.find(key);
    if (it == values.by_key.end())
        return true;
    if (read_whole(it->second, out))
        return true;
    log_error() << "show state: the value of \"" << key << "\" cannot be read: \"" << it->second << "\"";
    return false;
}

kglui::item* find_in(kglui::item* parent, std::int32_t id)
{
    auto* c = dynamic_cast<kglui::container*>(parent);
    return c ? c->find_by_id(id, 0) : nullptr;
}

void set_visible(kglui::item* it, bool on)
{
    if (it)
        it->set_visible(on);
}

void enable_item(kglui::item* it, bool on)
{
    if (it)
        it->set_enabled(on);
}

media_size_lookup& size_lookup()
{
    static media_size_lookup lookup;
    return lookup;
}

/// The sequence and sub-sequence that hold a clip, or nulls.
std::pair<sequence*, sub_sequence*> owners_of(sequence_interface& list, const layer_container& clip)
{
    for (sequence* s : list.sequences_) {
        if (!s)
            continue;
        for (sub_sequence* u : s->sub_sequences_) {
            if (!u)
                continue;
            for (layer* l : u->layers_)
                if (l)
                    for (const auto& c : l->containers_)
                        if (c.get() == &clip)
                            return {s, u};
        }
    }
    return {nullptr, nullptr};
}

} // namespace

std::string get_show_state(show_interface& show)
{
    show_data& data = show.get_show_data();
    const sequence_interface& si = data.sequence_interface_;
    double speed = 0.0;
    {
        std::lock_guard<std::recursive_mutex> lock(data.show_clock_.mutex());
        speed = data.show_clock_.speed();
    }
    std::ostringstream os;
    write_entry(os, "seq_id", text_of(si.current_sequence_id));
    write_entry(os, "free_run", data.global_free_run ? "1" : "0");
    write_entry(os, "ucf", si.cfe ? "1" : "0");
    write_entry(os, "ucft", text_of(si.cft));
    write_entry(os, "speed", text_of(speed));
    return os.str();
}

bool apply_show_state(show_interface& show, const std::string& text)
{
    const state_values values = state_values::parse(text);
    std::int32_t seq_id = -1;
    std::int32_t free_run = 0;
    std::int32_t ucf = 0;
    double ucft = 0.0;
    double speed = 0.0;
    bool ok = take(values, "seq_id", seq_id);
    ok = take(values, "free_run", free_run) && ok;
    ok = take(values, "ucf", ucf) && ok;
    ok = take(values, "ucft", ucft) && ok;
    ok = take(values, "speed", speed) && ok;

    show_data& data = show.get_show_data();
    sequence_interface& si = data.sequence_interface_;
    si.set_current_sequence(seq_id);
    data.global_free_run = free_run != 0;
    si.cfe = ucf != 0;
    si.cft = ucft;
    {
        std::lock_guard<std::recursive_mutex> lock(data.show_clock_.mutex());
        data.show_clock_.set_speed(speed);
    }
    show_controller& modules = show.get_show_controller();
    modules.time_line_.set_play_speed(speed);
    modules.layer_interface_.set_speed(speed);
    set_refresh_bit(show, time_line_refresh_bit);
    return ok;
}

bool on_show_state_event(show_interface& show, const std::string& text)
{
    if (show.get_show_controller().time_line_.playhead_follow_mode.load() == 2)
        return false;
    return apply_show_state(show, text);
}

void set_media_size_lookup(media_size_lookup lookup)
{
    size_lookup() = std::move(lookup);
}

std::optional<std::array<double, 2>> find_media_size(const std::string& media_name)
{
    const media_size_lookup& lookup = size_lookup();
    return lookup ? lookup(media_name) : std::nullopt;
}

void next_clip_on_all_screens(sequence& seq, const timing::time& t)
{
    const auto after = std::llround(t.usec);
    for (sub_sequence* u : seq.sub_sequences_) {
        if (!u)
            continue;
        std::shared_ptr<layer_container> next;
        for (layer* l : u->layers_) {
            if (!l || l->is_master())
                continue;
            for (const auto& c : l->containers_)
                if (c && std::llround(c->ti.usec) > after && (!next || c->ti < next->ti))
                    next = c;
        }
        if (!next)
            continue;
        u->deselect_all_containers();
        next->selected_ = true;
    }
}

// Editor module operations that reach the show model and the toolkit.

void layer_interface::set_speed(double speed)
{
    if (!show_data_)
        return;
    sequence* seq = show_data_->sequence_interface_.current_sequence();
    if (!seq)
        return;
    for (sub_sequence* u : seq->sub_sequences_) {
        if (!u)
            continue;
        time_engine& clock = u->ite ? u->clock_ : show_data_->show_clock_;
        double clock_speed = speed;
        {
            std::lock_guard<std::recursive_mutex> lock(clock.mutex());
            clock_speed = clock.speed();
        }
        for (layer* l : u->layers_)
            if (l)
                l->sync_media(clock_speed);
    }
}

void layer_interface::apply_media_size(const std::shared_ptr<layer_container>& clip)
{
    if (!clip || !show_data_ || clip->media_mode() != clip_kind::media)
        return;
    auto [seq, sub] = owners_of(show_data_->sequence_interface_, *clip);
    if (!seq || !sub)
        return;
    double w = 1.0;
    double h = 1.0;
    if (show_data_->keep_media_resolution) {
        const auto media = find_media_size(clip->state_.media_name);
        const auto screen = seq->sub_sequence_resolution(sub->sequence_screen_id);
        const double sw = std::trunc(screen.first);
        const double sh = std::trunc(screen.second);
        if (media && (*media)[0] > 0.0 && (*media)[1] > 0.0 && sw > 0.0 && sh > 0.0) {
            w = (*media)[0] / sw;
            h = (*media)[1] / sh;
        } else {
            w = 0.0;
            h = 0.0;
        }
    }
    set_default_keyframe_value(*clip, 2, w);
    set_default_keyframe_value(*clip, 3, h);
}

void layer_interface::set_controls_enabled(const std::vector<std::int32_t>& ids, bool enabled)
{
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    for (std::int32_t id : ids)
        enable_item(ui.get_item(id, 0), enabled);
}

void time_line::set_play_speed(double speed)
{
    play_speed = speed;
    if (!panel_.panel || base_event_id_ == unset_id)
        return;
    kglui::item* panel = panel_.panel;
    if (auto* play = dynamic_cast<kglui::toggle*>(find_in(panel, base_event_id_ + 1015)))
        play->set_state(speed != 0.0);
    if (auto* pause = dynamic_cast<kglui::toggle*>(find_in(panel, base_event_id_ + 1016)))
        pause->set_state(speed == 0.0);
    if (auto* strobe = dynamic_cast<kglui::slider*>(find_in(panel, base_event_id_ + 1011)))
        strobe->set_value(speed);
    if (show_data_)
        if (auto* fade = dynamic_cast<kglui::slider*>(find_in(panel, base_event_id_ + 1248)))
            fade->set_value(show_data_->sequence_interface_.cft);
}

void time_line::swap_time_sliders()
{
    if (base_event_id_ == unset_id)
        return;
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    auto* bar_a = dynamic_cast<kglui::container*>(ui.get_item(base_event_id_ + 51310066, 0));
    auto* bar_b = dynamic_cast<kglui::container*>(ui.get_item(base_event_id_ + 51310067, 0));
    if (!bar_a || !bar_b)
        return;
    auto holder = [&](std::int32_t id) -> std::pair<kglui::container*, kglui::item*> {
        for (kglui::container* bar : {bar_a, bar_b})
            for (kglui::item* it : bar->get_children())
                if (it && it->get_id() == id)
                    return {bar, it};
        return {nullptr, nullptr};
    };
    auto [current_bar, current] = holder(base_event_id_ + 1013);
    if (!current)
        return;
    auto [compact_bar, compact] = holder(base_event_id_ + 51310064);
    if (!compact)
        return;
    const kglui::point current_at = current->get_position();
    const std::string current_caption = current->get_text();
    current->set_position(compact->get_position());
    current->set_text(compact->get_text());
    compact->set_position(current_at);
    compact->set_text(current_caption);
    kglui::container* current_to = current_bar == bar_a ? bar_b : bar_a;
    kglui::container* compact_to = compact_bar == bar_a ? bar_b : bar_a;
    current_bar->remove_child(current, false);
    compact_bar->remove_child(compact, false);
    current_to->add_item(current);
    compact_to->add_item(compact);
}

void keyframe_editor::set_current_time(const timing::time& t, std::int32_t editor)
{
    if (editor < 0 || editor >= static_cast<std::int32_t>(curves_.size()))
        return;
    keyframe_curve_entry& entry = curves_[static_cast<std::size_t>(editor)];
    timing::time shown = t;
    sequence* seq = nullptr;
    if (show_data_) {
        sequence_interface& si = show_data_->sequence_interface_;
        seq = si.current_sequence();
        if (si.mode_flag_) {
            time_engine& composition = si.sequence_proxy_.clock_;
            std::lock_guard<std::recursive_mutex> lock(composition.mutex());
            shown = composition.current_time();
        }
    }
    entry.current_time = shown;
    if (!entry.panel.panel)
        return;
    if (!seq)
        return;
    entry.cursor = keyframe_cursor(shown, seq->duration);
    if (base_event_id_ != unset_id)
        if (auto* slider = dynamic_cast<kglui::slider*>(find_in(entry.panel.panel, base_event_id_ + 541002))) {
            slider->set_max(static_cast<double>(seq->duration.to_frame()));
            slider->set_value(static_cast<double>(shown.to_frame()));
        }
}

void preview_window_manager::set_preview_mode(std::int32_t mode, std::int32_t window)
{
    if (window < 0 || window >= static_cast<std::int32_t>(windows_.size()))
        return;
    preview_window& w = windows_[static_cast<std::size_t>(window)];
    w.preview_mode = mode;
    if (mode == 0 || mode == 1) {
        w.selection_id = remembered_selection_[static_cast<std::size_t>(mode)];
        w.selection_locked = false;
    }
    if (base_event_id_ == unset_id)
        return;
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    kglui::item* panel = ui.get_item(base_event_id_ + 37 + window, 0);
    if (!panel)
        return;
    auto at = [&](std::int32_t offset) { return find_in(panel, base_event_id_ + offset); };
    const bool two_d = mode == 0;
    const bool transform = two_d && w.canvas_manipulation_tool == 1;
    const bool multi = mode == 3;

    set_visible(at(51310080), mode == 0 || mode == 1);
    if (mode == 0 || mode == 1) {
        if (auto* combo = dynamic_cast<kglui::combo*>(at(51310081)))
            combo->select_value(w.selection_id);
        if (auto* lock = dynamic_cast<kglui::toggle*>(at(51310082)))
            lock->set_state(false);
    }
    set_visible(at(50643089), mode == 1);
    set_visible(at(50643032), mode == 0 || mode == 1);
    set_visible(at(51310068), mode == 0 || mode == 1);
    for (std::int32_t offset : {50643030, 51310083, 51310024, 51310045, 51310047})
        set_visible(at(offset), two_d);
    set_visible(at(51310032), transform);
    enable_item(at(50643033), two_d);
    enable_item(at(50643035), transform);
    if (auto* view = dynamic_cast<kglui::container*>(at(127))) {
        if (overlay_item_) {
            const auto children = view->get_children();
            const bool holds = std::find(children.begin(), children.end(), overlay_item_) != children.end();
            if (transform && !holds)
                view->add_item(overlay_item_);
            else if (!transform && holds)
                view->remove_child(overlay_item_, false);
        }
        view->set_visible(!multi);
    } else {
        set_visible(at(127), !multi);
    }
    for (std::int32_t offset : {51310015 + window, 51310011, 51310012, 51310020})
        set_visible(at(offset), multi);
    set_visible(at(51310009), !multi);
}

void clip_creator::show_window(bool shown)
{
    window_shown_ = shown;
    if (window_)
        window_->set_visible(shown);
}

void clip_creator::end_creation()
{
    show_window(false);
    pending_media_.clear();
}

void show_interface::set_media_system(media::media_system* system)
{
    media_system_token_.reset();
    media_system_ = system;
    if (!system)
        return;
    // The media system may outlive this show (or be handed to another one): every hook it keeps checks that
    // the connection it came with is still held before touching the show.
    std::weak_ptr<show_interface*> alive;
    media_system_token_ = bind_media_system(
        *this, *system, system->kglui_event_signal.connect([this](std::int32_t, double) { ++media_system_events_; }),
        &alive);
    media::media_system::show_hooks hooks;
    hooks.find_in_time_line = [alive](const std::string& name) {
        if (const auto show = alive.lock()) {
            time_line& line = (*show)->show_controller_.time_line_;
            line.search_filter = name;
            show_advanced_search(line);
        }
    };
    hooks.refresh_time_line = [alive]() {
        if (const auto show = alive.lock())
            (*show)->update_flags |= 1u << 1;
    };
    hooks.post_media_names = [alive](const std::vector<std::string>& names) {
        const auto show = alive.lock();
        if (!show)
            return;
        if (auto& post = (*show)->follow_state().post_control_event)
            post((*show)->event_base_id_ + 1281, join_media_names(names));
    };
    hooks.create_clips = [alive](const std::vector<std::string>& names) {
        if (const auto show = alive.lock()) {
            clip_creator& creator = (*show)->show_controller_.clip_creator_;
            creator.pending_media_.insert(creator.pending_media_.end(), names.begin(), names.end());
        }
    };
    system->set_show_hooks(std::move(hooks));
}

} // namespace kesa::show
