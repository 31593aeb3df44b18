#include "kesa/video/yuv_hw_converter.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/framework_shaders.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/pixel_conversion_shaders.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/video_format.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/system/file_stream.h"

namespace kesa::video {

namespace {

using namespace kesa::media;

/// The BGR32 pass: the texel's colour with alpha 1.
const std::string bgr32_source = "float4 main ( in float2 tc : TEXCOORD0 , uniform samplerRECT texture ) : COLOR { "
                                 "return float4 ( texRECT ( texture , tc ) . rgb , 1.0 ) ; }";

const std::string bgr32_glsl = R"glsl(#version 450 compatibility
uniform sampler2DRect texture;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = vec4(texture(texture, gl_TexCoord[0].xy).rgb, 1.0); }
)glsl";

gl::cg_translation bgr32_translation()
{
    using d = gl::cg_parameter_decl;
    return {"", bgr32_source, "main", bgr32_glsl,
            {d{"IN", gl::cg::type_struct, gl::cg::variability_varying},
             d{"texture", gl::cg::type_sampler_rect, gl::cg::variability_uniform}}};
}

const gl::cg_translation_registrar bgr32_registrar(bgr32_translation);

/// Times a step under its name while toggle 51 is set.
class step {
public:
    explicit step(const char* name)
        : scope_(config_singleton::get_toggle(menu_cs_gl_profilers) ? name : nullptr)
    {
    }

private:
    monitoring::profile_scope scope_;
};

std::int32_t clamp_width(std::int32_t w)
{
    const std::int32_t limit = gl::max_framebuffer_width();
    return limit > 0 ? std::min(w, limit) : w;
}

std::int32_t clamp_height(std::int32_t h)
{
    const std::int32_t limit = gl::max_framebuffer_height();
    return limit > 0 ? std::min(h, limit) : h;
}

std::int64_t cluster_size() { return static_cast<std::int64_t>(system::get_cluster_size("")); }

/// Keeps a texture's filtering and logical size for the length of a pass.
class source_state {
public:
    explicit source_state(const gl::texture& t, GLint filter) : t_(const_cast<gl::texture&>(t))
    {
        t_.bind();
        t_.set_parameter(GL_TEXTURE_MIN_FILTER, filter);
        t_.set_parameter(GL_TEXTURE_MAG_FILTER, filter);
    }
    ~source_state()
    {
        t_.bind();
        t_.set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        t_.set_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        t_.unbind();
    }

private:
    gl::texture& t_;
};

bool usable(const gl::texture& t) { return t.is_valid() && t.get_width() > 0 && t.get_height() > 0; }

/// The conversion programs every converter of a GL context uses, loaded by
/// the first converter that needs one. Program objects belong to the context
/// they were made in, so each context has its own set; a context that goes
/// away takes its set with it, else a later context at the same address
/// would find dead programs.
class shared_program_sets {
public:
    using program_set = std::map<std::string, std::unique_ptr<gl::fragment_program>>;

    static shared_program_sets& instance()
    {
        // Never destroyed: programs can only be released with their context current.
        static shared_program_sets* sets = new shared_program_sets();
        return *sets;
    }

    /// The calling thread's context's program for `entry`, loaded on first use.
    gl::fragment_program& get(const std::string& entry, const std::string& source)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = sets_[gl::gl_context::get_current_context()][entry];
        if (!slot) {
            slot = std::make_unique<gl::fragment_program>();
            slot->load_program(source, entry);
        }
        return *slot;
    }

    /// Releases the calling thread's context's programs.
    void release_current()
    {
        program_set released;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = sets_.find(gl::gl_context::get_current_context());
            if (found == sets_.end())
                return;
            released = std::move(found->second);
            sets_.erase(found);
        }
        for (auto& [entry, program] : released)
            program->unload();
    }

    std::size_t count(const gl::gl_context* context)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = sets_.find(context);
        return found == sets_.end() ? 0 : found->second.size();
    }

private:
    shared_program_sets()
    {
        gl::gl_hooks::instance().add_hook(gl::gl_hooks::context_release,
                                          [this](gl::gl_hooks::gl_event) { release_current(); });
    }

    std::mutex mutex_;
    std::map<const gl::gl_context*, program_set> sets_;
};

} // namespace

/// What one pass draws: the target's size and format, and the frame's
/// logical size in pixels, which the quad's texture coordinates span
/// (exchanged when the frame is stored transposed, mirrored when flipped).
struct yuv_hw_converter::pass_geometry {
    gl::texture* target;
    std::int32_t target_width;
    std::int32_t target_height;
    std::uint32_t internal_format;
    float source_width;
    float source_height;
    bool transposed = false;
    bool flipped = false;
};

yuv_hw_converter::yuv_hw_converter()
    : source_(std::make_unique<gl::texture_rectangle>(true)),
      source2_(std::make_unique<gl::texture_rectangle>(true)),
      scratch_(std::make_unique<gl::texture_rectangle>(true)),
      framebuffer_(std::make_unique<gl::framebuffer>())
{
}

yuv_hw_converter::~yuv_hw_converter()
{
    restore(saved_blend_);
    restore(saved_depth_test_);
}

void yuv_hw_converter::restore(saved_capability& saved)
{
    if (saved.id == 0)
        return;
    if (saved.enabled != static_cast<bool>(glIsEnabled(saved.id)))
        saved.enabled ? glEnable(saved.id) : glDisable(saved.id);
    saved = {};
}

bool yuv_hw_converter::use_rec601(std::int32_t primaries)
{
    return config_singleton::get_toggle(menu_cs_convert_rec_601) || primaries == 1 || primaries == 2;
}

gl::fragment_program& yuv_hw_converter::program(const std::string& entry)
{
    const std::string& source = entry == "conversion_30_to_32_fp" ? gl::pixel_conversion_source
                                : entry == "main"                 ? bgr32_source
                                                                  : gl::framework_shaders::yuv_to_rgb_program_name;
    return shared_program_sets::instance().get(entry, source);
}

void yuv_hw_converter::release_shared_programs()
{
    shared_program_sets::instance().release_current();
}

std::size_t yuv_hw_converter::shared_program_count()
{
    return shared_program_count(gl::gl_context::get_current_context());
}

std::size_t yuv_hw_converter::shared_program_count(const gl::gl_context* context)
{
    return shared_program_sets::instance().count(context);
}

void yuv_hw_converter::render_begin(gl::texture& target, std::int32_t width, std::int32_t height,
                                    std::uint32_t internal_format)
{
    step s("YUV HW converter - render_begin");
    if (gl::gl_context::is_deep_color_usable())
        internal_format = (internal_format == GL_RGBA || internal_format == GL_RGBA32F || internal_format == GL_RGBA16F)
                              ? GL_RGBA16F
                              : GL_RGB16F;
    target.ensure_size(width, height, internal_format);
    framebuffer_->bind();
    framebuffer_->attach(target);
    framebuffer_->push_viewport(0, 0, width, height);
    saved_depth_test_ = {GL_DEPTH_TEST, static_cast<bool>(glIsEnabled(GL_DEPTH_TEST))};
    saved_blend_ = {GL_BLEND, static_cast<bool>(glIsEnabled(GL_BLEND))};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void yuv_hw_converter::render_end()
{
    step s("YUV HW converter - render_end");
    restore(saved_blend_);
    restore(saved_depth_test_);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

void yuv_hw_converter::run_pass(gl::fragment_program& prog, const pass_geometry& g)
{
    render_begin(*g.target, g.target_width, g.target_height, g.internal_format);
    prog.enable();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1.f, 1.f, 1.f, 1.f);
    // Texture coordinates in frame pixels: the programs read the texels of
    // the output pixel floor(coordinate).
    const float w = g.source_width;
    const float h = g.source_height;
    const float t0 = g.flipped ? h : 0.f;
    const float t1 = g.flipped ? 0.f : h;
    glBegin(GL_QUADS);
    if (!g.transposed) {
        glTexCoord2f(0.f, t0), glVertex2f(-1.f, -1.f);
        glTexCoord2f(w, t0), glVertex2f(1.f, -1.f);
        glTexCoord2f(w, t1), glVertex2f(1.f, 1.f);
        glTexCoord2f(0.f, t1), glVertex2f(-1.f, 1.f);
    } else {
        glTexCoord2f(0.f, t0), glVertex2f(-1.f, -1.f);
        glTexCoord2f(0.f, t1), glVertex2f(1.f, -1.f);
        glTexCoord2f(w, t1), glVertex2f(1.f, 1.f);
        glTexCoord2f(w, t0), glVertex2f(-1.f, 1.f);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    prog.disable();
    render_end();
    g.target->set_flipped(false);
}

void yuv_hw_converter::copy_tex(gl::texture& target, const gl::texture& source)
{
    step s("YUV HW converter - copy_tex");
    if (config_singleton::get_toggle(menu_cs_vci_dual_pbo)) {
        target.assign(source);
        return;
    }
    if (!usable(source))
        return;
    redraw_texture(target, source, source.get_width(), source.get_height());
    target.set_flipped(source.is_flipped());
}

void yuv_hw_converter::redraw_texture(gl::texture& target, const gl::texture& source, std::int32_t width,
                                      std::int32_t height)
{
    if (!usable(source) || !KESA_ASSERT(width > 0 && height > 0))
        return;
    target.ensure_size(width, height, source.get_format());
    framebuffer_->bind();
    framebuffer_->attach(target);
    framebuffer_->push_viewport(0, 0, width, height);
    const bool blend = glIsEnabled(GL_BLEND);
    const bool depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1.f, 1.f, 1.f, 1.f);
    const auto sw = static_cast<float>(source.get_width());
    const auto sh = static_cast<float>(source.get_height());
    const bool rect = source.get_target() == GL_TEXTURE_RECTANGLE;
    const float u = rect ? sw : 1.f;
    const float v = rect ? sh : 1.f;
    glActiveTexture(GL_TEXTURE0);
    glEnable(source.get_target());
    glBindTexture(source.get_target(), source.gl_id());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f), glVertex2f(0.f, 0.f);
    glTexCoord2f(u, 0.f), glVertex2f(sw, 0.f);
    glTexCoord2f(u, v), glVertex2f(sw, sh);
    glTexCoord2f(0.f, v), glVertex2f(0.f, sh);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(source.get_target(), 0);
    glDisable(source.get_target());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (blend)
        glEnable(GL_BLEND);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

void yuv_hw_converter::upload_plane(gl::texture_rectangle& texture, std::int32_t width, std::int32_t height,
                                    std::int32_t row_length, const void* data, std::uint32_t format,
                                    std::uint32_t internal_format, std::uint32_t type)
{
    // Frames wider than the framebuffer are cut: the rows keep their stored length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length != width ? row_length : 0);
    texture.put_data(width, height, data, format, internal_format, type, false);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// ---------------------------------------------------------------- passes

void yuv_hw_converter::convert_bgra(const gl::texture& source, gl::texture& target, std::int32_t width,
                                    std::int32_t height, std::int32_t format)
{
    if (!usable(source))
        return;
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    const bool deep = high_precision_ && (format == pixel_format_BGRA64 || format == pixel_format_ARGB64);
    auto& prog = program("bgra_2_rgba_fp");
    source_state state(source, GL_NEAREST);
    prog.set_texture(0, source.gl_id());
    const bool argb = format == pixel_format_ARGB || format == pixel_format_ARGB64;
    const bool bgr = format == pixel_format_RGB || format == pixel_format_RGBA || format == pixel_format_ARGB;
    prog.set_parameter4(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()),
                        argb ? 1.f : 0.f, bgr ? 1.f : 0.f);
    run_pass(prog, {&target, W, H, static_cast<std::uint32_t>(deep ? GL_RGBA16F : GL_RGBA), static_cast<float>(W),
                    static_cast<float>(H), false, format == pixel_format_ARGB64});
}

void yuv_hw_converter::convert_rgb30(const gl::texture& source, gl::texture& target, std::int32_t width,
                                     std::int32_t height, std::int32_t format)
{
    if (!usable(source) || !KESA_ASSERT(format == pixel_format_RGB30, "video_format == pixel_format_RGB30"))
        return;
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    auto& prog = program("conversion_30_to_32_fp");
    source_state state(source, GL_NEAREST);
    prog.set_texture(0, source.gl_id());
    prog.set_parameter2(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()));
    run_pass(prog, {&target, W, H, static_cast<std::uint32_t>(high_precision_ ? GL_RGB16F : GL_RGB),
                    static_cast<float>(W), static_cast<float>(H)});
}

void yuv_hw_converter::convert_uyvy(const gl::texture& source, gl::texture& target, std::int32_t width,
                                    std::int32_t height, std::int32_t format, std::int32_t deinterlace, bool rec601)
{
    if (!usable(source))
        return;
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    const bool transposed = format == pixel_format_UYVYT;
    std::int32_t tw = transposed ? H : W;
    std::int32_t th = transposed ? W : H;
    if (deinterlace == 2 || deinterlace == 3)
        th /= 2;
    auto& prog = program("uyvy_2_rgb_fp");
    source_state state(source, GL_NEAREST);
    prog.set_texture(0, source.gl_id());
    prog.set_parameter4(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()),
                        static_cast<float>(format), static_cast<float>(deinterlace));
    prog.set_parameter(2, rec601 ? 1.f : 0.f);
    run_pass(prog, {&target, tw, std::max(th, 1), GL_RGB, static_cast<float>(W), static_cast<float>(H), transposed});
}

void yuv_hw_converter::convert_uyvy_tex2d(const gl::texture& source, gl::texture& target, std::int32_t width,
                                          std::int32_t height, std::int32_t format, std::int32_t deinterlace,
                                          bool rec601)
{
    if (!usable(source))
        return;
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    const bool transposed = format == pixel_format_UYVYT;
    std::int32_t tw = transposed ? H : W;
    std::int32_t th = transposed ? W : H;
    if ((deinterlace == 2 || deinterlace == 3) && format != pixel_format_V210)
        th /= 2;
    auto& prog = program("uyvy_2_rgb_tex2d_fp");
    source_state state(source, GL_NEAREST);
    prog.set_texture(0, source.gl_id());
    prog.set_parameter4(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()),
                        static_cast<float>(format), static_cast<float>(deinterlace));
    prog.set_parameter(2, rec601 ? 1.f : 0.f);
    const std::uint32_t internal = format == pixel_format_V210 ? GL_RGBA16F : GL_RGB;
    run_pass(prog, {&target, tw, std::max(th, 1), internal, static_cast<float>(tw), static_cast<float>(th)});
}

void yuv_hw_converter::convert_uyva(const gl::texture& source, const gl::texture& alpha, gl::texture& target,
                                    std::int32_t width, std::int32_t height, bool rec601)
{
    if (!usable(source))
        return;
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    auto& prog = program("uyva_2_rgba_fp");
    source_state state(source, GL_NEAREST);
    source_state alpha_state(alpha, GL_NEAREST);
    prog.set_texture(0, source.gl_id());
    prog.set_texture(1, alpha.gl_id());
    prog.set_parameter2(2, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()));
    prog.set_parameter(3, rec601 ? 1.f : 0.f);
    run_pass(prog, {&target, W, H, GL_RGBA, static_cast<float>(W), static_cast<float>(H)});
}

void yuv_hw_converter::planar_pass(const char* entry, const gl::texture& luma, const gl::texture& chroma,
                                   gl::texture& target, std::int32_t width, std::int32_t height, bool rec601,
                                   std::uint32_t internal_format)
{
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    auto& prog = program(entry);
    source_state a(luma, GL_LINEAR);
    source_state b(chroma, GL_LINEAR);
    prog.set_texture(0, luma.gl_id());
    prog.set_texture(1, chroma.gl_id());
    prog.set_parameter4(2, static_cast<float>(luma.get_width()), static_cast<float>(luma.get_height()),
                        static_cast<float>(W), static_cast<float>(H));
    prog.set_parameter(3, rec601 ? 1.f : 0.f);
    run_pass(prog, {&target, W, H, internal_format, static_cast<float>(W), static_cast<float>(H)});
}

void yuv_hw_converter::convert_yv12(const gl::texture& luma, const gl::texture& chroma, gl::texture& target,
                                    std::int32_t width, std::int32_t height, bool rec601)
{
    planar_pass("yv12_2_rgb_fp_pack", luma, chroma, target, width, height, rec601, GL_RGB);
}

void yuv_hw_converter::convert_yv12_single(const gl::texture& source, gl::texture& target, std::int32_t width,
                                           std::int32_t height, bool rec601)
{
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    auto& prog = program("yv12_2_rgb_fp_pack_single");
    source_state a(source, GL_LINEAR);
    prog.set_texture(0, source.gl_id());
    prog.set_parameter4(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()),
                        static_cast<float>(W), static_cast<float>(H));
    prog.set_parameter(2, rec601 ? 1.f : 0.f);
    run_pass(prog, {&target, W, H, GL_RGBA, static_cast<float>(W), static_cast<float>(H)});
}

void yuv_hw_converter::convert_ya14(const gl::texture& luma, const gl::texture& chroma, gl::texture& target,
                                    std::int32_t width, std::int32_t height, bool rec601)
{
    planar_pass("ya14_2_rgb_fp_pack", luma, chroma, target, width, height, rec601, GL_RGBA);
}

void yuv_hw_converter::convert_ya16(const gl::texture& source, gl::texture& target, std::int32_t width,
                                    std::int32_t height, std::int32_t format, bool column, bool rec601)
{
    if (!usable(source))
        return;
    std::int32_t W = clamp_width(width);
    std::int32_t H = clamp_height(height);
    if (column)
        std::swap(W, H);
    auto& prog = program(format == pixel_format_P016 ? "p016_2_rgb_fp_pack" : "ya16_2_rgb_fp_pack");
    source_state a(source, GL_LINEAR);
    prog.set_texture(0, source.gl_id());
    // The 2 x 2 block layout needs no sizes: its program may not take them.
    if (prog.is_valid_parameter(1))
        prog.set_parameter4(1, static_cast<float>(source.get_width()), static_cast<float>(source.get_height()),
                            static_cast<float>(W), static_cast<float>(H));
    prog.set_parameter(2, rec601 ? 1.f : 0.f);
    const std::int32_t tw = column ? H : W;
    const std::int32_t th = column ? W : H;
    run_pass(prog, {&target, tw, th, GL_RGBA, static_cast<float>(W), static_cast<float>(H), column});
}

// ---------------------------------------------------------------- main memory

void yuv_hw_converter::upload_convert(gl::texture& target, const void* pixels, std::int32_t width,
                                      std::int32_t height, std::int32_t format, std::int32_t deinterlace,
                                      std::int32_t primaries, bool column)
{
    step s("YUV HW converter - upload/convert");
    if (!KESA_ASSERT(width > 0 && height > 0) || !pixels)
        return;
    const bool rec601 = use_rec601(primaries);
    const std::int32_t W = clamp_width(width);
    const std::int32_t H = clamp_height(height);
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    const std::int64_t plane = static_cast<std::int64_t>(width) * height;
    auto* direct = dynamic_cast<gl::texture_rectangle*>(&target);
    // Layouts the GPU samples as they are go straight into the target.
    auto upload_direct = [&](std::uint32_t fmt, std::uint32_t internal, std::uint32_t type) {
        gl::texture_rectangle& t = direct ? *direct : *scratch_;
        upload_plane(t, W, H, width, pixels, fmt, internal, type);
        if (!direct)
            copy_tex(target, t);
        target.set_flipped(false);
    };
    switch (format) {
    case pixel_format_BGR:
        upload_direct(GL_BGR, GL_RGB, GL_UNSIGNED_BYTE);
        return;
    case pixel_format_BGRA:
        upload_direct(GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE);
        return;
    case pixel_format_BGRA64:
        upload_direct(GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT);
        return;
    case pixel_format_BGR48:
        upload_direct(GL_RGB, GL_RGB16, GL_UNSIGNED_SHORT);
        return;
    case pixel_format_RGBA64F:
        upload_direct(GL_RGBA, GL_RGBA16F, GL_HALF_FLOAT);
        return;
    case pixel_format_RGB48F:
        upload_direct(GL_RGB, GL_RGB16F, GL_HALF_FLOAT);
        return;
    case pixel_format_RGB:
        upload_plane(*source_, W, H, width, pixels, GL_BGR, GL_RGB, GL_UNSIGNED_BYTE);
        convert_bgra(*source_, target, width, height, format);
        return;
    case pixel_format_RGBA:
    case pixel_format_ARGB:
        upload_plane(*source_, W, H, width, pixels, GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE);
        convert_bgra(*source_, target, width, height, format);
        return;
    case pixel_format_ARGB64:
        upload_plane(*source_, W, H, width, pixels, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT);
        convert_bgra(*source_, target, width, height, format);
        return;
    case pixel_format_BGR32: {
        upload_plane(*scratch_, W, H, width, pixels, GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE);
        auto& prog = program("main");
        source_state state(*scratch_, GL_NEAREST);
        prog.set_texture(0, scratch_->gl_id());
        run_pass(prog, {&target, W, H, GL_RGBA, static_cast<float>(W), static_cast<float>(H)});
        return;
    }
    case pixel_format_RGB30: {
        const std::int32_t words = static_cast<std::int32_t>((30LL * width + 31) / 32);
        const std::int32_t M = static_cast<std::int32_t>((30LL * W + 31) / 32);
        upload_plane(*source_, M, H, words, pixels, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        convert_rgb30(*source_, target, width, height, format);
        return;
    }
    case pixel_format_UYVY:
    case pixel_format_YUYV:
    case pixel_format_YVYU:
    case pixel_format_YUY2:
    case pixel_format_UYVYT:
    case pixel_format_UYVY_709:
        // The programs read the packed bytes in memory order (first byte in .r).
        upload_plane(*source_, W / 2, H, width / 2, pixels, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        convert_uyvy(*source_, target, W, H, format, deinterlace, rec601);
        return;
    case pixel_format_V210: {
        // The width counts the 32-bit words of a row; six pixels fill four.
        // The program reads the ten-bit fields in word order (first field in .r).
        upload_plane(*source_, W, H, width, pixels, GL_RGBA, GL_RGB10_A2, GL_UNSIGNED_INT_2_10_10_10_REV);
        convert_uyvy(*source_, target, 3 * W / 2, H, format, deinterlace, rec601);
        return;
    }
    case pixel_format_UYVA:
        if (deinterlace != 0)
            return;
        upload_plane(*source_, W / 2, H, width / 2, pixels, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        upload_plane(*source2_, W, H, width, bytes + plane * 2, GL_RED, GL_R8, GL_UNSIGNED_BYTE);
        convert_uyva(*source_, *source2_, target, W, H, rec601);
        return;
    case pixel_format_YV12:
        upload_plane(*source_, W, H, width, pixels, GL_RED, GL_R8, GL_UNSIGNED_BYTE);
        upload_chroma(W, H, width, height, bytes + plane, 2);
        convert_yv12(*source_, *source2_, target, W, H, rec601);
        return;
    case pixel_format_YA14:
        upload_plane(*source_, W, H, width, pixels, GL_RED, GL_R8, GL_UNSIGNED_BYTE);
        upload_chroma(W, H, width, height, bytes + plane, 3);
        convert_ya14(*source_, *source2_, target, W, H, rec601);
        return;
    case pixel_format_P016:
        upload_plane(*source_, W, H + H / 2, width, pixels, GL_RED, GL_R16, GL_UNSIGNED_SHORT);
        source_->set_flipped(true);
        convert_ya16(*source_, target, W, H, format, false, rec601);
        return;
    case pixel_format_YA16: {
        std::int32_t w = width, h = height;
        if (column)
            std::swap(w, h);
        upload_plane(*source_, clamp_width(w), clamp_height(h) / 2, w, pixels, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        convert_ya16(*source_, target, width, height, format, column, rec601);
        return;
    }
    default:
        KESA_ASSERT(0);
        return;
    }
}

void yuv_hw_converter::upload_chroma(std::int32_t W, std::int32_t H, std::int32_t width, std::int32_t height,
                                     const std::uint8_t* planes, std::int32_t plane_count)
{
    // The chroma planes of the whole frame follow each other, each of
    // (width / 2) x (height / 2) bytes; only the part within W x H is uploaded.
    const std::int32_t cw = width / 2;
    const std::int32_t ch = height / 2;
    const std::int32_t uw = W / 2;
    const std::int32_t uh = H / 2;
    if (uw == cw && uh == ch) {
        upload_plane(*source2_, cw, plane_count * ch, cw, planes, GL_RED, GL_R8, GL_UNSIGNED_BYTE);
        return;
    }
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(uw) * uh * plane_count);
    for (std::int32_t p = 0; p < plane_count; ++p)
        for (std::int32_t y = 0; y < uh; ++y)
            std::copy_n(planes + (static_cast<std::int64_t>(p) * ch + y) * cw, uw,
                        packed.data() + (static_cast<std::int64_t>(p) * uh + y) * uw);
    upload_plane(*source2_, uw, plane_count * uh, uw, packed.data(), GL_RED, GL_R8, GL_UNSIGNED_BYTE);
}

// ---------------------------------------------------------------- pixel-buffer rings

void yuv_hw_converter::pbo_init(gl::pbo& ring, std::int32_t width, std::int32_t height, std::int32_t format,
                                bool column)
{
    step s("YUV HW converter - pbo init");
    const std::int64_t W = width;
    const std::int64_t H = height;
    const std::int64_t C = cluster_size();
    std::int64_t tw = W, th = H, bytes = 0;
    std::uint32_t internal = GL_RGBA;
    switch (format) {
    case pixel_format_BGR: bytes = 3 * W * H; internal = GL_RGB; break;
    case pixel_format_BGRA: bytes = 4 * W * H; break;
    case pixel_format_BGRA64:
    case pixel_format_ARGB64: bytes = 8 * W * H; internal = GL_RGBA16; break;
    case pixel_format_BGR48: bytes = 6 * W * H; internal = GL_RGBA16; break;
    case pixel_format_RGBA64F: bytes = 8 * W * H; internal = GL_RGBA16F; break;
    case pixel_format_RGB48F: bytes = 6 * W * H; internal = GL_RGBA16F; break;
    case pixel_format_RGB30: tw = (30 * W + 31) / 32; bytes = 8 * tw * H; break;
    case pixel_format_UYVY: case pixel_format_YUYV: case pixel_format_YVYU:
    case pixel_format_YUY2: case pixel_format_UYVYT: case pixel_format_UYVY_709:
        tw = W / 2; bytes = 4 * W * H; break;
    case pixel_format_YV12:
        if (column) std::swap(tw, th);
        tw = tw / 4; th = th * 3 / 2; bytes = 3 * W * H / 2; break;
    case pixel_format_YA16:
        if (column) std::swap(tw, th);
        th = th / 2; bytes = 4 * W * H; break;
    default:
        KESA_ASSERT(0);
        return;
    }
    bytes += 2 * C;
    if (tw <= 0 || th <= 0 || bytes > INT32_MAX)
        return;
    const gl::texture_rectangle* current = ring.is_valid() ? ring.get_texture() : nullptr;
    if (current && current->get_width() == tw && current->get_height() == th)
        return;
    ring.init(static_cast<std::int32_t>(tw), static_cast<std::int32_t>(th), static_cast<std::int32_t>(bytes),
              internal);
}

gl::texture_rectangle* yuv_hw_converter::pbo_upload(gl::pbo& ring, std::int32_t width, std::int32_t height,
                                                   std::int32_t format, bool column, std::int32_t index,
                                                   std::uint32_t data_offset)
{
    step s("YUV HW converter - pbo upload");
    pbo_init(ring, width, height, format, column);
    std::int32_t W = width, H = height;
    auto put = [&](std::int32_t w, std::int32_t h, std::uint32_t fmt, std::uint32_t internal,
                   std::uint32_t type) -> gl::texture_rectangle* {
        if (index >= 0)
            return ring.put_data_at(index, data_offset, w, h, fmt, internal, type);
        ring.put_data(w, h, nullptr, fmt, internal, type);
        return ring.get_texture();
    };
    switch (format) {
    case pixel_format_BGR: { step t("YUV HW converter - BGR"); return put(W, H, GL_BGR, GL_RGB, GL_UNSIGNED_BYTE); }
    case pixel_format_BGRA: { step t("YUV HW converter - BGRA"); return put(W, H, GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE); }
    case pixel_format_UYVY: case pixel_format_YUYV: case pixel_format_YVYU:
    case pixel_format_YUY2: case pixel_format_UYVYT: case pixel_format_UYVY_709: {
        step t("YUV HW converter - YUV 422");
        return put(W / 2, H, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    case pixel_format_YV12: {
        step t("YUV HW converter - YV12/YA16");
        if (column) std::swap(W, H);
        return put(W / 4, H * 3 / 2, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    case pixel_format_YA16: {
        step t("YUV HW converter - YV12/YA16");
        if (column) std::swap(W, H);
        return put(W, H / 2, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    case pixel_format_BGRA64: { step t("YUV HW converter - BGRA64"); return put(W, H, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT); }
    case pixel_format_ARGB64: { step t("YUV HW converter - ARGB64"); return put(W, H, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT); }
    case pixel_format_BGR48: { step t("YUV HW converter - BGR48"); return put(W, H, GL_RGB, GL_RGB16, GL_UNSIGNED_SHORT); }
    case pixel_format_RGBA64F: { step t("YUV HW converter - BGRA64F"); return put(W, H, GL_RGBA, GL_RGBA16F, GL_HALF_FLOAT); }
    case pixel_format_RGB48F: { step t("YUV HW converter - BGR48F"); return put(W, H, GL_RGB, GL_RGB16F, GL_HALF_FLOAT); }
    case pixel_format_RGB30: {
        step t("YUV HW converter - RGB30");
        return put(static_cast<std::int32_t>((30LL * W + 31) / 32), H, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    default:
        KESA_ASSERT(0);
        return nullptr;
    }
}

void yuv_hw_converter::pbo_upload_convert(gl::texture& target, gl::pbo& ring, std::int32_t width,
                                          std::int32_t height, std::int32_t format, std::int32_t deinterlace,
                                          std::int32_t primaries, bool column, std::int32_t index,
                                          std::uint32_t data_offset)
{
    pbo_init(ring, width, height, format, column);
    if (gl::texture_rectangle* t = pbo_upload(ring, width, height, format, column, index, data_offset))
        tex_convert(target, *t, width, height, format, deinterlace, primaries, column);
}

void yuv_hw_converter::tex_convert(gl::texture& target, const gl::texture& source, std::int32_t width,
                                   std::int32_t height, std::int32_t format, std::int32_t deinterlace,
                                   std::int32_t primaries, bool column)
{
    step s("YUV HW converter - tex convert");
    if (!KESA_ASSERT(width > 0 && height > 0))
        return;
    const bool rec601 = use_rec601(primaries);
    switch (format) {
    case pixel_format_BGR:
    case pixel_format_BGRA:
    case pixel_format_BGRA64:
    case pixel_format_BGR48:
    case pixel_format_RGBA64F:
    case pixel_format_RGB48F:
        copy_tex(target, source);
        return;
    case pixel_format_ARGB64:
        convert_bgra(source, target, width, height, format);
        return;
    case pixel_format_RGB30:
        convert_rgb30(source, target, width, height, format);
        return;
    case pixel_format_UYVY: case pixel_format_YUYV: case pixel_format_YVYU:
    case pixel_format_YUY2: case pixel_format_UYVYT: case pixel_format_UYVY_709:
        convert_uyvy(source, target, width, height, format, deinterlace, rec601);
        return;
    case pixel_format_YA16:
        convert_ya16(source, target, width, height, format, column, rec601);
        return;
    case pixel_format_YV12:
        convert_yv12_single(source, target, width, height, rec601);
        return;
    default:
        KESA_ASSERT(0);
        return;
    }
}

} // namespace kesa::video
