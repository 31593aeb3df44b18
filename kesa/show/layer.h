// A layer: one row of a sub-sequence's time line with its clips, its lock,
// visibility and alpha, the media players it plays its clips through, the
// textures it is composited through, and its preload container.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/show/layer_container.h"
#include "kesa/threading/thread.h"
#include "kesa/timing/time.h"

namespace kesa::gl {
class framebuffer;
class texture;
class texture_rectangle;
} // namespace kesa::gl
namespace kesa::media {
class player;
}

namespace kesa::show {

class show_data;

/// A thread object that keeps a clip for preloading. No operation starts
/// its thread, so it is never busy and waiting on it returns at once.
class preload_container : public threading::thread {
public:
    preload_container();
    ~preload_container() override;

    void on_start() override {}
    /// The thread body: marks the container idle.
    void run(void* argument) override;
    /// Polls the busy flag every 10 ms until it is clear.
    void wait_until_idle();
    bool is_busy();

    std::recursive_mutex mutex_;
    bool busy_ = false;
    layer_container container_;
};

/// A layer of a sub-sequence. Owned by the sub-sequence; shares its clips.
class layer : public noncopyable {
public:
    explicit layer(show_data* data);
    layer(std::string name, show_data* data);
    /// Same name, id and clip ids; unlocked; new players, textures and preload container.
    layer(const layer& source);
    virtual ~layer();

    /// Frees the first texture's image, releases the other three, marks the textures unloaded.
    void release_textures();
    /// Appends the clip and keeps the clips in start order.
    void add_container(std::shared_ptr<layer_container> clip);
    /// Adds a copy of a clip (same id).
    std::shared_ptr<layer_container> add_container_copy(const layer_container& clip);
    std::shared_ptr<layer_container> find_container(std::int32_t id) const;
    /// Removes the first clip with that id; false when none has it.
    bool remove_container(std::int32_t id);
    /// Holds exactly one clip and that clip is of kind 14.
    bool is_master() const;
    /// Sorts the clips by start time (stable).
    void sort_containers();
    void deselect_all_containers();
    /// Takes `other`'s state and shares its clips; swaps the players when
    /// `other` has a file open so the media plays on without reopening.
    void assign_from(layer& other);

    // Time, clip activation and media (layer_time.cpp).

    /// Moves the layer to a show time and activates the clip under it.
    void set_time(const timing::time& t, bool force);
    /// The last clip starting at or before `t` when `t` is within it.
    std::shared_ptr<layer_container> container_at(const timing::time& t) const;
    /// The clip whose id is the current clip id, or null.
    std::shared_ptr<layer_container> current_container() const;
    void update_auto_fade(layer_container* clip);
    /// The per-frame update of the current clip of an active layer.
    void update_current_container();
    /// Keeps the main player in step with the current media clip.
    void sync_media(double engine_speed);
    /// The time inside the current composition clip's source at show time `t`.
    timing::time composition_time(const timing::time& t, const timing::time& default_length) const;
    bool is_free_running() const;
    void pause_free_run();
    void resume_free_run();
    /// Elapsed at pause when paused, else now - free-run start (ms).
    std::int64_t free_run_ms() const;
    void set_free_run_ms(std::int64_t ms);
    /// Steps the current media clip to the next name of its media playlist.
    void auto_scroll_media();
    /// Tells the main player which part of its image is shown (`visible`: four corners).
    void update_media_region(const std::array<std::array<double, 2>, 4>& visible);
    /// The media frame for the layer time (0 without a playing media clip).
    double target_media_frame() const;
    /// Releases the outputs, then closes the media or stops the effects of the current clip.
    void stop_current_container();
    void close_media();
    void release_outputs();
    /// Opens the current media clip's file in the main player.
    bool open_current_media();

    // Clip compositing (layer_draw.cpp).

    /// Draws one clip's texture (the input texture for a master clip) into
    /// the current target of `width` x `height` pixels (both at most 1: the
    /// viewport's size) through the shared "transform_fx" effect, with the
    /// clip's blend state when `blend` is set. `drawn` must be true on entry;
    /// for a master clip it becomes whether the input texture is valid.
    void draw_container(const std::shared_ptr<layer_container>& clip, media::player* player, std::int32_t width,
                        std::int32_t height, bool wrap, gl::texture* input_texture, gl::texture* mask_texture,
                        double brightness, bool& drawn, gl::texture* texture, bool blend);

    // Frame render (layer_render.cpp).

    /// Renders the current clip into the layer texture (`textures_[0]`) at
    /// the target size scaled by the clip's size factors; `rendered_` tells
    /// whether the texture holds this frame's picture.
    void render_clip(std::int32_t width, std::int32_t height, double speed, gl::texture* texture_1,
                     gl::texture* texture_2, std::int32_t screen_id,
                     const std::array<std::array<double, 2>, 4>& quad);
    /// Puts the layer into the current target: the layer texture as it is
    /// when the clip render already composited it, else the current clip
    /// through `draw_container` with opacity scaled by `opacity`.
    void composite(std::int32_t width, std::int32_t height, bool scaled, gl::texture* input_texture,
                   gl::texture* alpha_texture, double opacity);
    /// The clip's volume, cross-fade progress and time handed to the
    /// players; `now_ms` on the performance clock.
    double media_fade_progress(const layer_container& clip, double now_ms) const;

    std::vector<std::shared_ptr<layer_container>> containers_;
    std::string name = "no name";
    std::int32_t id = -1;
    std::int32_t current_container_id = -1;
    std::int32_t previous_container_id = -1;
    std::int32_t current_container_index = -1;
    bool lock = false;
    bool visible = true;
    bool or_ = false;
    std::unique_ptr<media::player> player_;
    std::array<std::unique_ptr<gl::texture_rectangle>, 4> textures_;
    double alpha = 1.0;
    std::unique_ptr<media::player> second_player_;
    std::unique_ptr<media::player> third_player_;
    preload_container preload_;
    double created_ms_ = 0.0;
    bool textures_loaded_ = false;
    bool flag_a_ = true;
    bool flag_b_ = true;
    show_data* show_data_ = nullptr;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::array<std::array<double, 2>, 4> corners_{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};
    /// Processed this frame (set by the per-frame update and source marking).
    bool active = false;

    timing::time time_;
    bool time_unset_ = true;
    bool active_ = false;
    bool drawn_ = false;
    double volume_factor_ = 1.0;
    std::int64_t free_run_start_ms_ = 0;
    std::int64_t free_run_elapsed_ms_ = 0;
    bool free_run_paused_ = false;
    double seek_value_ = 0.0;
    std::int32_t seek_container_id_ = -1;
    std::int64_t last_auto_scroll_ms_ = 0;
    double output_width_ = 1.0;
    double output_height_ = 1.0;
    /// Source width, source height, region width, region height, x, y (zero when none).
    std::array<std::int32_t, 6> region_{};

    /// Set by the per-frame update when the layer is shown this frame.
    bool visible_now = true;
    /// The layer texture holds this frame's picture / is already composited.
    bool rendered_ = false;
    bool composited_ = false;
    double last_clip_render_ms_ = 0.0;
    /// When the current clip began (performance clock, ms): media cross-fades.
    double clip_change_ms_ = 0.0;
    /// The previous clip's volume when it moved to the second player: its
    /// fade-out scales this, not the volume of the frame before.
    double mix_previous_volume_ = 1.0;
    /// The target copy the custom blend formulas read; made on first use.
    std::unique_ptr<gl::texture_rectangle> background_;

private:
    void construct_members();
    /// Reallocates the layer texture at the size and draws into it.
    template <typename Draw>
    void draw_into_layer_texture(std::int32_t width, std::int32_t height, Draw&& draw);
    void render_effect_stack_clip(layer_container& clip, gl::texture* texture_1, gl::texture* texture_2,
                                  std::int32_t screen_id, double elapsed_ms, std::int32_t w, std::int32_t h);
};

} // namespace kesa::show
