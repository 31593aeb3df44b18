// The two kinds of view an output window draws: the main view (the show
// render, the scene's frame, the editor's canvas and the watermark) and a
// projector view (a strip of output slots).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/picture.h"

namespace kesa {

namespace gl {
class texture_rectangle;
}
class sivrel_model;
struct sivrel_output;

/// The rectangle of one output slot in the window, GL's bottom-up form.
struct slot_rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const slot_rect&) const = default;
};

/// One per process, held by the views.
class sivrel_view {
public:
    /// Loads the watermark from the skin folder ("background_tavin.png").
    sivrel_view();
    ~sivrel_view();
    sivrel_view(const sivrel_view&) = delete;
    sivrel_view& operator=(const sivrel_view&) = delete;

    /// Replaces the watermark picture (RGBA, bottom row first); empty: none.
    void set_background(const picture_rgba8& picture);
    bool has_background() const { return background_.width() > 0 && background_.height() > 0; }

    /// Draws the main view into the current context.
    void draw(bool draws_ui);
    /// The current show picture over that rectangle.
    void draw_show_preview(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    sivrel_model* model = nullptr;
    std::int32_t width = 1920;
    std::int32_t height = 1080;

private:
    picture_rgba8 background_;
    std::unique_ptr<gl::texture_rectangle> background_texture_;
    bool background_uploaded_ = false;
};

/// A horizontal strip of output slots.
class projector_view {
public:
    explicit projector_view(std::vector<std::int32_t> outputs) : outputs(std::move(outputs)) {}

    /// Draws every slot; `x_offset` shifts the strip right of a canvas.
    void draw(std::int32_t x_offset, std::int32_t window_height);
    /// Renders one output into the current viewport; false out of range.
    bool draw_output(std::int32_t slot, std::int32_t output_index, std::int32_t width, std::int32_t height);
    /// Where slot `slot` is drawn (no model: an empty rectangle).
    slot_rect slot_rectangle(std::int32_t slot, std::int32_t x_offset, std::int32_t window_height) const;

    std::int32_t width = 1920;
    std::int32_t height = 1080;
    sivrel_model* model = nullptr;
    std::vector<std::int32_t> outputs;
};

/// Name under which an output goes into the preview stream.
std::string output_stream_name(const sivrel_output& output);

} // namespace kesa
