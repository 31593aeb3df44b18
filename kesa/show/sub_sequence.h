// A sub-sequence: the part of a sequence that plays on one screen, with its
// layers, time regions and clock; and its render proxy form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/show/id_counter.h"
#include "kesa/show/layer.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/time.h"

namespace kesa::gl {
class framebuffer;
class texture;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::show {

class show_data;
class time_code_source;

/// A named time region of a sub-sequence.
struct time_region {
    std::string name;
    std::int32_t id = -1;
    std::int32_t auto_cue_id = -1;
    timing::time start;
    timing::time duration;
    bool is_looping = false;
    std::int32_t num_loops = 0;
    std::int32_t loop_counter = -1;
    bool auto_break = false;

    timing::time end() const { return start + duration; }
    /// Differ when name, start or duration differ (the rest is not compared).
    bool operator!=(const time_region& o) const { return name != o.name || start != o.start || duration != o.duration; }
    bool operator==(const time_region& o) const { return !(*this != o); }
};

/// The layers, regions and clock of a sequence on one screen.
class sub_sequence : public noncopyable {
public:
    /// Empty: no name, id -1, screen -1, no show data, no layer.
    sub_sequence();
    /// With its default layer (one clip of kind 14 at time 0).
    sub_sequence(std::string name, std::int32_t id, std::int32_t screen_id, show_data* data);
    /// Copies of the layers (new layer and clip ids) and regions (new region ids).
    sub_sequence(std::string name, std::int32_t id, std::int32_t screen_id,
                 const std::vector<layer*>& layers, const std::vector<time_region>& regions, show_data* data);
    virtual ~sub_sequence();

    /// Inserts a copy of a layer at `position` (-1 or past the end appends);
    /// with `new_ids` the copy and each of its clips take new ids. Returns the copy.
    virtual layer* insert_layer_copy(const layer& source, std::int32_t position, bool new_ids, bool make_current);

    /// When there is no layer: a layer named like the sub-sequence holding one clip of kind 14.
    void create_default_layer();
    /// A new clip on the layer with that id, or null when the layer is
    /// missing, locked or a master layer.
    std::shared_ptr<layer_container> add_new_container(std::int32_t layer_id, const timing::time& start,
                                                       std::int32_t kind);
    /// A copy of a clip with a new id on that layer, or null as above.
    std::shared_ptr<layer_container> add_container_copy(std::int32_t layer_id, const layer_container& clip);
    /// Inserts a copy of a region (with a new id when asked); returns its id.
    std::int32_t add_region_copy(const time_region& region, bool new_id, bool make_current);
    /// Moves the region off any region it would start or end inside, appends it and sorts.
    void insert_region(time_region region, bool make_current);
    /// Deletes the layer at 0 < index < count; false otherwise.
    bool remove_layer(std::int32_t index);

    // Layers and clip lists (sub_sequence_layers.cpp).

    /// A new layer with a new id and a default name, after the layer with
    /// that id (appended when none has it).
    layer* add_layer(std::int32_t after_layer_id, bool make_current);
    /// Moves (or duplicates as "Copy of ...") the layer at `from` to index
    /// `to`; null when either is out of range.
    layer* move_layer(std::int32_t from, std::int32_t to, bool duplicate);
    layer* current_layer() const;
    /// Clears clip sources that name a layer not above the clip's layer.
    void clear_invalid_layer_references();
    std::vector<std::shared_ptr<layer_container>> selected_containers() const;
    std::shared_ptr<layer_container> single_selected_container() const;
    void deselect_all_containers();
    void set_container_kind(std::int32_t clip_id, std::int32_t kind);
    void set_container_media_name(std::int32_t clip_id, const std::string& name, bool fit_duration);
    /// Takes the state of `other` (its render proxy or copy), layers included.
    void assign_from(sub_sequence& other);
    /// Empty when not visible; only master layers when minimized.
    std::vector<layer*> displayed_layers() const;

    /// Anchors the sub-sequence's engine at `t` as of now.
    void set_time(const timing::time& t);
    layer* find_layer(std::int32_t layer_id) const;
    std::shared_ptr<layer_container> find_container(std::int32_t clip_id) const;
    /// The sub-sequence's name and that of its first layer.
    void set_name(const std::string& name);
    bool first_clip_mlp() const;
    void set_first_clip_mlp(bool flag);
    /// Follows the show's time code source `itc_id` once per frame: moves
    /// the clock to it, and plays or pauses the show after five running or
    /// five still frames.
    void chase_time_code(const time_code_source& time_code);

    // Frame render (sub_sequence_render.cpp).

    /// Renders the layers into the output texture (or the current render
    /// key's texture): each layer's clip, then the layers composited in
    /// order, then the post-processing pass when the master clip asks.
    void render(const timing::time& t, bool low_res, std::int32_t width, std::int32_t height, double speed,
                gl::texture* input_texture, sub_sequence* master, bool skip, std::uint32_t internal_format);
    /// The master layer's first clip asks for post-processing.
    bool has_post_processing() const;
    /// The quad of the screen's part this server covers, for every layer too.
    void set_split_quad(const std::array<std::array<double, 2>, 4>& quad);
    /// The texture `render` draws into at the current render key.
    gl::texture_rectangle& render_target();

    // Cross-fades (cross_fade.cpp).

    /// Closes the layers' players and releases their textures.
    void stop();
    /// In a fade: elapsed / length of the fade on the millisecond clock.
    /// Otherwise -1; a fade that just ended stops the sub-sequence and its clock.
    double cross_fade_progress();
    /// output = (1 - x) * cross + x * output (x = 0 copies `cross_tex`); nothing for x < 0.
    void blend_cross_texture(gl::texture& cross_tex, double x);
    /// The same blend for every per-key texture of the cross map (GL_RGB).
    void blend_cross_key_textures(const std::map<std::int32_t, std::unique_ptr<gl::texture_rectangle>>& cross,
                                  double x);
    /// Fade state, used on the fade-out copies.
    timing::time fade_start_time_;
    timing::time fade_length_;
    bool fading_ = false;
    std::int64_t fade_start_clock_ = 0;

    std::string sequence_name;
    std::int32_t sequence_id = -1;
    std::int32_t sequence_screen_id = -1;
    std::vector<layer*> layers_;
    std::vector<time_region> regions_;
    std::int32_t current_layer_id_ = -1;
    std::int32_t current_region_id_ = -1;
    bool sequence_visible = true;
    bool sequence_minimized = false;
    bool view_flag_a = false;
    bool view_flag_b = false;
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::unique_ptr<gl::texture_rectangle> second_texture_;
    std::uint64_t linked_cache_ = 0;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::int32_t linked_id = -1;
    bool ite = false;
    time_engine clock_;
    bool itc_enable = false;
    std::int32_t itc_id = -1;
    bool itc_aplay = false;
    bool itc_apause = false;
    std::int32_t dmx_fix_id = -1;
    id_counter next_generate_region_id{1};
    show_data* show_data_ = nullptr;
    std::string media_pattern;
    /// Renders only while both are set; `active` is cleared when its screen fades out.
    bool active = true;
    bool has_output = false;
    /// The time code chase from frame to frame (not saved).
    std::int64_t chase_previous_packed = 0;
    std::int32_t chase_run_count = 0;
    std::int32_t chase_still_count = 0;
    /// The base and first number "Rename All Layers" set (empty base: the sub-sequence's name).
    std::string layer_naming_base_;
    std::int32_t layer_naming_first_ = 1;

    bool render_enabled = true;
    std::int32_t render_key = -1;
    std::array<std::array<double, 2>, 4> split_quad_{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};
    std::map<std::int32_t, std::unique_ptr<gl::texture_rectangle>> key_textures_;
    /// Size of the last render (1 x 1 for an empty one).
    std::int32_t rendered_width_ = 0;
    std::int32_t rendered_height_ = 0;

protected:
    void construct_members();
    void sort_regions();
};

/// The render proxy of a sub-sequence.
class sub_sequence_proxy : public sub_sequence {
public:
    sub_sequence_proxy() = default;
    ~sub_sequence_proxy() override = default;
};

} // namespace kesa::show
