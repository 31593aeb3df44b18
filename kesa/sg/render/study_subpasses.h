// The sub-passes the projection study draws around its single lighting
// pass: the objects shaded by the scene lights, LED surfaces as LED pixels,
// the translucent beams of the projectors and the outlines of every
// primitive; with the two pieces of each that can be computed without GL
// (the scene lights and a projector's beam pyramid).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class virtual_camera;
class view_control;
struct render_settings;

namespace render {

struct renderer_programs;

/// How many lights the shading program holds.
constexpr std::int32_t max_scene_lights = 100;

/// The scene lights of a list: every primitive whose label contains "Light"
/// but not "Moving Light" (any kind, any opacity), in list order, at most
/// `max_scene_lights`: per light its `translation_abs` and opacity as
/// intensity (four floats) and its ambient colour (three floats).
struct scene_lights {
    std::vector<float> positions;
    std::vector<float> colours;
    std::int32_t count = 0;
};
scene_lights collect_scene_lights(const std::vector<primitive*>& primitives);

/// A projector's or moving light's beam: the four sides of its view pyramid
/// from its eye to a far rectangle moved to the distance at which its light
/// falls to 500 lux, as 12 vertices of 10 floats (RGBA colour, normal,
/// position) in world space; a moving light's alpha follows its opacity and
/// a slow cosine of the time. False, and nothing drawn, for a projector
/// whose calibration has active points but none that holds, an orthographic
/// or other non-perspective view, or a field of view outside (0, 180)
/// degrees.
bool beam_vertices(virtual_camera& light, std::vector<float>& vertices);

/// The parts of one study that the sub-passes share.
struct study_frame {
    math::matrix4 view_projection;
    vec3 eye{0.0, 0.0, 0.0};
    /// The depth maps' 3D texture (0: none) and its size.
    unsigned depth_texture = 0;
    std::array<std::int32_t, 3> depth_size{0, 0, 0};
};

/// Every object that is neither a lighting surface nor post effect, shaded
/// by the scene lights; fills `led` and `surfaces` with the LED and
/// projection surfaces among them.
void draw_shaded_objects(renderer_programs& programs, const std::vector<primitive*>& primitives,
                         const study_frame& frame, const render_settings& settings, std::vector<primitive*>& led,
                         std::vector<primitive*>& surfaces);
/// LED surfaces showing their video as LED pixels (blending as set).
void draw_led_surfaces(renderer_programs& programs, const std::vector<primitive*>& led, const study_frame& frame,
                       const render_settings& settings);
/// The beams of the visible projectors and moving lights, added
/// translucently; a light
/// whose id is in `depth_slice_ids` (slices in that order) is shadowed by
/// its depth map.
void draw_beams(renderer_programs& programs, const std::vector<primitive*>& primitives, const study_frame& frame,
                const std::vector<std::int32_t>& depth_slice_ids);
/// Every primitive's outline: selected ones wider and in the selection
/// colour, blockers black, the others at their silhouette opacity.
void draw_outlines(const std::vector<primitive*>& primitives, const render_settings& settings,
                   const primitive* selected);

} // namespace render
} // namespace kesa::sg
