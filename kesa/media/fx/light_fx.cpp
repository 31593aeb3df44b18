#include "kesa/media/fx/light_fx.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>

#include "kesa/gl/gl_tools.h"

namespace kesa::media::fx {

namespace {
std::mutex& active_mutex()
{
    static std::mutex m;
    return m;
}
std::vector<const light_fx*>& active_list()
{
    static std::vector<const light_fx*> list;
    return list;
}
} // namespace

light_fx::light_fx(std::string type_name, std::int32_t num_inputs)
    : type_name_(std::move(type_name)), num_inputs_(num_inputs)
{
}

light_fx::light_fx(const light_fx& o)
    : parameters_(o.parameters_), type_name_(o.type_name_), base_id_(o.base_id_), num_inputs_(o.num_inputs_),
      inputs_(o.inputs_)
{
}

std::unique_ptr<light_fx> light_fx::clone() const
{
    return std::make_unique<light_fx>(*this);
}

light_fx::~light_fx()
{
    deactivate();
}

void light_fx::activate()
{
    if (active_)
        return;
    active_ = true;
    std::lock_guard<std::mutex> lock(active_mutex());
    active_list().push_back(this);
}

void light_fx::deactivate()
{
    if (!active_)
        return;
    active_ = false;
    std::lock_guard<std::mutex> lock(active_mutex());
    auto& list = active_list();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::size_t light_fx::active_count()
{
    std::lock_guard<std::mutex> lock(active_mutex());
    return active_list().size();
}

void light_fx::set_input_texture(std::size_t slot, gl::texture* texture)
{
    if (inputs_.size() <= slot)
        inputs_.resize(slot + 1, nullptr);
    inputs_[slot] = texture;
}

gl::texture* light_fx::input_texture(std::size_t slot) const
{
    return slot < inputs_.size() ? inputs_[slot] : nullptr;
}

void light_fx::draw_quad(double, double, double, double, double, double, double, double, double, double, void*) {}

void light_fx::render(std::int32_t, std::int32_t) {}

void light_fx::ensure_initialised()
{
    if (initialised_)
        return;
    init();
    initialised_ = true;
}

void light_fx::render_identity(std::int32_t width, std::int32_t height)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    render(width, height);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void light_fx::render_profiled(std::int32_t width, std::int32_t height)
{
    const auto group = gl::push_debug_group(type_name_, 0);
    ensure_initialised();
    render(width, height);
    post_render();
}

} // namespace kesa::media::fx
