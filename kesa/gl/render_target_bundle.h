// The render-target bundle the show renderer keeps for the life of the
// process: a framebuffer, two rectangle textures, room for a Cg fragment
// program and a small parameter record of random values. The show renderer
// only makes it; nothing draws with it yet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

class fragment_program;

/// min + u·(max − min) with u uniform in [0, 1) from one process-wide
/// Mersenne Twister seeded once from the system's random device; min when
/// min ≥ max.
float random_between(float min, float max);

class render_target_bundle : public singleton<render_target_bundle>, private noncopyable {
public:
    /// The values drawn when the bundle is made.
    struct parameters {
        float random_1 = 0;     ///< in [0, 1)
        float random_2 = 0;     ///< in [0, 1)
        std::uint64_t creation_time_ms = 0;
        float constant = 5550.0f;
        std::array<float, 4> color{}; ///< (v, v, v, 1), v in [0.33, 1)
    };

    framebuffer& get_framebuffer() { return framebuffer_; }
    texture_rectangle& get_texture(int index) { return textures_[index != 0 ? 1 : 0]; }
    /// Empty until someone loads a program into it.
    std::unique_ptr<fragment_program>& get_program() { return program_; }
    const parameters& get_parameters() const { return *parameters_; }
    std::string& get_text() { return text_; }

private:
    friend class singleton<render_target_bundle>;
    render_target_bundle();
    ~render_target_bundle();

    framebuffer framebuffer_{0, true};
    texture_rectangle textures_[2] = {texture_rectangle(true), texture_rectangle(true)};
    std::unique_ptr<fragment_program> program_;
    std::unique_ptr<parameters> parameters_;
    std::string text_;
};

} // namespace kesa::gl
