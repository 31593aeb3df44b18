// Framebuffers: render targets that renderers bind, attach textures to
// (optionally through a multisampled colour buffer and with a depth
// buffer), draw into and unbind. GL framebuffer objects are not shared
// between contexts, so each context that uses a framebuffer keeps its own
// record with its own GL objects, touched only where that context is current.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "kesa/gl/texture.h"

namespace kesa::gl {

class gl_context;
class framebuffer;

/// One framebuffer's GL objects in one context; owned by that context's table.
class framebuffer_context_data {
public:
    /// Registers `context` with the framebuffer.
    framebuffer_context_data(gl_context& context, framebuffer& fb);
    /// Deletes the GL objects (in its context, which is current) and, unless
    /// orphaned, unregisters the context from the framebuffer.
    ~framebuffer_context_data();
    framebuffer_context_data(const framebuffer_context_data&) = delete;
    framebuffer_context_data& operator=(const framebuffer_context_data&) = delete;

    std::int32_t samples() const { return samples_; }
    /// Copies the multisampled colour buffer into the attached texture
    /// (only with samples); the framebuffer stays bound.
    void resolve();
    /// Gives slot `index` multisampled storage of the attachment size unless
    /// it already has it; the renderbuffer stays bound.
    void create_renderbuffer(std::int32_t index, std::uint32_t internal_format);

    gl_context* context_;
    framebuffer* framebuffer_;
    std::uint64_t serial;  ///< the framebuffer's serial when the record was made
    bool orphaned = false; ///< given up from another thread: never touches the framebuffer
    bool managed_;
    std::int32_t samples_;
    std::uint32_t read_fbo_ = 0; ///< holds the textures
    std::uint32_t draw_fbo_ = 0; ///< the multisampled buffers; the read one without samples
    std::int32_t saved_read_ = 0;
    std::int32_t saved_draw_ = 0;
    framebuffer_context_data* previous_ = nullptr; ///< the managed record bound around this one
    bool is_bound_ = false;
    std::int32_t attachment_width_ = 0;
    std::int32_t attachment_height_ = 0;
    /// Slots 0-7: colour buffers of attachments 0-7; slot 9: depth.
    std::array<bool, 10> renderbuffer_specified_{};
    std::array<std::uint32_t, 10> renderbuffer_names_{};
    std::array<std::int32_t, 4> viewport_{};
    std::vector<std::array<std::int32_t, 4>> viewport_stack_;
};

/// A render target usable in any number of contexts. Every operation but
/// construction and destruction acts on the record of the context current
/// on the calling thread (reported and ignored without one).
class framebuffer {
public:
    static constexpr std::int32_t max_color_attachments = 8;
    static constexpr std::int32_t max_renderbuffers = 10;

    /// `samples` 0: no multisampling. A managed framebuffer takes part in its
    /// contexts' chain of bound framebuffers and is freed at shutdown.
    explicit framebuffer(std::int32_t samples = 0, bool managed = true);
    /// Releases the records of every context: here at once where current,
    /// elsewhere by a command posted to that context.
    ~framebuffer();
    framebuffer(const framebuffer&) = delete;
    framebuffer& operator=(const framebuffer&) = delete;

    /// Saves the bound framebuffers and binds this one (twice in a row is
    /// reported and changes nothing).
    void bind();
    /// Restores the framebuffers saved by `bind`.
    void unbind();
    /// Attaches `tex` as colour attachment `attachment` (a 3D texture at
    /// `layer`); with samples through a multisampled colour buffer.
    void attach_texture(const texture& tex, std::int32_t attachment = 0, std::int32_t layer = 0);
    /// `attach_texture`, and keeps a copy of a valid `tex` as the colour texture.
    void attach(const texture& tex, std::int32_t attachment = 0, std::int32_t layer = 0);
    /// The colour texture has storage of exactly this size and format.
    bool texture_matches(std::int32_t width, std::int32_t height, std::uint32_t internal_format) const;
    void detach(std::int32_t attachment = 0);
    /// A 24-bit depth buffer of the attachment size (with the samples).
    void attach_depth();
    void detach_depth();
    void create_renderbuffer(std::int32_t index, std::uint32_t internal_format);
    /// Saves the current viewport and sets this one; the record, or null
    /// without a context.
    framebuffer_context_data* push_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    /// Restores the viewport saved by the matching push (nothing without one).
    void pop_viewport();
    /// Resolves the multisampled colour buffer into the texture.
    void blit_resolve();
    /// Deletes the GL objects in every context, keeping the records: here at
    /// once, elsewhere by a posted command. They are made again at the next bind.
    void delete_fbos();
    /// Gives up the records of every context.
    void release_contexts();
    /// Deletes a record's GL objects (in its context, which is current).
    static void delete_gl_objects(framebuffer_context_data& record);

    /// The record of the calling thread's context, made on first use; null
    /// (reported) without a context.
    framebuffer_context_data* context_data();
    const texture_rectangle& get_color_texture() const { return color_texture_; }
    std::int32_t get_samples() const { return samples_; }
    bool is_managed() const { return managed_; }
    std::uint64_t serial() const { return serial_; }
    /// Registers and forgets a context holding a record (under the context-data lock).
    void add_context(gl_context* context);
    void remove_context(gl_context* context);

private:
    std::set<gl_context*> contexts_; // under the context-data lock
    bool managed_;
    std::int32_t samples_;
    texture_rectangle color_texture_{true};
    std::uint64_t serial_;
};

/// At shutdown: deletes the GL objects of the managed framebuffers still
/// alive, then reports every framebuffer left.
void free_managed_framebuffers();

} // namespace kesa::gl
