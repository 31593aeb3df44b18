// The questions the editors and the show render ask of the sequence list
// and of a sequence, and the selection changes. Plain scans of short lists
// in their order; nothing is cached, so every answer reflects the model.
#include <algorithm>

#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/string_utils.h"

namespace kesa::show {

sequence* sequence_interface::sequence_at(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(sequences_.size()))
        return nullptr;
    return sequences_[static_cast<std::size_t>(index)];
}

std::int32_t sequence_interface::sequence_index(std::int32_t id) const
{
    for (std::size_t i = 0; i < sequences_.size(); ++i)
        if (sequences_[i]->ssd_id == id)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t sequence_interface::current_sequence_index() const
{
    return sequence_index(current_sequence_id);
}

sequence* sequence_interface::find_sequence_of_sub_sequence(std::int32_t sub_sequence_id) const
{
    for (sequence* s : sequences_)
        if (s->find_sub_sequence_by_id(sub_sequence_id))
            return s;
    return nullptr;
}

sub_sequence* sequence_interface::find_sub_sequence(std::int32_t clip_id) const
{
    for (sequence* s : sequences_)
        if (sub_sequence* sub = s->find_sub_sequence_by_container(clip_id))
            return sub;
    return nullptr;
}

std::vector<sequence*> sequence_interface::compositions() const
{
    std::vector<sequence*> out;
    for (sequence* s : sequences_)
        if (s->is_compo)
            out.push_back(s);
    return out;
}

std::int32_t sequence_interface::effective_sequence_id(bool follow_composition) const
{
    if (follow_composition && mode_flag_)
        if (sequence* current = find_sequence(current_sequence_id))
            if (auto clip = current->single_selected_container(); clip && clip->media_mode() == clip_kind::composition)
                return clip->state_.comst.id;
    return current_sequence_id;
}

sub_sequence* sequence_interface::current_sub_sequence(bool follow_composition) const
{
    sequence* s = current_sequence(follow_composition);
    return s ? s->current_sub_sequence() : nullptr;
}

std::int32_t sequence_interface::current_sub_sequence_id(bool follow_composition) const
{
    sub_sequence* sub = current_sub_sequence(follow_composition);
    return sub ? sub->sequence_id : -1;
}

layer* sequence_interface::current_layer(bool follow_composition) const
{
    sub_sequence* sub = current_sub_sequence(follow_composition);
    return sub ? sub->current_layer() : nullptr;
}

std::shared_ptr<layer_container> sequence_interface::current_single_selected_container(bool follow_composition) const
{
    sub_sequence* sub = current_sub_sequence(follow_composition);
    return sub ? sub->single_selected_container() : nullptr;
}

sub_sequence* sequence::find_sub_sequence_by_id(std::int32_t sub_sequence_id) const
{
    for (sub_sequence* s : sub_sequences_)
        if (s->sequence_id == sub_sequence_id)
            return s;
    return nullptr;
}

sub_sequence* sequence::find_sub_sequence_by_layer_id(std::int32_t layer_id) const
{
    for (sub_sequence* s : sub_sequences_)
        if (s->find_layer(layer_id))
            return s;
    return nullptr;
}

sub_sequence* sequence::find_sub_sequence_by_container(std::int32_t clip_id) const
{
    for (sub_sequence* s : sub_sequences_)
        if (s->find_container(clip_id))
            return s;
    return nullptr;
}

std::shared_ptr<layer_container> sequence::find_container(std::int32_t clip_id) const
{
    for (sub_sequence* s : sub_sequences_)
        if (auto c = s->find_container(clip_id))
            return c;
    return nullptr;
}

sub_sequence* sequence::current_sub_sequence() const
{
    sub_sequence* found = nullptr;
    for (sub_sequence* s : sub_sequences_)
        if (s->sequence_screen_id == current_screen_id_)
            found = s;
    return found;
}

std::int32_t sequence::current_sub_sequence_id() const
{
    sub_sequence* s = current_sub_sequence();
    return s ? s->sequence_id : -1;
}

layer* sequence::current_layer() const
{
    for (sub_sequence* s : sub_sequences_)
        if (layer* l = s->current_layer())
            return l;
    return nullptr;
}

std::int32_t sequence::first_current_layer_id() const
{
    for (sub_sequence* s : sub_sequences_)
        if (s->current_layer_id_ != -1)
            return s->current_layer_id_;
    return -1;
}

std::vector<std::shared_ptr<layer_container>> sequence::all_containers() const
{
    std::vector<std::shared_ptr<layer_container>> out;
    for (sub_sequence* s : sub_sequences_)
        for (layer* l : s->layers_)
            out.insert(out.end(), l->containers_.begin(), l->containers_.end());
    return out;
}

std::vector<std::shared_ptr<layer_container>> sequence::selected_containers() const
{
    std::vector<std::shared_ptr<layer_container>> out;
    for (sub_sequence* s : sub_sequences_) {
        auto selected = s->selected_containers();
        out.insert(out.end(), selected.begin(), selected.end());
    }
    return out;
}

std::vector<std::int32_t> sequence::selected_container_ids() const
{
    std::vector<std::int32_t> ids;
    for (const auto& c : selected_containers())
        ids.push_back(c->id);
    return ids;
}

std::shared_ptr<layer_container> sequence::single_selected_container() const
{
    for (sub_sequence* s : sub_sequences_)
        if (auto c = s->single_selected_container())
            return c;
    return nullptr;
}

std::vector<sub_sequence*> sequence::visible_sub_sequences() const
{
    std::vector<sub_sequence*> out;
    for (sub_sequence* s : sub_sequences_)
        if (s->sequence_visible)
            out.push_back(s);
    return out;
}

std::vector<layer*> sequence::displayed_layers() const
{
    std::vector<layer*> out;
    for (sub_sequence* s : sub_sequences_) {
        auto rows = s->displayed_layers();
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

namespace {
std::string lower_c(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool holds_every_word(const std::string& text, const std::vector<std::string>& words)
{
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return text.find(w) != std::string::npos; });
}
} // namespace

std::vector<std::int32_t> sequence::filter_layer_ids(const std::string& filter) const
{
    std::vector<std::int32_t> ids;
    const std::vector<std::string> words = string_utils::split(lower_c(filter), ' ');
    for (sub_sequence* s : sub_sequences_)
        for (layer* l : s->layers_)
            if (filter.empty() || words.empty() || holds_every_word(lower_c(l->name), words))
                ids.push_back(l->id);
    return ids;
}

bool sequence::screen_matches(std::int32_t primitive_id, const std::vector<std::string>& words) const
{
    sg::primitive* p = scene_graph_ && primitive_id >= 0 ? scene_graph_->get_primitive(primitive_id) : nullptr;
    if (!p)
        return false;
    if (words.empty())
        return true;
    const std::string text = lower_c(p->get_label()) + " " + lower_c(p->get_model_name()) + " " + lower_c(p->get_smd());
    return holds_every_word(text, words);
}

void sequence::filter_screens(std::string& text)
{
    text = lower_c(text);
    const std::vector<std::string> words = string_utils::split(text, ' ');
    for (sub_sequence* s : sub_sequences_) {
        if (s->sequence_screen_id < 0 || !scene_graph_)
            continue;
        if (sg::primitive* p = scene_graph_->get_primitive(s->sequence_screen_id))
            p->set_filter_match(screen_matches(s->sequence_screen_id, words));
    }
}

void sequence::deselect_all_containers()
{
    for (sub_sequence* s : sub_sequences_)
        s->deselect_all_containers();
}

void sequence::select_containers(const std::vector<std::int32_t>& clip_ids, bool toggle)
{
    if (clip_ids.size() == 1)
        if (auto c = find_container(clip_ids.front()); c && c->media_mode() == clip_kind::master)
            toggle = false;
    if (!toggle)
        deselect_all_containers();
    for (std::int32_t id : clip_ids) {
        auto c = find_container(id);
        if (!c)
            continue;
        c->selected_ = toggle ? !c->selected_ : true;
    }
    auto selected = selected_containers();
    if (selected.size() > 1)
        for (auto& c : selected)
            if (c->media_mode() == clip_kind::master)
                c->selected_ = false;
}

void sequence::select_and_cue_container(std::int32_t clip_id)
{
    deselect_all_containers();
    for (sub_sequence* s : sub_sequences_) {
        auto c = s->find_container(clip_id);
        if (!c)
            continue;
        s->deselect_all_containers();
        c->selected_ = true;
        s->clock_.set_time(c->ti, s->clock_.local_time_ms());
    }
}

void sequence::set_current_layer(std::int32_t layer_id)
{
    for (sub_sequence* s : sub_sequences_) {
        s->current_layer_id_ = -1;
        if (!s->find_layer(layer_id))
            continue;
        s->current_layer_id_ = layer_id;
        if (sub_sequence* first = find_sub_sequence_by_id(s->sequence_id))
            current_screen_id_ = first->sequence_screen_id;
    }
}

void sequence::set_container_media_name(std::int32_t clip_id, const std::string& name, bool fit_duration)
{
    for (sub_sequence* s : sub_sequences_)
        s->set_container_media_name(clip_id, name, fit_duration);
}

} // namespace kesa::show
