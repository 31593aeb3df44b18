// A pass of the sub-sequence render that runs a fragment program over a
// layer picture: the program, its target buffer, the two rectangle textures
// it reads from and writes to, and whatever the pass kind keeps beside them.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace kesa::gl {
class fragment_program;
class framebuffer;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::show {

/// What a kind of pass keeps beside the shared resources.
struct render_pass_base {
    virtual ~render_pass_base() = default;
};

struct render_pass {
    render_pass();
    ~render_pass();
    render_pass(render_pass&&) noexcept;
    render_pass& operator=(render_pass&&) noexcept;

    std::string name;
    std::unique_ptr<gl::framebuffer> buffer;
    std::unique_ptr<gl::fragment_program> program;
    std::array<std::unique_ptr<gl::texture_rectangle>, 2> textures;
    std::unique_ptr<render_pass_base> base;
};

/// Frees the record's name, buffer, program, both textures and base, in
/// that order; the GL context that made them must be current.
void release_render_pass(render_pass& record);

} // namespace kesa::show
