// The show's list of sequences: owns them, knows the current one, hands out
// sequence ids, and holds the proxy through which sequences render.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kesa/show/id_counter.h"
#include "kesa/show/sequence.h"

namespace kesa::gl {
class framebuffer;
}
namespace kesa::sg {
class scene_graph;
}

namespace kesa::show {

class show_data;
class time_code_source;
namespace type {
class time_code_data;
}

/// The sequences of a show (at most 99).
class sequence_interface {
public:
    static constexpr std::size_t max_sequences = 99;

    sequence_interface(show_data* data, std::shared_ptr<type::time_code_data> time_code);
    sequence_interface(const sequence_interface&) = delete;
    sequence_interface& operator=(const sequence_interface&) = delete;
    ~sequence_interface();

    /// A new timeline "Sequence <id>", or null when 99 exist.
    sequence* add_sequence(bool make_current);
    /// A new composition "Composition <id>", or null when 99 exist.
    sequence* add_composition(bool make_current);
    /// A copy of `source` with new ids everywhere, named "Sequence <id>", or null when 99 exist.
    sequence* add_sequence_copy(const sequence& source, bool make_current);
    /// With `follow_composition` and the mode flag set: the composition
    /// that the current sequence's single selected clip of kind 20 shows;
    /// otherwise the sequence with the current id, or null.
    sequence* current_sequence(bool follow_composition = false) const;
    sequence* find_sequence(std::int32_t id) const;

    // Lookups (sequence_lookups.cpp).

    /// Null for an index outside the list.
    sequence* sequence_at(std::int32_t index) const;
    /// -1 when no sequence has the id.
    std::int32_t sequence_index(std::int32_t id) const;
    std::int32_t current_sequence_index() const;
    sequence* find_sequence_of_sub_sequence(std::int32_t sub_sequence_id) const;
    /// The first sub-sequence of any sequence that holds the clip.
    sub_sequence* find_sub_sequence(std::int32_t clip_id) const;
    std::vector<sequence*> compositions() const;
    /// Like `current_sequence`, but the selected composition clip's sequence
    /// id is given even when no sequence has it.
    std::int32_t effective_sequence_id(bool follow_composition) const;
    sub_sequence* current_sub_sequence(bool follow_composition) const;
    std::int32_t current_sub_sequence_id(bool follow_composition) const;
    layer* current_layer(bool follow_composition) const;
    std::shared_ptr<layer_container> current_single_selected_container(bool follow_composition) const;
    /// Makes the sequence with that id current; an unknown id keeps the
    /// current one. A current sequence whose id differs from `id` stops its
    /// sub-sequences and drops its render proxies first.
    void set_current_sequence(std::int32_t id);
    void set_current_sequence_index(std::int32_t index);
    void remove_sequence_at(std::int32_t index);
    /// The engine of every sub-sequence of every sequence takes the rate
    /// (mHz) and keeps the time it shows.
    void set_framerate(std::int32_t frame_rate_mhz);
    void clear_sequences();
    /// The ids of the show's clips of a kind.
    std::set<std::int32_t> collect_clip_ids_by_kind(std::int32_t kind) const;
    bool clip_kind_in_use(std::int32_t kind) const;
    /// Calls `f` with every clip of every layer of every sub-sequence of
    /// every sequence, in order, until it returns false.
    void for_each_clip(const std::function<bool(layer_container&)>& f) const;

    /// Reads an "<ssd>" element into the first sequence with that id; reads
    /// nothing when there is none.
    void read_sequence_by_id(std::int32_t id, std::istream& is);
    /// The "<sequence_info>" text and the sequence's "<ssd>" element that
    /// carry one sequence to another server.
    std::string write_sequence_info(const sequence& s) const;
    /// Applies a received "<sequence_info>" text: the sequence with the id
    /// sent is replaced, or a new one is added with new ids inside.
    void read_sequence_info(const std::string& text);
    /// Gives every sequence, sub-sequence, layer and clip a new id, with all
    /// four counters restarted at 0 and every reference rewritten.
    void renumber_all_ids();

    // Frame render (sequence_render.cpp).

    /// One frame of the current sequence at `t`: its time update, the
    /// sequences of its playing compositions, then its screens.
    void render(const timing::time& t, bool low_res, bool layer_view);
    /// Renders exactly the composition and the listed screens (and what
    /// they link to) of the current sequence: the screens this server's outputs show.
    void set_rendered_screens(const std::vector<std::int32_t>& screen_ids);
    /// Renders the sequence behind every playing Composition clip of `s`
    /// into that clip's layer texture. A composition already on the render
    /// chain of this frame is skipped.
    void render_compositions(sequence& s, const timing::time& t, bool low_res, bool layer_view);

    /// Starts the universal cross-fade when the play head jumped further
    /// than the threshold (or a fade is forced).
    void check_cross_fade(sequence& s, const timing::time& t);
    /// Renders every clip start of the current sequence once, so that media
    /// is opened before the show, then returns to where it was.
    void pre_roll();
    /// Moves a free-running composition layer onto the time code it
    /// follows when it drifted further than the show's threshold.
    void follow_time_code(layer& l, std::int32_t time_code_id);

    /// Whether the first render has cleared the target.
    bool cleared_once_ = false;
    bool last_low_res_ = false;
    /// The time rendered one frame behind its update (toggle "VCI Threaded PBO").
    timing::time previous_frame_time_;
    timing::time last_rendered_time_;
    double last_rendered_frame_ = 0.0;
    /// `sequence::update_data` reported changed screens during the last render.
    bool screens_changed_ = false;
    std::set<std::int32_t> rendered_compositions_;
    /// Starts a cross-fade at the next check whatever the jump.
    bool cross_fade_forced_ = false;
    bool pre_roll_requested = false;
    /// The show's time codes as the free sub-sequences chase them (none: no chase).
    const time_code_source* time_code_source_ = nullptr;
    /// Compositions being rendered right now (guards against a composition
    /// that contains itself).
    std::vector<std::int32_t> composition_chain_;

    void set_scene_graph(sg::scene_graph* scene) { scene_graph_ = scene; }
    sg::scene_graph* scene_graph() const { return scene_graph_; }

    std::vector<sequence*> sequences_;
    std::int32_t current_sequence_id = -1;
    bool mode_flag_ = false;
    double cft = 0.0;
    bool cfe = false;
    show_data* show_data_;
    std::shared_ptr<type::time_code_data> time_code_data_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    sequence_proxy sequence_proxy_;
    id_counter next_generate_sequence_id{1};

private:
    sequence* append(sequence* s, bool make_current);

    sg::scene_graph* scene_graph_ = nullptr;
};

} // namespace kesa::show
