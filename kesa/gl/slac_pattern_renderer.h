// Pre-rendering of a structured-light pattern sequence into the slices of
// one process-wide 3D texture, so that an acquisition can show any frame
// without drawing it again.
#pragma once

#include <cstdint>

#include "kesa/gl/gl_fence_sync.h"
#include "kesa/gl/texture.h"

namespace kesa {

/// What the pattern renderer needs of a structured-light sequence.
class pattern_sequence {
public:
    virtual ~pattern_sequence() = default;
    /// Frames per direction of the selected sequence.
    virtual std::int32_t pattern_count() const = 0;
    /// Draws frame `frame` into the bound framebuffer.
    virtual void draw(std::int32_t frame, std::int32_t width, std::int32_t height, double parameter) = 0;
};

class slac_pattern_renderer {
public:
    /// Frames to render: the pattern count for modes 5 and 6; otherwise the
    /// pattern count (doubled when `doubled`) plus 2, plus 1 in mode 0.
    std::int32_t frame_count(const pattern_sequence& sequence) const;
    /// Renders every frame into the process-wide texture unless it already
    /// holds them for this size, frame count and parameter; fences the work
    /// once and marks the patterns ready.
    void prerender(pattern_sequence& sequence);

    /// The process-wide texture of the frames (slice i holds frame i).
    static gl::texture_3d& patterns();

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pattern_mode = 0;
    bool doubled = false;
    double parameter = 0;
    bool patterns_ready = false;
    gl::gl_fence_sync fence;
};

} // namespace kesa
