#include "kesa/structured_light/auto_calibration.h"

namespace kesa {

bool structured_light_auto_calibration::is_busy() const
{
    std::lock_guard lock(mutex_);
    return static_cast<bool>(task_);
}

void structured_light_auto_calibration::set_task(pattern_drawer drawer)
{
    std::lock_guard lock(mutex_);
    task_ = std::move(drawer);
}

void structured_light_auto_calibration::draw(const pattern_drawer& installed, gl::texture_rectangle* texture,
                                             std::int32_t projector_id, std::int32_t width, std::int32_t height)
{
    // A copy: the drawing may install or end drawers itself.
    pattern_drawer drawer;
    {
        std::lock_guard lock(mutex_);
        drawer = installed;
    }
    if (drawer)
        drawer(texture, projector_id, width, height);
}

void structured_light_auto_calibration::draw_task_pattern(gl::texture_rectangle* texture, std::int32_t projector_id,
                                                          std::int32_t width, std::int32_t height)
{
    draw(task_, texture, projector_id, width, height);
}

void structured_light_auto_calibration::set_focus_grid_drawer(pattern_drawer drawer)
{
    std::lock_guard lock(mutex_);
    focus_grid_ = std::move(drawer);
}

void structured_light_auto_calibration::draw_focus_grid_pattern(gl::texture_rectangle* texture,
                                                                std::int32_t projector_id, std::int32_t width,
                                                                std::int32_t height)
{
    draw(focus_grid_, texture, projector_id, width, height);
}

void structured_light_auto_calibration::set_camera_image_source(image_source source)
{
    std::lock_guard lock(mutex_);
    camera_images_ = std::move(source);
}

gl::texture_rectangle structured_light_auto_calibration::camera_image(std::int32_t camera_id)
{
    image_source source;
    {
        std::lock_guard lock(mutex_);
        source = camera_images_;
    }
    return source ? source(camera_id) : gl::texture_rectangle{true};
}

void structured_light_auto_calibration::set_scene_graph(sg::scene_graph* scene)
{
    std::lock_guard lock(mutex_);
    scene_ = scene;
}

sg::scene_graph* structured_light_auto_calibration::get_scene_graph() const
{
    std::lock_guard lock(mutex_);
    return scene_;
}

void structured_light_auto_calibration::release_scene_graph(sg::scene_graph* scene)
{
    std::lock_guard lock(mutex_);
    if (scene_ == scene)
        scene_ = nullptr;
}

std::shared_ptr<const slac_preset> structured_light_auto_calibration::current_preset() const
{
    std::lock_guard lock(mutex_);
    return current_preset_;
}

void structured_light_auto_calibration::set_current_preset(std::shared_ptr<const slac_preset> preset)
{
    std::lock_guard lock(mutex_);
    current_preset_ = std::move(preset);
}

} // namespace kesa

namespace kesa {

void structured_light_auto_calibration::post_render_request(render_request request)
{
    if (!request)
        return;
    std::lock_guard lock(mutex_);
    render_queue_.push_back(std::move(request));
}

void structured_light_auto_calibration::set_state(std::int32_t state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

std::int32_t structured_light_auto_calibration::get_state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

bool structured_light_auto_calibration::releases_frame() const
{
    std::lock_guard lock(mutex_);
    return render_queue_.empty() || state_ == 2 || state_ == 3;
}

void structured_light_auto_calibration::process_render_queue()
{
    // Taken out first: a request may post the next one, which then waits
    // for the next frame instead of being drawn in a loop.
    std::deque<render_request> requests;
    {
        std::lock_guard lock(mutex_);
        requests.swap(render_queue_);
    }
    for (auto& request : requests)
        request();
}

void structured_light_auto_calibration::set_port(std::int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    port_ = port;
}

std::int32_t structured_light_auto_calibration::get_port() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return port_;
}

void structured_light_auto_calibration::set_network_id(std::int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_id_ = id;
}

std::int32_t structured_light_auto_calibration::get_network_id() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_id_;
}

} // namespace kesa
