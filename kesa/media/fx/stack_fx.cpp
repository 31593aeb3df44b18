#include "kesa/media/fx/stack_fx.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>

#include "kesa/config_singleton.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"

namespace kesa::media::fx {

/// The stack's render targets: its own ping-pong pair drawn through one
/// framebuffer, or two framebuffers taken from the pool.
struct stack_fx::render_targets {
    gl::texture_rectangle result{true};
    gl::texture_rectangle work{true};
    gl::framebuffer framebuffer;
    std::shared_ptr<gl::framebuffer> pooled_result;
    std::shared_ptr<gl::framebuffer> pooled_work;
    std::array<gl::texture*, 2> inputs{};
    /// Whether the last render drew into the pooled targets.
    bool pooled = false;
    bool rendered = false;
};

stack_fx::stack_fx() : targets_(std::make_unique<render_targets>())
{
    fx_registry::instance().add_live_instance(type_name, this);
}

stack_fx::~stack_fx()
{
    // After an ordered shutdown there is no registry left to tell.
    if (fx_registry::has_instance())
        fx_registry::instance().remove_live_instance(type_name, this);
}

stack_fx::stack_fx(const stack_fx& o)
    : entries(o.entries), selected_index(o.selected_index), next_fx_base_id(o.next_fx_base_id),
      num_inputs(o.num_inputs), is_volumetric(o.is_volumetric), blend_mode_(o.blend_mode_), opacity_(o.opacity_),
      targets_(std::make_unique<render_targets>())
{
    for (stack_entry& e : entries)
        if (e.fx)
            e.fx = std::shared_ptr<light_fx>(e.fx->clone());
    fx_registry::instance().add_live_instance(type_name, this);
}

stack_entry* stack_fx::add_fx(const std::string& name)
{
    std::unique_ptr<light_fx> fx = fx_registry::instance().create_fx(name);
    if (!fx)
        return nullptr;
    fx->set_base_id(next_fx_base_id);
    entries.push_back({name, next_fx_base_id, true, std::shared_ptr<light_fx>(std::move(fx))});
    next_fx_base_id += base_id_step;
    selected_index = static_cast<std::int32_t>(entries.size()) - 1;
    num_inputs = get_num_inputs();
    return &entries.back();
}

std::int32_t stack_fx::get_num_inputs() const
{
    std::int32_t n = 0;
    for (const stack_entry& e : entries)
        if (e.fx)
            n = std::max(n, e.fx->get_num_inputs());
    return n;
}

const stack_entry* stack_fx::entry_of(std::int64_t global_id) const
{
    for (const stack_entry& e : entries)
        if (global_id >= e.fx_base_id && global_id < std::int64_t(e.fx_base_id) + base_id_step)
            return &e;
    return nullptr;
}

fx_parameter_description stack_fx::describe(std::int64_t global_id) const
{
    fx_parameter_description d;
    const stack_entry* e = entry_of(global_id);
    if (!e || !e->fx)
        return d;
    const std::int64_t index = (global_id - first_base_id) % base_id_step;
    if (index < 0 || index >= static_cast<std::int64_t>(e->fx->parameters_.size()))
        return d;
    static_cast<fx_parameter&>(d) = e->fx->parameters_[static_cast<std::size_t>(index)];
    d.index = static_cast<std::int32_t>(index);
    return d;
}

void stack_fx::set_parameter(std::int64_t global_id, double value)
{
    const stack_entry* e = entry_of(global_id);
    if (!e || !e->fx)
        return;
    const std::int64_t index = (global_id - first_base_id) % base_id_step;
    if (index >= 0 && index < static_cast<std::int64_t>(e->fx->parameters_.size()))
        e->fx->parameters_[static_cast<std::size_t>(index)].value = value;
}

void stack_fx::activate()
{
    for (const stack_entry& e : entries)
        if (e.fx)
            e.fx->activate();
}

void stack_fx::remove_fx(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size()))
        return;
    entries.erase(entries.begin() + index);
    if (index < selected_index)
        --selected_index;
    const auto last = static_cast<std::int32_t>(entries.size()) - 1;
    selected_index = std::min(selected_index, last);
    num_inputs = get_num_inputs();
}

void stack_fx::deactivate()
{
    for (const stack_entry& e : entries)
        if (e.fx)
            e.fx->deactivate();
}

void stack_fx::set_input_texture(std::size_t slot, gl::texture* texture)
{
    if (slot < targets_->inputs.size())
        targets_->inputs[slot] = texture;
}

const gl::texture* stack_fx::get_output_texture() const
{
    const render_targets& t = *targets_;
    if (!t.rendered)
        return nullptr;
    if (t.pooled)
        return t.pooled_result ? &t.pooled_result->get_color_texture() : nullptr;
    return &t.result;
}

void stack_fx::release_targets()
{
    render_targets& t = *targets_;
    t.result.reset();
    t.work.reset();
    t.framebuffer.delete_fbos();
    if (auto* manager = gl::tex_manager::get_if_alive()) {
        if (t.pooled_result)
            manager->release_FB(t.pooled_result);
        if (t.pooled_work)
            manager->release_FB(t.pooled_work);
    }
    t.pooled_result.reset();
    t.pooled_work.reset();
    t.rendered = false;
}

namespace {

/// Colour (1, 1, 1, 1), clear colour (0, 0, 0, 0) and a cleared target for
/// the scope; the caller's colours come back after.
class clean_target {
public:
    clean_target()
    {
        glGetFloatv(GL_CURRENT_COLOR, colour_.data());
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_.data());
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~clean_target()
    {
        glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
        glColor4fv(colour_.data());
    }
    clean_target(const clean_target&) = delete;
    clean_target& operator=(const clean_target&) = delete;

private:
    std::array<float, 4> colour_{};
    std::array<float, 4> clear_{};
};

bool valid(const gl::texture* t) { return t && t->is_valid(); }

} // namespace

void stack_fx::render(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return;
    render_targets& t = *targets_;
    gl::texture* input_a = valid(t.inputs[0]) ? t.inputs[0] : nullptr;
    gl::texture* input_b = valid(t.inputs[1]) ? t.inputs[1] : nullptr;
    const bool any_active = std::any_of(entries.begin(), entries.end(), [](const stack_entry& e) {
        return e.fx_active && e.fx;
    });
    const std::uint32_t format = gl::preferred_color_format();

    t.pooled = config_singleton::get_toggle(menu_cs_render_target_recycler);
    if (t.pooled) {
        t.result.reset();
        t.work.reset();
        t.framebuffer.delete_fbos();
        for (auto* fb : {&t.pooled_result, &t.pooled_work})
            if (!*fb || !(*fb)->texture_matches(width, height, format))
                *fb = gl::tex_manager::instance().allocate_FB(width, height, format);
        if (!t.pooled_result || !t.pooled_work)
            return;
    } else {
        // Dropped without going back to the pool.
        t.pooled_result.reset();
        t.pooled_work.reset();
    }

    if (any_active) {
        // The handle copies keep each intermediate result alive while the
        // next effect reads it, whatever the swaps do to the targets.
        std::unique_ptr<gl::texture> chain = input_a ? input_a->clone() : nullptr;
        std::unique_ptr<gl::texture> side = input_b ? input_b->clone() : (input_a ? input_a->clone() : nullptr);
        if (!t.pooled)
            t.framebuffer.bind();
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            const stack_entry& e = entries[i];
            if (!e.fx_active || !e.fx)
                continue;
            light_fx& child = *e.fx;
            if (child.get_num_inputs() >= 1)
                child.set_input_texture(0, chain.get());
            if (child.get_num_inputs() >= 2)
                child.set_input_texture(1, side.get());
            gl::framebuffer& target = t.pooled ? *t.pooled_work : t.framebuffer;
            if (t.pooled) {
                target.bind();
            } else {
                t.work.ensure_size(width, height, format);
                target.attach(t.work);
            }
            target.push_viewport(0, 0, width, height);
            {
                clean_target clean;
                if (is_volumetric) {
                    child.ensure_initialised();
                    child.render_identity(width, height);
                    child.post_render();
                } else {
                    child.render_profiled(width, height);
                }
            }
            target.pop_viewport();
            if (t.pooled) {
                target.unbind();
                chain = t.pooled_work->get_color_texture().clone();
                std::swap(t.pooled_result, t.pooled_work);
            } else {
                target.detach(0);
                chain = t.work.clone();
                t.result.swap(t.work);
            }
        }
        if (!t.pooled)
            t.framebuffer.unbind();
        // The effects keep no pointer into this render's handles.
        for (const stack_entry& e : entries)
            if (e.fx_active && e.fx)
                for (std::int32_t slot = 0; slot < 2 && slot < e.fx->get_num_inputs(); ++slot)
                    e.fx->set_input_texture(static_cast<std::size_t>(slot), nullptr);
        t.rendered = true;
        return;
    }

    if (!input_a)
        return; // the result keeps what it last showed
    gl::framebuffer& target = t.pooled ? *t.pooled_result : t.framebuffer;
    if (!t.pooled)
        t.result.ensure_size(width, height, format);
    target.bind();
    if (!t.pooled)
        target.attach(t.result);
    target.push_viewport(0, 0, width, height);
    {
        clean_target clean;
        input_a->draw(0, 0, 1, 1, true, false, false);
    }
    target.pop_viewport();
    if (!t.pooled)
        target.detach(0);
    target.unbind();
    t.rendered = true;
}

} // namespace kesa::media::fx
