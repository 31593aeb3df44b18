#include "kesa/show/render_pass.h"

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"

namespace kesa::show {

render_pass::render_pass() = default;
render_pass::~render_pass() = default;
render_pass::render_pass(render_pass&&) noexcept = default;
render_pass& render_pass::operator=(render_pass&&) noexcept = default;

void release_render_pass(render_pass& record)
{
    std::string().swap(record.name);
    record.buffer.reset();
    record.program.reset();
    for (auto& texture : record.textures)
        texture.reset();
    record.base.reset();
}

} // namespace kesa::show
