#include "kesa/gl/framebuffer.h"

#include <GL/glew.h>

#include <mutex>

#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_profile.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

struct framebuffer_registry {
    std::recursive_mutex mutex;
    std::set<framebuffer*> all;
    std::set<framebuffer*> managed;
};

framebuffer_registry& registry()
{
    static auto* r = new framebuffer_registry();
    return *r;
}

bool check_context(const void* context)
{
    return report_assertion(context != nullptr, "context", __FILE__, __LINE__);
}

} // namespace

// ---------------------------------------------------------------------------
// framebuffer_context_data

framebuffer_context_data::framebuffer_context_data(gl_context& context, framebuffer& fb)
    : context_(&context), framebuffer_(&fb), serial(fb.serial()), managed_(fb.is_managed()),
      samples_(fb.get_samples())
{
    fb.add_context(&context);
}

framebuffer_context_data::~framebuffer_context_data()
{
    framebuffer::delete_gl_objects(*this);
    if (!orphaned)
        framebuffer_->remove_context(context_);
}

void framebuffer_context_data::resolve()
{
    if (samples_ == 0)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, read_fbo_);
    glBlitFramebuffer(0, 0, attachment_width_, attachment_height_, 0, 0, attachment_width_, attachment_height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
}

void framebuffer_context_data::create_renderbuffer(std::int32_t index, std::uint32_t internal_format)
{
    gl_profile_scope section("FB create_renderbuffer");
    if (!report_assertion(index >= 0 && index < framebuffer::max_renderbuffers, "index < max_renderbuffers",
                          __FILE__, __LINE__))
        return;
    const auto slot = static_cast<std::size_t>(index);
    if (renderbuffer_specified_[slot])
        return;
    if (renderbuffer_names_[slot] == 0)
        glGenRenderbuffers(1, &renderbuffer_names_[slot]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_names_[slot]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, internal_format, attachment_width_,
                                     attachment_height_);
    renderbuffer_specified_[slot] = true;
}

// ---------------------------------------------------------------------------
// framebuffer

framebuffer::framebuffer(std::int32_t samples, bool managed)
    : managed_(managed), samples_(samples), serial_(detail::next_object_serial())
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.all.insert(this);
    if (managed_)
        r.managed.insert(this);
}

framebuffer::~framebuffer()
{
    release_contexts();
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (managed_)
        r.managed.erase(this);
    r.all.erase(this);
}

framebuffer_context_data* framebuffer::context_data()
{
    gl_context* context = gl_context::get_current_context();
    if (!check_context(context))
        return nullptr;
    return context->get_framebuffer_data(*this);
}

void framebuffer::bind()
{
    framebuffer_context_data* data = context_data();
    if (!data || !report_assertion(!data->is_bound_, "!is_bound_", __FILE__, __LINE__))
        return;
    if (data->read_fbo_ == 0 || data->draw_fbo_ == 0) {
        if (samples_ != 0) {
            glGenFramebuffers(1, &data->read_fbo_);
            glGenFramebuffers(1, &data->draw_fbo_);
        } else {
            glGenFramebuffers(1, &data->read_fbo_);
            data->draw_fbo_ = data->read_fbo_;
        }
    }
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &data->saved_read_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &data->saved_draw_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, data->read_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, data->draw_fbo_);
    data->is_bound_ = true;
    if (managed_) {
        data->previous_ = data->context_->bound_framebuffer();
        data->context_->set_bound_framebuffer(data);
    }
}

void framebuffer::unbind()
{
    framebuffer_context_data* data = context_data();
    if (!data || !report_assertion(data->is_bound_, "is_bound_", __FILE__, __LINE__))
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(data->saved_read_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(data->saved_draw_));
    data->is_bound_ = false;
    data->saved_read_ = 0;
    data->saved_draw_ = 0;
    if (managed_) {
        data->context_->set_bound_framebuffer(data->previous_);
        data->previous_ = nullptr;
    }
}

void framebuffer::attach_texture(const texture& tex, std::int32_t attachment, std::int32_t layer)
{
    framebuffer_context_data* data = context_data();
    if (!data ||
        !report_assertion(data->is_bound_ && tex.is_valid() && attachment >= 0 && attachment < max_color_attachments,
                          "is_bound_ && tex.is_valid() && attachment < max_color_attachments", __FILE__, __LINE__))
        return;
    gl_profile_scope section("FB attach");
    if (tex.get_width() != data->attachment_width_ || tex.get_height() != data->attachment_height_) {
        data->attachment_width_ = tex.get_width();
        data->attachment_height_ = tex.get_height();
        data->renderbuffer_specified_.fill(false);
    }
    const GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment);
    if (samples_ != 0) {
        data->create_renderbuffer(attachment, tex.get_format());
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, point, tex.get_target(), tex.gl_id(), 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER,
                                  data->renderbuffer_names_[static_cast<std::size_t>(attachment)]);
    } else if (tex.type() == texture::type_3d) {
        glFramebufferTexture3D(GL_FRAMEBUFFER, point, tex.get_target(), tex.gl_id(), 0, layer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, tex.get_target(), tex.gl_id(), 0);
    }
}

void framebuffer::attach(const texture& tex, std::int32_t attachment, std::int32_t layer)
{
    attach_texture(tex, attachment, layer);
    if (!tex.is_valid())
        return;
    color_texture_.assign(tex);
    color_texture_.set_use_vao(tex.is_a(texture::type_rectangle) &&
                               static_cast<const texture_rectangle&>(tex).get_use_vao());
}

bool framebuffer::texture_matches(std::int32_t width, std::int32_t height, std::uint32_t internal_format) const
{
    return color_texture_.is_valid() && color_texture_.get_width() == width && color_texture_.get_height() == height &&
           color_texture_.get_format() == internal_format;
}

void framebuffer::detach(std::int32_t attachment)
{
    framebuffer_context_data* data = context_data();
    if (!data || !report_assertion(data->is_bound_ && attachment >= 0 && attachment < max_color_attachments,
                                   "is_bound_ && attachment < max_color_attachments", __FILE__, __LINE__))
        return;
    const GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment);
    if (samples_ != 0) {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, 0);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
    }
    color_texture_ = texture_rectangle(true);
}

void framebuffer::attach_depth()
{
    gl_profile_scope section("FB attach");
    framebuffer_context_data* data = context_data();
    if (!data || !report_assertion(data->is_bound_, "is_bound_", __FILE__, __LINE__))
        return;
    data->create_renderbuffer(9, GL_DEPTH_COMPONENT24);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, data->renderbuffer_names_[9]);
}

void framebuffer::detach_depth()
{
    framebuffer_context_data* data = context_data();
    if (!data || !report_assertion(data->is_bound_, "is_bound_", __FILE__, __LINE__))
        return;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
}

void framebuffer::create_renderbuffer(std::int32_t index, std::uint32_t internal_format)
{
    if (framebuffer_context_data* data = context_data())
        data->create_renderbuffer(index, internal_format);
}

framebuffer_context_data* framebuffer::push_viewport(std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height)
{
    framebuffer_context_data* data = context_data();
    if (!data)
        return nullptr;
    glGetIntegerv(GL_VIEWPORT, data->viewport_.data());
    data->viewport_stack_.push_back(data->viewport_);
    data->viewport_ = {x, y, width, height};
    glViewport(x, y, width, height);
    return data;
}

void framebuffer::pop_viewport()
{
    framebuffer_context_data* data = context_data();
    if (!data || data->viewport_stack_.empty())
        return;
    data->viewport_ = data->viewport_stack_.back();
    data->viewport_stack_.pop_back();
    glViewport(data->viewport_[0], data->viewport_[1], data->viewport_[2], data->viewport_[3]);
}

void framebuffer::blit_resolve()
{
    if (framebuffer_context_data* data = context_data())
        data->resolve();
}

void framebuffer::delete_gl_objects(framebuffer_context_data& record)
{
    gl_profile_scope section("FB del");
    // A GL name of this context is another object (or none) in any other.
    if (!KESA_ASSERT(record.context_ == gl_context::get_current_context(),
                     "gl_context instance is not current when deleting a framebuffer"))
        return;
    if (record.read_fbo_ == 0 || record.draw_fbo_ == 0)
        return;
    glDeleteFramebuffers(1, &record.read_fbo_);
    if (record.samples_ != 0)
        glDeleteFramebuffers(1, &record.draw_fbo_);
    glDeleteRenderbuffers(max_renderbuffers, record.renderbuffer_names_.data());
    record.renderbuffer_specified_.fill(false);
    record.renderbuffer_names_.fill(0);
    if (record.managed_ && check_context(record.context_) && record.context_->bound_framebuffer() == &record)
        record.context_->set_bound_framebuffer(nullptr);
    record.read_fbo_ = 0;
    record.draw_fbo_ = 0;
    record.saved_read_ = 0;
    record.saved_draw_ = 0;
    record.previous_ = nullptr;
    record.is_bound_ = false;
    record.attachment_width_ = 0;
    record.attachment_height_ = 0;
}

void framebuffer::delete_fbos()
{
    visit_object_records(*this, contexts_, &gl_context::find_framebuffer_data, delete_gl_objects);
}

void framebuffer::release_contexts()
{
    release_object_records(*this, contexts_, &gl_context::find_framebuffer_data, &gl_context::release_framebuffer_data,
                           &gl_context::release_posted_framebuffer_data);
}

void framebuffer::add_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void framebuffer::remove_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

void free_managed_framebuffers()
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    log_debug() << "Freeing " << r.managed.size() << " managed framebuffers.";
    // Each once: deleting the GL objects leaves the framebuffer registered.
    const std::set<framebuffer*> managed = r.managed;
    for (framebuffer* fb : managed)
        fb->delete_fbos();
    if (!r.all.empty()) {
        log_warning() << "Left with " << r.all.size() << " framebuffers.";
        KESA_ASSERT(false);
    }
}

} // namespace kesa::gl
