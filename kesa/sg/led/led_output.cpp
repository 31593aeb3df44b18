#include "kesa/sg/led/led_output.h"

#include <GL/glew.h>

#include <sstream>
#include <utility>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/object.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/render/grid_pattern_cache.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"

namespace kesa::sg {

namespace {

/// `uv` relative to the box of `extent` (its first vertex and its size); an
/// axis of no extent maps to 0. An empty vertex list is reported by the
/// quad's accessor, which then answers the origin.
vec2 relative_to_extent(const vec2& uv, const quad2d& extent)
{
    const quad2d::point origin = extent.vertex(0);
    const quad2d::point size = extent.size();
    return {size[0] != 0.0 ? (uv[0] - origin[0]) / size[0] : 0.0,
            size[1] != 0.0 ? (uv[1] - origin[1]) / size[1] : 0.0};
}

/// Input corner k of the quad's source rectangle: top-left, top-right,
/// bottom-right, bottom-left.
vec2 input_corner(const led_quad& q, int k)
{
    const double x = q.src_pos[0], y = q.src_pos[1], w = q.src_size[0], h = q.src_size[1];
    switch (k) {
    case 0:
        return {x, y + h};
    case 1:
        return {x + w, y + h};
    case 2:
        return {x + w, y};
    default:
        return {x, y};
    }
}

constexpr int corner_of_vertex[4][4] = {{2, 1, 3, 0}, {1, 0, 2, 3}, {0, 3, 1, 2}, {3, 2, 0, 1}};

/// The test pattern is on in LED editing with flags 0 and 3 set and 1 clear.
bool test_pattern_on(const led_output_options& o)
{
    return o.view_mode == 1 && o.flags[0] && o.flags[3] && !o.flags[1];
}

} // namespace

led_source_key led_quad_key(const led_quad& quad) { return {quad.id, quad.screen_id}; }

led_processor_view make_led_processor_view(const led_processor& processor, const led_processor_animation_key& key,
                                           const led_texture_map& textures)
{
    led_processor_view view;
    view.id = processor.get_id();
    view.enabled = processor.output_dmx_;
    view.contrast = processor.contrast_;
    view.current_screen = key.cur_pr_;
    for (const led_screen& screen : key.screens_) {
        led_screen_view s;
        s.id = screen.prim;
        s.kind = 2;
        led_strip_view strip;
        strip.enabled = screen.visible;
        for (const led_quad& q : screen.quads) {
            led_fixture_view f;
            f.key = led_quad_key(q);
            auto t = textures.find(f.key);
            if (t != textures.end() && t->second) {
                const double tw = t->second->get_width(), th = t->second->get_height();
                f.x = q.src_pos[0] * tw;
                f.y = q.src_pos[1] * th;
                f.width = q.src_size[0] * tw;
                f.height = q.src_size[1] * th;
            }
            f.pixel_width = q.fixture.res[0];
            f.pixel_height = q.fixture.res[1];
            f.enabled = q.visible;
            strip.fixtures.push_back(f);
        }
        s.strips.push_back(std::move(strip));
        view.screens.push_back(std::move(s));
    }
    return view;
}

std::array<led_quad_vertex, 4> led_quad_vertices(const led_quad& quad, double x_offset, double y_offset,
                                                 bool use_output_as_input, const quad2d* extent)
{
    const int o = ((quad.orientation % 4) + 4) % 4;
    std::array<led_quad_vertex, 4> v;
    double left = quad.dst_pos[0], right = quad.dst_pos[0] + quad.dst_size[0];
    double bottom = quad.dst_pos[1], top = quad.dst_pos[1] + quad.dst_size[1];
    if (quad.flop)
        std::swap(left, right);
    if (quad.flip)
        std::swap(bottom, top);
    const vec2 positions[4] = {{right, bottom}, {right, top}, {left, bottom}, {left, top}};
    for (int i = 0; i < 4; ++i) {
        v[i].tex = input_corner(quad, corner_of_vertex[o][i]);
        if (extent)
            v[i].tex = relative_to_extent(v[i].tex, *extent);
        v[i].pos = use_output_as_input ? v[i].tex : positions[i];
        v[i].pos[0] += x_offset;
        v[i].pos[1] -= y_offset;
    }
    return v;
}

void draw_led_quad(const led_quad& quad, const gl::texture* texture, double x_offset, double y_offset,
                   const led_color& colour, bool use_output_as_input, bool normalise_vertices, bool outline,
                   const led_color& outline_colour)
{
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_TEXTURE_BIT);
    const bool textured = texture && texture->is_valid();
    const GLenum target = textured ? texture->get_target() : GL_TEXTURE_2D;
    if (textured) {
        glEnable(target);
        glBindTexture(target, texture->gl_id());
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Quads hold normalised coordinates; rectangle textures address texels.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        if (target == GL_TEXTURE_RECTANGLE)
            glScalef(static_cast<float>(texture->get_width()), static_cast<float>(texture->get_height()), 1.0f);
        glMatrixMode(GL_MODELVIEW);
    }
    glColor4d(colour[0], colour[1], colour[2], colour[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const bool to_extent = normalise_vertices && config_singleton::get_toggle(normalise_led_vertices_toggle);
    const auto v = led_quad_vertices(quad, x_offset, y_offset, use_output_as_input, to_extent ? &quad.outline : nullptr);
    glBegin(GL_TRIANGLE_STRIP);
    for (const led_quad_vertex& p : v) {
        glTexCoord2d(p.tex[0], p.tex[1]);
        glVertex2d(p.pos[0], p.pos[1]);
    }
    glEnd();

    if (textured) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glBindTexture(target, 0);
        glDisable(target);
    }
    if (outline) {
        glLineWidth(static_cast<float>(kglui::kglui_interface::instance().ui_scale()));
        glColor4d(outline_colour[0], outline_colour[1], outline_colour[2], outline_colour[3]);
        glBegin(GL_LINE_LOOP);
        // Around the rectangle, not along the strip's zigzag.
        for (int i : {0, 1, 3, 2})
            glVertex2d(v[i].pos[0], v[i].pos[1]);
        glEnd();
    }
    glPopAttrib();
}

void render_led_quads(sg_renderer& renderer, led_processor& processor, const led_texture_map& textures,
                      bool test_pattern, double intensity, const led_output_options& options,
                      grid_pattern_cache& patterns)
{
    led_processor_animation_key* key = get_current_led_key(&processor);
    if (!key)
        return;
    renderer.init_programs();
    gl::fragment_program& program = renderer.programs().led_processor_fp;

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4d(0.0, 0.0, 0.0, intensity);
    glRecti(0, 0, 1, 1);

    const gl::texture* pattern = nullptr;
    if (test_pattern) {
        const bool cached = options.pattern_kind == 0;
        if (cached)
            patterns.prepare(options.sub_lines, processor.get_id(),
                             {static_cast<std::int32_t>(processor.out_w_), static_cast<std::int32_t>(processor.out_h_)});
        pattern = &patterns.get_texture(cached, processor.get_id());
    }
    // The offsets are output pixels; the quads live in the unit square.
    const double x_off = processor.out_w_ > 0.0 ? processor.w_off_ / processor.out_w_ : 0.0;
    const double y_off = processor.out_h_ > 0.0 ? processor.h_off_ / processor.out_h_ : 0.0;

    for (const led_screen& screen : key->screens_) {
        if (!screen.visible)
            continue;
        for (const led_quad& q : screen.quads) {
            if (!q.visible)
                continue;
            const gl::texture* t = pattern;
            if (!test_pattern) {
                auto it = textures.find(led_quad_key(q));
                t = it == textures.end() ? nullptr : it->second;
            }
            const bool valid = t && t->is_valid();
            // The program samples texels of rectangle textures; the grid pattern is a 2D texture.
            const bool use_program = valid && t->get_target() == GL_TEXTURE_RECTANGLE && program.is_valid();
            if (use_program) {
                program.enable();
                program.set_texture(0, t->gl_id());
                program.set_parameter2(1, static_cast<float>(t->get_width()), static_cast<float>(t->get_height()));
                program.set_parameter(2, static_cast<float>(processor.brightness_));
                program.set_parameter(3, static_cast<float>(processor.contrast_ * intensity));
            }
            const led_color colour =
                valid ? led_color{1.0, 1.0, 1.0, q.intensity} : led_color{0.0, 0.0, 0.0, intensity * q.intensity};
            draw_led_quad(q, valid ? t : nullptr, x_off, y_off, colour, false, !test_pattern, false,
                          led_color{0.0, 0.0, 0.0, 0.0});
            if (use_program)
                program.disable();
        }
    }

    gl::pop_matrices();
    glPopAttrib();
}

void render_led_processor_output(scene_graph& scene, led_processor& processor, double intensity,
                                 const led_output_options& options, grid_pattern_cache& patterns)
{
    led_processor_animation_key* key = get_current_led_key(&processor);
    const bool other_selected_in_editing = options.view_mode == 1 && options.flags[0] &&
                                           options.selected_led_id != -1 &&
                                           options.selected_led_id != processor.get_id();
    const bool drawing =
        key && !other_selected_in_editing && (processor.calib_view_ || options.selected_led_id != -1);

    GLfloat saved_color[4];
    glGetFloatv(GL_CURRENT_COLOR, saved_color);
    const bool test_pattern = test_pattern_on(options);

    led_texture_map textures;
    if (drawing) {
        for (led_screen& screen : key->screens_) {
            primitive* source = scene.get_primitive(screen.prim);
            if (!source)
                continue;
            for (led_quad& q : screen.quads) {
                if (!test_pattern)
                    textures[led_quad_key(q)] = source->get_texture();
                q.intensity = source->get_opacity();
                if (const auto* o = dynamic_cast<const object*>(source))
                    q.outline = o->coverage_box_;
            }
        }
    }

    if (processor.output_dmx_) {
        const double used = drawing ? intensity : 0.0;
        led_mapper& mapper = scene.get_led_mapper();
        if (key) {
            const led_processor_view view = make_led_processor_view(processor, *key, textures);
            if (mapper.dark_output)
                mapper.map_dark(view, used);
            else
                mapper.map_output(view, textures, used);
        }
    } else if (drawing) {
        render_led_quads(scene.renderer(), processor, textures, test_pattern, intensity, options, patterns);
    }
    glColor4fv(saved_color);
}

std::string led_selection_text(const led_selection& s)
{
    std::ostringstream os;
    auto element = [&os](const char* tag, const auto& value) {
        os << '<' << tag << ">\n" << value << "\n</" << tag << ">\n";
    };
    element("selection", s.selection);
    element("screen", s.screen);
    element("quad", s.quad);
    element("view_mode", s.view_mode);
    element("dmx_edit", static_cast<unsigned>(s.dmx_edit ? 1 : 0));
    for (std::uint32_t v : s.dmx_selection)
        element("dmx_selection", v);
    element("dmx_view_mode", s.dmx_view_mode);
    return os.str();
}

} // namespace kesa::sg
