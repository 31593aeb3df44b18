// Small drawing helpers shared by the standard controls: flat vertex lists
// drawn by range, quads as triangle strips, textured strips, and the text
// colour swap around a control's text.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::gl {
class texture;
}

namespace kesa::kglui {

class kglui_interface;

namespace draw {

/// Appends the strip (x0, y0), (x0, y1), (x1, y0), (x1, y1) as x, y pairs.
void quad(std::vector<float>& xy, float x0, float y0, float x1, float y1);
/// Draws `count` x, y vertices of `xy` from `first` as `primitive`.
void vertices(const std::vector<float>& xy, int first, int count, std::uint32_t primitive);
/// Draws `count` r, g, b, a, x, y vertices of `rgbaxy` from `first`.
void colored(const std::vector<float>& rgbaxy, int first, int count, std::uint32_t primitive);
/// Draws u, v, x, y vertices with `t` bound (u, v in 0..1, scaled to texels
/// for rectangle textures) in the program mode of the texture, after
/// `colour` set the colour for that program; the previous mode is restored.
void textured(const std::vector<float>& uvxy, std::uint32_t primitive, gl::texture& t,
              const std::function<void()>& colour);
/// Draws a texture stretched over a rectangle, the same way.
void picture(gl::texture& t, float x, float y, float w, float h, const std::function<void()>& colour);
/// A filled rectangle between two corners in the current colour.
void fill(float x0, float y0, float x1, float y1);
/// Appends a fan of `segments` + 1 vertices (r, g, b, a, x, y) on the upper
/// half circle from `start_offset` and a bar strip of 4, both in `colour`,
/// and registers them as a fan and a strip in list `list` of `it`; the
/// number of vertices written (0 for no segment).
int add_half_disc_and_bar(std::vector<float>& rgbaxy, int segments, double start_offset, const rgba& colour,
                          double radius, point centre, point bar_position, point bar_size, item& it, int list);
/// Two x, y strips framing a rectangle: the whole as list 0, the rectangle
/// inset by one pixel as list 1.
void add_frame_quads(std::vector<float>& xy, item& it, point position, point size);
/// The skin picture of (type, state); null when there is none.
gl::texture* skin_picture(int type, int state);
/// Where a one-line text starts inside an item of `size` (x from the left,
/// y of the baseline from the top) by its alignment: horizontally 0 centred,
/// 1 four pixels from the left, 2 four from the right; vertically 0 centred
/// on the font height, 1 four above the bottom, 2 four below the top.
point aligned_text_offset(point size, int text_width, int font_height, int text_height, point alignment);
} // namespace draw

class label;

namespace draw {
/// Narrows the scissor box to the UI rectangle from `a` to `b` (window
/// pixels through the view zoom and pan, or the UI scale alone when not
/// zoomable), intersected with the current box; puts the old box and its
/// switch back when it ends. An empty intersection changes nothing.
class clip_scope {
public:
    clip_scope(point a, point b, bool zoomable);
    ~clip_scope();
    clip_scope(const clip_scope&) = delete;
    clip_scope& operator=(const clip_scope&) = delete;
    /// Nothing inside the rectangle is visible.
    bool empty() const { return empty_; }

private:
    int kept_[4] = {};
    bool kept_enabled_ = false;
    bool empty_ = true;
};

/// Keeps the interface's text colour and, unless the item uses the default
/// one, sets the item's; puts the kept colour back when it ends.
class text_color_swap {
public:
    text_color_swap(bool use_default, const rgba& own);
    ~text_color_swap();
    text_color_swap(const text_color_swap&) = delete;
    text_color_swap& operator=(const text_color_swap&) = delete;

private:
    rgba kept_;
};

} // namespace draw
} // namespace kesa::kglui
