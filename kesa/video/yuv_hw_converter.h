// The one place where decoded frames of every video format code become RGB
// or RGBA GL textures: the frame is uploaded in its own packing (from main
// memory, from a pixel-buffer ring or already as a texture) and one
// fragment-program pass unpacks it, converts YUV with BT.601 or BT.709
// coefficients, optionally separates or merges interlaced fields, and
// renders into the caller's texture. RGB layouts the GPU samples as they
// are skip the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kesa::gl {
class framebuffer;
class fragment_program;
class gl_context;
class pbo;
class texture;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::video {

/// A converter belongs to one owner and runs on a thread with the owner's
/// GL context current (construct and destroy it there too). No lock of its
/// own: owners serialise their calls.
class yuv_hw_converter {
public:
    yuv_hw_converter();
    /// With the owner's context current: puts back the capabilities that a
    /// pass left switched off (a pass cut short) and touches no other.
    ~yuv_hw_converter();
    yuv_hw_converter(const yuv_hw_converter&) = delete;
    yuv_hw_converter& operator=(const yuv_hw_converter&) = delete;

    /// With the flag the 16-bit RGBA layouts and RGB30 render into half-float targets.
    void set_high_precision(std::int32_t flag) { high_precision_ = flag; }

    /// Sizes `target` (half-float when usable), binds the framebuffer with it
    /// and sets the viewport; depth test and blending off until `render_end`.
    void render_begin(gl::texture& target, std::int32_t width, std::int32_t height, std::uint32_t internal_format);
    void render_end();

    /// `target` shares `source` when the texture-sharing option is on, else
    /// gets a drawn copy of it.
    void copy_tex(gl::texture& target, const gl::texture& source);
    /// Draws `source` at its own pixel size into a `width` x `height` target
    /// of the source's format; what lies beyond the target is cut.
    void redraw_texture(gl::texture& target, const gl::texture& source, std::int32_t width, std::int32_t height);

    /// Converts a frame in main memory. `deinterlace`: 0 none, 1 blend lines,
    /// 2 even field, 3 odd field, 4+ fields one after the other;
    /// `primaries`: the media's standard primaries index (1 and 2 use
    /// BT.601); `column`: the YV12 and YA16 frame is stored in columns.
    void upload_convert(gl::texture& target, const void* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t format, std::int32_t deinterlace, std::int32_t primaries, bool column);

    /// (Re)makes the ring for frames of this size and format.
    void pbo_init(gl::pbo& ring, std::int32_t width, std::int32_t height, std::int32_t format, bool column);
    /// Copies the ring's current buffer into its texture, or with an `index`
    /// that buffer from `data_offset` (one other than the buffer being
    /// written); returns the texture written, null when none was.
    gl::texture_rectangle* pbo_upload(gl::pbo& ring, std::int32_t width, std::int32_t height, std::int32_t format,
                                      bool column, std::int32_t index = -1, std::uint32_t data_offset = 0);
    /// `pbo_init`, `pbo_upload`, then `tex_convert` of the texture written.
    void pbo_upload_convert(gl::texture& target, gl::pbo& ring, std::int32_t width, std::int32_t height,
                            std::int32_t format, std::int32_t deinterlace, std::int32_t primaries, bool column,
                            std::int32_t index = -1, std::uint32_t data_offset = 0);
    /// Converts a texture that already holds the packed frame.
    void tex_convert(gl::texture& target, const gl::texture& source, std::int32_t width, std::int32_t height,
                     std::int32_t format, std::int32_t deinterlace, std::int32_t primaries, bool column);

    // The passes.
    void convert_bgra(const gl::texture& source, gl::texture& target, std::int32_t width, std::int32_t height,
                      std::int32_t format);
    void convert_rgb30(const gl::texture& source, gl::texture& target, std::int32_t width, std::int32_t height,
                       std::int32_t format);
    void convert_uyvy(const gl::texture& source, gl::texture& target, std::int32_t width, std::int32_t height,
                      std::int32_t format, std::int32_t deinterlace, bool rec601);
    void convert_uyvy_tex2d(const gl::texture& source, gl::texture& target, std::int32_t width,
                            std::int32_t height, std::int32_t format, std::int32_t deinterlace, bool rec601);
    void convert_uyva(const gl::texture& source, const gl::texture& alpha, gl::texture& target, std::int32_t width,
                      std::int32_t height, bool rec601);
    void convert_yv12(const gl::texture& luma, const gl::texture& chroma, gl::texture& target, std::int32_t width,
                      std::int32_t height, bool rec601);
    void convert_yv12_single(const gl::texture& source, gl::texture& target, std::int32_t width,
                             std::int32_t height, bool rec601);
    void convert_ya14(const gl::texture& luma, const gl::texture& chroma, gl::texture& target, std::int32_t width,
                      std::int32_t height, bool rec601);
    void convert_ya16(const gl::texture& source, gl::texture& target, std::int32_t width, std::int32_t height,
                      std::int32_t format, bool column, bool rec601);

    /// Whether a frame with these primaries converts with BT.601 rows
    /// (toggle 47, or primaries 1 or 2).
    static bool use_rec601(std::int32_t primaries);

    /// The conversion programs are shared by every converter of a GL
    /// context. With that context current (at shutdown, while it still
    /// exists): unloads them; a later conversion loads them again. A
    /// context's programs also go when the context is destroyed.
    static void release_shared_programs();
    /// How many shared programs the current context holds.
    static std::size_t shared_program_count();
    /// How many shared programs `context` holds (it need not be current).
    static std::size_t shared_program_count(const gl::gl_context* context);

private:
    struct pass_geometry;
    gl::fragment_program& program(const std::string& entry);
    void run_pass(gl::fragment_program& program, const pass_geometry& geometry);
    /// The two-texture 4:2:0 passes (luma plane, then the chroma planes).
    void planar_pass(const char* entry, const gl::texture& luma, const gl::texture& chroma, gl::texture& target,
                     std::int32_t width, std::int32_t height, bool rec601, std::uint32_t internal_format);
    /// The chroma (and alpha) planes after the luma of a 4:2:0 frame into
    /// the second source texture, cut to the clamped size.
    void upload_chroma(std::int32_t W, std::int32_t H, std::int32_t width, std::int32_t height,
                       const std::uint8_t* planes, std::int32_t plane_count);
    void upload_plane(gl::texture_rectangle& texture, std::int32_t width, std::int32_t height,
                      std::int32_t row_length, const void* data, std::uint32_t format, std::uint32_t internal_format,
                      std::uint32_t type);

    std::unique_ptr<gl::texture_rectangle> source_;
    std::unique_ptr<gl::texture_rectangle> source2_;
    std::unique_ptr<gl::texture_rectangle> scratch_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::int32_t high_precision_ = 0;
    /// A GL capability the converter switched off, with the state it had
    /// before (`id` 0: nothing saved).
    struct saved_capability {
        std::uint32_t id = 0;
        bool enabled = false;
    };
    /// Puts a saved capability back when it differs now, and forgets it.
    static void restore(saved_capability& saved);
    saved_capability saved_depth_test_;
    saved_capability saved_blend_;
};

} // namespace kesa::video
