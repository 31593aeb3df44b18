// A sequence: one timeline of the show or one composition, with one
// sub-sequence per screen; and the proxy that mirrors a sequence for rendering.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/serializable.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/time.h"

namespace kesa::sg {
class scene_graph;
}

namespace kesa::show {

class show_data;
class sequence_interface;
class time_code_source;
class time_line;
struct free_render_proxies;

/// A source a new clip is made from: a media name, cue, input or graph and its id.
struct clip_source {
    std::string name;
    std::int32_t id = -1;
};

/// What the frame's source marking knows of a layer.
struct layer_source_flags {
    bool forced = false;
    bool needed = false;
};
using layer_source_map = std::map<std::int32_t, layer_source_flags>;

/// Makes a resolution fit to size a render target: false when a side is
/// not finite (the resolution counts as missing); otherwise each side is
/// clamped to the GL texture limit (16384 before a context told it).
bool bound_resolution(double& width, double& height);

/// A timeline or a composition. Owns its sub-sequences.
class sequence : public serializable<sequence> {
public:
    /// A new sequence with one sub-sequence for screen -1 and 1920 x 1080.
    sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene, bool is_compo);
    /// A copy of `source` with new ids everywhere (a new timeline without a source).
    sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene, const sequence* source);
    sequence(const sequence&) = delete;
    sequence& operator=(const sequence&) = delete;
    virtual ~sequence();

    /// A new sub-sequence for the screen (not appended): named after the
    /// scene's object with that id, else "Root" ("Composition" in a composition).
    sub_sequence* add_sub_sequence(std::int32_t screen_id);
    sub_sequence* find_sub_sequence(std::int32_t screen_id) const;
    void clear_sub_sequences();
    // Lookups and selection (sequence_lookups.cpp): linear scans in list
    // order; "not found" is null, an empty list or -1.

    // Frame render (sequence_render.cpp).

    /// Renders the composition sub-sequence and then every screen's
    /// sub-sequence, handing each output to its screen object.
    void render(const timing::time& t, double speed, bool low_res);
    /// The per-frame time update: moves every rendered layer to `t`, marks
    /// which layers show, and plays or stops their clips.
    void update_time(const timing::time& t, bool low_res, bool layer_view);
    /// Switches the rendering of the screen's sub-sequence; enabling it also
    /// enables the chain of sub-sequences it is linked to, and marks the
    /// composition as in use when the chain reaches it.
    void set_screen_render_enabled(std::int32_t screen_id, bool enabled);

    // Cross-fades and free sub-sequences (cross_fade.cpp).

    /// Whether any sub-sequence of this fade-out copy is still in its fade.
    bool is_cross_fading();
    /// The sub-sequences that take part in a cross-fade: rendered, shown on
    /// a projection screen and not free.
    std::vector<sub_sequence*> cross_fade_targets() const;
    /// Renders this fade-out copy and blends it into the targets' outputs.
    void render_cross_fade(const std::vector<sub_sequence*>& targets, bool low_res, bool layer_view);
    /// Renders every free sub-sequence through its holder of proxies;
    /// `fade_ms` is the cross-fade length of large jumps of its clock.
    void render_free_sub_sequences(bool low_res, bool layer_view, std::int64_t fade_ms,
                                   const time_code_source* time_codes);

    /// Lives as long as the sequence: deferred work holds it weakly.
    std::shared_ptr<sequence*> render_token_ = std::make_shared<sequence*>(this);

    sub_sequence* find_sub_sequence_by_id(std::int32_t sub_sequence_id) const;
    sub_sequence* find_sub_sequence_by_layer_id(std::int32_t layer_id) const;
    sub_sequence* find_sub_sequence_by_container(std::int32_t clip_id) const;
    std::shared_ptr<layer_container> find_container(std::int32_t clip_id) const;
    /// The LAST sub-sequence whose screen is the current screen.
    sub_sequence* current_sub_sequence() const;
    std::int32_t current_sub_sequence_id() const;
    /// The first current layer of any sub-sequence.
    layer* current_layer() const;
    std::int32_t first_current_layer_id() const;
    std::vector<std::shared_ptr<layer_container>> all_containers() const;
    std::vector<std::shared_ptr<layer_container>> selected_containers() const;
    std::vector<std::int32_t> selected_container_ids() const;
    /// The single selected clip of the first sub-sequence that has one, or null.
    std::shared_ptr<layer_container> single_selected_container() const;
    /// Derives the sub-sequences, their names, visibility and resolutions
    /// from the scene's screens; true when anything changed.
    bool update_data();

    /// Every layer of every sub-sequence, in order (not owning).
    std::vector<layer*> all_layers() const;
    /// Deletes both proxies of every free-render entry.
    void release_free_render_proxies();
    /// Releases the proxies and deletes every sub-sequence.
    void clear();
    /// Moves the non-master clips that start in [start, end) by `shift`
    /// frames and keeps the touched layers sorted.
    void shift_containers_in_window(double shift, const timing::time& start, const timing::time& end,
                                    const std::vector<std::shared_ptr<layer_container>>& clips);
    /// New ids for every sub-sequence, layer and clip from the process
    /// counters, with the references between them rewritten.
    void renumber_ids();
    /// Takes the parameter mappings of every clip of `sub` out of the mapping
    /// manager: the sub-sequence is about to be deleted.
    void drop_sub_sequence_mappings(const sub_sequence& sub) const;

    /// The render size of a screen: 1920 x 1080 when unknown, at least 16 x
    /// 16; throttled warnings otherwise.
    std::pair<double, double> sub_sequence_resolution(std::int32_t screen_id) const;
    /// Marks the layers the active layers' current clips read from, last
    /// layer first, and activates the marked ones.
    static void mark_source_layers(const std::vector<layer*>& layers, layer_source_map& sources);
    /// Makes this sequence mirror `source` (sub-sequence proxies with the
    /// source's ids) unless their stamps and sub-sequence counts agree.
    void copy_from(const sequence& source);
    void make_proxy_sub_sequences(const std::vector<sub_sequence*>& source);
    /// The proxies' layers share this sequence's clip objects where the
    /// layer and clip counts agree.
    void share_clips_with_proxies(const std::vector<sub_sequence_proxy*>& proxies) const;

    /// Writes the sequence's "<ssd>" element to a ".seq" file (the name is
    /// completed when it holds no ".seq"); the old file stays whole on any
    /// failure. False, logged, when it could not be written.
    static bool export_seq(const sequence* s, const std::string& path);
    /// Adds one sequence per file with new ids everywhere; an empty or too
    /// short path ends the import.
    static void import_seq(sequence_interface& list, const std::vector<std::string>& paths);
    std::vector<sub_sequence*> visible_sub_sequences() const;
    /// The time line's rows, top to bottom.
    std::vector<layer*> displayed_layers() const;
    /// The ids of the layers whose name holds every word of the filter.
    std::vector<std::int32_t> filter_layer_ids(const std::string& filter) const;
    /// Whether the primitive's label, model name and description hold every word.
    bool screen_matches(std::int32_t primitive_id, const std::vector<std::string>& words) const;
    /// Lower-cases `text` in place and marks each screen whether it matches.
    void filter_screens(std::string& text);
    void deselect_all_containers();
    /// Selects (or with `toggle` inverts) the clips; a master clip is only
    /// ever selected alone.
    void select_containers(const std::vector<std::int32_t>& clip_ids, bool toggle);
    /// Selects only that clip and moves the clock of each sub-sequence holding it to its start.
    void select_and_cue_container(std::int32_t clip_id);
    /// Makes the layer current in the sub-sequence that holds it (and its screen current).
    void set_current_layer(std::int32_t layer_id);
    /// `sub_sequence::set_container_media_name` in every sub-sequence.
    void set_container_media_name(std::int32_t clip_id, const std::string& name, bool fit_duration);
    /// `sub_sequence::set_container_kind` in every sub-sequence.
    void set_container_kind(std::int32_t clip_id, std::int32_t kind);
    /// One new clip of `clip_kind` per source on the layer, end to end from
    /// `start`, each given its source through `editor`; returns the clips made
    /// (sources no clip could be made for are skipped).
    std::vector<std::shared_ptr<layer_container>> add_containers_in_row(time_line& editor,
                                                                        const std::vector<clip_source>& sources,
                                                                        std::int32_t source_kind, std::int32_t layer_id,
                                                                        const timing::time& start,
                                                                        std::int32_t clip_kind);

    std::string ssd_name;
    std::int32_t ssd_id;
    std::int32_t current_screen_id_ = -1;
    std::uint64_t stamp_ms;
    std::vector<sub_sequence*> sub_sequences_;
    std::map<std::int32_t, std::pair<double, double>> resolutions_;
    show_data* show_data_;
    sg::scene_graph* scene_graph_;
    bool is_compo = false;
    timing::time duration;
    bool auto_loop = false;
    bool root_aspect_ratio_locked = false;
    double master_alpha = 1.0;
    bool master_lock = false;
    bool master_visible = true;
    std::map<std::int32_t, std::int32_t> int_map_;
    /// Read by the per-frame update: the root's layers stay active.
    bool root_layers_flag = false;
    /// Whether a rendered screen shows the composition sub-sequence through
    /// its links (written where the outputs are chosen, read by the frame).
    std::atomic<bool> composition_in_use_{false};
    /// The proxies of freely rendered sub-sequences, by key.
    std::map<std::int32_t, std::unique_ptr<free_render_proxies>> free_render_proxies_;

private:
    void build_new(bool compo);
};

/// A sequence mirroring another one for rendering, with a clock of its own.
class sequence_proxy : public sequence {
public:
    /// An empty proxy (no name, id -1, no show data, no scene, no sub-sequence).
    sequence_proxy();
    explicit sequence_proxy(const sequence& source);
    ~sequence_proxy() override;

    /// Becomes a fading copy of `source` (or of what it holds, without one)
    /// from show time `from`, for `length`, playing on at `speed`.
    void start_cross_fade(const timing::time& from, const timing::time& length, double speed,
                          const sequence* source);

    time_engine clock_;
    timing::time time_;
};

/// One entry of a sequence's free-render proxy table.
struct free_render_proxies {
    std::unique_ptr<sequence_proxy> first;
    std::unique_ptr<sequence_proxy> second;
};

} // namespace kesa::show
