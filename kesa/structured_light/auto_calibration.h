// The structured-light calibration engine as the scene's outputs see it:
// whether an acquisition runs, the pattern or focus grid it draws for a
// projector, its display flags and the current image of a camera. The
// engine's own tasks plug their drawing in here.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/noncopyable.h"
#include "kesa/signal.h"
#include "kesa/singleton.h"

namespace kesa::sg {
class scene_graph;
}

namespace kesa {

/// The part of a calibration preset that the scene's primitive records read.
struct slac_preset {
    /// Seconds over which a projector re-read from a record glides to its
    /// new views; 0 or less jumps.
    std::int32_t apply_fade_time = 0;
};

class structured_light_auto_calibration : public singleton<structured_light_auto_calibration>, private noncopyable {
public:
    /// Draws for a projector id at a size, blending in the texture when it
    /// is valid (null or invalid: the pattern alone).
    using pattern_drawer = std::function<void(gl::texture_rectangle*, std::int32_t, std::int32_t, std::int32_t)>;
    /// The current image of a camera (by primitive id); invalid for none.
    using image_source = std::function<gl::texture_rectangle(std::int32_t)>;

    /// Whether an acquisition task exists.
    bool is_busy() const;
    /// The running task's drawing, installed while it runs; null ends it.
    void set_task(pattern_drawer drawer);
    void draw_task_pattern(gl::texture_rectangle* texture, std::int32_t projector_id, std::int32_t width,
                           std::int32_t height);
    void set_focus_grid_drawer(pattern_drawer drawer);
    void draw_focus_grid_pattern(gl::texture_rectangle* texture, std::int32_t projector_id, std::int32_t width,
                                 std::int32_t height);
    void set_camera_image_source(image_source source);
    gl::texture_rectangle camera_image(std::int32_t camera_id);
    void set_scene_graph(sg::scene_graph* scene);
    sg::scene_graph* get_scene_graph() const;
    /// Drops the scene only when it is the one held: a second scene graph
    /// dying (an import's, a test's) leaves the engine the live one.
    void release_scene_graph(sg::scene_graph* scene);

    /// A drawing the engine wants in the main window's context; while one
    /// waits (and the engine is not in state 2 or 3) it holds the frame.
    using render_request = std::function<void()>;
    void post_render_request(render_request request);
    void set_state(std::int32_t state);
    std::int32_t get_state() const;
    /// False while the engine holds the frame: the main view then lets it
    /// draw its requests and draws nothing else.
    bool releases_frame() const;
    /// Draws the queued requests, oldest first, into the current context.
    void process_render_queue();
    /// The selected preset (read under the engine's mutex), or null.
    std::shared_ptr<const slac_preset> current_preset() const;
    void set_current_preset(std::shared_ptr<const slac_preset> preset);

    /// Raised on the engine's own thread: primitives whose calibration
    /// changed, a request to refresh, and a preset applied to projectors.
    signal<std::vector<std::int32_t>> primitives_changed;
    signal<> refresh_requested;
    signal<std::shared_ptr<const slac_preset>, std::vector<std::int32_t>> results_applied;

    /// The engine's UDP port (55508 until set) and its network adapter. The
    /// engine's socket is not built here, so a new port only takes effect
    /// when the engine opens one.
    void set_port(std::int32_t port);
    std::int32_t get_port() const;
    void set_network_id(std::int32_t id);
    std::int32_t get_network_id() const;

    /// "Show Focus Grid" and "Show Map Debug".
    bool show_focus_grid_ = false;
    bool show_map_debug_ = false;

private:
    friend class singleton<structured_light_auto_calibration>;
    structured_light_auto_calibration() = default;
    void draw(const pattern_drawer& installed, gl::texture_rectangle* texture, std::int32_t projector_id,
              std::int32_t width, std::int32_t height);

    mutable std::recursive_mutex mutex_;
    pattern_drawer task_;
    pattern_drawer focus_grid_;
    image_source camera_images_;
    sg::scene_graph* scene_ = nullptr;
    std::deque<render_request> render_queue_;
    std::int32_t state_ = 0;
    std::shared_ptr<const slac_preset> current_preset_;
    std::int32_t port_ = 55508;
    std::int32_t network_id_ = 0;
};

} // namespace kesa
