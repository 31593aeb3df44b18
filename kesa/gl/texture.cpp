#include "kesa/gl/texture.h"

#include <GL/glew.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_profile.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/timing/measurement.h"

namespace kesa::gl {

namespace {

constexpr double bytes_per_megabyte = 1048576.0;

// GL may only be called where a context is current; a handle can be dropped
// on any thread.
bool has_current_context()
{
    return platform::gl_platform::current_context() != nullptr;
}

void add_written(std::int64_t pixels, std::uint32_t format, std::uint32_t type)
{
    transfer_statistics::add(transfer_statistics::write,
                             static_cast<double>(pixels * bytes_per_pixel(format, type)) / bytes_per_megabyte);
}

void set_linear_clamped(GLenum target)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Runs `scale` on the GL_TEXTURE matrix (after the identity with `reset`)
// and selects GL_MODELVIEW again.
template <class Scale>
void on_texture_matrix(bool reset, Scale scale)
{
    glMatrixMode(GL_TEXTURE);
    if (reset)
        glLoadIdentity();
    scale();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

// ---------------------------------------------------------------------------
// shared_texture

shared_texture::shared_texture(std::uint32_t target, bool managed) : managed_(managed), target_(target) {}

shared_texture::~shared_texture()
{
    release();
    if (fence_.is_pending() && !has_current_context()) {
        if (auto* manager = tex_manager::get_if_alive())
            manager->defer_delete(std::move(fence_));
        else
            fence_.abandon(); // the layer is shutting down; nothing can delete it
    }
}

void shared_texture::release()
{
    if (valid_ && !external_) {
        if (!managed_) {
            // Dropped on a thread without a context: the name is deleted by
            // the manager's next collection, on a context of the share group.
            if (has_current_context())
                glDeleteTextures(1, &gl_id_);
            else if (auto* manager = tex_manager::get_if_alive())
                manager->defer_delete(gl_id_);
        } else if (auto* manager = tex_manager::get_if_alive()) {
            if (recyclable_ && manager->is_recycling() && target_ != texture_targets::texture_1d &&
                target_ != texture_targets::texture_3d)
                manager->recycle(*this);
            else
                manager->defer_delete(gl_id_);
        }
    }
    gl_id_ = 0;
    width_ = 0;
    height_ = 0;
    valid_ = false;
}

std::uint64_t shared_texture::memory_size() const
{
    return static_cast<std::uint64_t>(internal_format_bits(internal_format_) / 8) *
           static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) *
           static_cast<std::uint64_t>(depth_);
}

// ---------------------------------------------------------------------------
// texture

texture::texture(std::uint32_t target, bool managed)
    : target_(target), shared_(std::make_shared<shared_texture>(target, managed))
{
}

texture::texture(const texture& other)
    : flipped_(other.flipped_), target_(other.target_), shared_(other.shared_), data_valid_(other.data_valid_)
{
}

texture& texture::operator=(const texture& other)
{
    assign(other);
    return *this;
}

void texture::assign(const texture& other)
{
    if (this == &other)
        return;
    flipped_ = other.flipped_;
    target_ = other.target_;
    shared_ = other.shared_;
    data_valid_ = other.data_valid_;
}

void texture::swap(texture& other) noexcept
{
    std::swap(flipped_, other.flipped_);
    std::swap(target_, other.target_);
    shared_.swap(other.shared_);
    std::swap(data_valid_, other.data_valid_);
}

texture::~texture() = default;

void texture::untrack()
{
    if (shared_ && shared_->managed_ && tex_manager::has_instance() && !tex_manager::is_destroyed())
        tex_manager::instance().remove_texture(this);
}

bool texture::is_a(std::int32_t) const
{
    return false;
}

void texture::apply_texture_matrix(bool) {}

void texture::reset_texture_matrix() {}

std::int32_t texture::width() const
{
    return get_width();
}

std::int32_t texture::height() const
{
    return get_height();
}

std::unique_ptr<texture> texture::clone() const
{
    switch (type()) {
    case type_2d:
        return std::make_unique<texture_2d>(static_cast<const texture_2d&>(*this));
    case type_3d:
        return std::make_unique<texture_3d>(static_cast<const texture_3d&>(*this));
    case type_rectangle:
        return std::make_unique<texture_rectangle>(static_cast<const texture_rectangle&>(*this));
    case type_indexed:
        return std::make_unique<texture_indexed>(static_cast<const texture_indexed&>(*this));
    case type_ui:
        return std::make_unique<texture_ui>(static_cast<const texture_ui&>(*this));
    default:
        return nullptr;
    }
}

std::uint32_t texture::gl_id() const
{
    const bool valid = shared_ && shared_->valid_;
    if (!report_assertion(valid, "valid_", __FILE__, __LINE__))
        return 0;
    return shared_->gl_id_;
}

void texture::set_width(std::int32_t w)
{
    if (shared_)
        shared_->width_ = w;
}

void texture::set_height(std::int32_t h)
{
    if (shared_)
        shared_->height_ = h;
}

void texture::set_recyclable(bool recyclable)
{
    if (shared_)
        shared_->recyclable_ = recyclable;
}

bool texture::has_alpha() const
{
    if (!shared_)
        return false;
    switch (shared_->internal_format_) {
    case 4:
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGBA8:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_RGBA32F:
    case GL_RGBA16F:
    case GL_SRGB8_ALPHA8:
    case GL_RGBA32UI:
    case GL_RGBA16UI:
    case GL_RGBA8UI:
    case GL_RGBA32I:
    case GL_RGBA16I:
    case GL_RGBA8I:
    case GL_RGBA8_SNORM:
        return true;
    default:
        return false;
    }
}

bool texture::is_ldr() const
{
    if (!shared_)
        return true;
    switch (shared_->internal_format_) {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGB16F:
        return false;
    default:
        return true;
    }
}

bool texture::is_rectangle_type() const
{
    const std::int32_t t = type();
    return t == 4 || t == 5 || t == 6;
}

std::uint64_t texture::memory_size() const
{
    return shared_ ? shared_->memory_size() : 0;
}

void texture::allocate_memory(std::int32_t width, std::int32_t height, std::int32_t depth, std::uint32_t format,
                              std::uint32_t internal_format, std::uint32_t type, const void* data,
                              bool from_bound_buffer)
{
    gl_profile_scope section("texture::allocate_memory");
    if (!report_assertion(width > 0 && height > 0, "width_p > 0 && height_p > 0", __FILE__, __LINE__) || !shared_)
        return;
    data_valid_ = true;
    glEnable(target_);

    const bool same = shared_->valid_ && shared_->width_ == width && shared_->height_ == height &&
                      shared_->depth_ == depth && shared_->internal_format_ == internal_format;
    const bool upload = data != nullptr || from_bound_buffer;
    bool has_storage = same;
    if (!same && shared_->managed_ && config_singleton::get_toggle(menu_cs_tex_cache_recycler)) {
        gl_profile_scope recycled_section("texture::allocate() - get_recycled");
        if (auto* manager = tex_manager::get_if_alive()) {
            if (auto record = manager->get_recycled(width, height, depth, internal_format, target_)) {
                shared_ = std::move(record);
                // A fence left by the storage's previous writer would make the
                // next fence insertion fail; the GPU finishes that write first.
                shared_->fence_.wait();
                has_storage = true;
            }
        }
    }
    if (!has_storage) {
        gl_profile_scope allocate_section("texture::allocate() - allocate + upload");
        bind();
        shared_->width_ = width;
        shared_->height_ = height;
        shared_->internal_format_ = internal_format;
        shared_->depth_ = depth;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(target_, 0, static_cast<GLint>(internal_format), width, height, 0, format, type, data);
    } else {
        bind();
        if (upload) {
            gl_profile_scope upload_section("texture::allocate() - upload");
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(target_, 0, 0, 0, width, height, format, type, data);
        }
    }
    set_linear_clamped(target_);
    glBindTexture(target_, 0);
    glDisable(target_);

    if (shared_->managed_ && shared_->valid_) {
        if (auto* manager = tex_manager::get_if_alive())
            manager->add_texture(this);
    }
}

void texture::ensure_size(std::int32_t width, std::int32_t height, std::uint32_t internal_format)
{
    if (shared_ && shared_->valid_ && shared_->width_ == width && shared_->height_ == height &&
        shared_->internal_format_ == internal_format)
        return;
    put_data(width, height, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE, false);
}

void texture::allocate(std::int32_t width, std::int32_t height, std::uint32_t internal_format)
{
    put_data(width, height, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE, false);
}

void texture::reset()
{
    if (!KESA_ASSERT(shared_))
        return;
    shared_ = std::make_shared<shared_texture>(target_, shared_->managed_);
    data_valid_ = false;
}

void texture::bind()
{
    if (shared_) {
        if (!shared_->valid_) {
            shared_->release();
            glGenTextures(1, &shared_->gl_id_);
            shared_->valid_ = true;
        }
        glBindTexture(shared_->target_, shared_->gl_id_);
    } else {
        log_error("gl.texture") << "texture::bind :: invalid texture.";
    }
    report_assertion(data_valid_, "data_valid_", __FILE__, __LINE__);
}

void texture::unbind()
{
    glBindTexture(target_, 0);
    glDisable(target_);
}

void texture::enable()
{
    glEnable(target_);
}

void texture::set_parameter(std::uint32_t name, std::int32_t value)
{
    glTexParameteri(target_, name, value);
}

bool texture::generate_mipmaps()
{
    const std::int32_t t = type();
    if ((t >= 0 && t <= 3) || t == type_ui) {
        const std::uint32_t name = shared_ ? shared_->gl_id_ : 0;
        if (name == 0)
            return false;
        glGenerateTextureMipmap(name);
        return true;
    }
    KESA_ASSERT(false, "Texture type does not support mipmapping.");
    return false;
}

void texture::insert_fence()
{
    if (shared_)
        shared_->fence_.insert();
}

bool texture::sync_wait()
{
    monitoring::profile_scope section("texture::sync_wait()", true);
    return shared_ && shared_->fence_.wait();
}

// ---------------------------------------------------------------------------
// the handle kinds

texture_2d::texture_2d(bool managed) : texture(GL_TEXTURE_2D, managed) {}

texture_2d::~texture_2d()
{
    untrack();
    data_valid_ = false;
}

bool texture_2d::is_a(std::int32_t type_id) const
{
    return type_id == type();
}

void texture_2d::put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                          std::uint32_t internal_format, std::uint32_t type, bool)
{
    gl_profile_scope section("texture_2d::put_data");
    allocate_memory(width, height, 1, format, internal_format, type, data, false);
    add_written(static_cast<std::int64_t>(width) * height, format, type);
}

void texture_2d::apply_texture_matrix(bool reset)
{
    on_texture_matrix(reset, [] {});
}

void texture_2d::reset_texture_matrix()
{
    on_texture_matrix(true, [] {});
}

bool texture_ui::is_a(std::int32_t type_id) const
{
    return type_id == type_ui || type_id == type_2d;
}

std::int32_t texture_ui::width() const
{
    return divisor_ == 0 ? get_width() : get_width() / divisor_;
}

std::int32_t texture_ui::height() const
{
    return divisor_ == 0 ? get_height() : get_height() / divisor_;
}

texture_rectangle::texture_rectangle(bool managed) : texture(GL_TEXTURE_RECTANGLE, managed) {}

texture_rectangle::~texture_rectangle()
{
    untrack();
    data_valid_ = false;
}

bool texture_rectangle::is_a(std::int32_t type_id) const
{
    return type_id == type_rectangle;
}

void texture_rectangle::put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                                 std::uint32_t internal_format, std::uint32_t type, bool from_bound_buffer)
{
    gl_profile_scope section("texture_rectangle::put_data");
    allocate_memory(width, height, 1, format, internal_format, type, data, from_bound_buffer);
    add_written(static_cast<std::int64_t>(width) * height, format, type);
}

void texture_rectangle::apply_texture_matrix(bool reset)
{
    const auto w = static_cast<GLfloat>(get_width());
    const auto h = static_cast<GLfloat>(get_height());
    on_texture_matrix(reset, [&] {
        if (flipped_) {
            glTranslatef(0.0f, h, 0.0f);
            glScalef(w, -h, 1.0f);
        } else {
            glScalef(w, h, 1.0f);
        }
    });
}

void texture_rectangle::reset_texture_matrix()
{
    on_texture_matrix(true, [] {});
}

bool texture_indexed::is_a(std::int32_t type_id) const
{
    return type_id == type_indexed || type_id == type_rectangle;
}

texture_3d::texture_3d(bool managed) : texture(GL_TEXTURE_3D, managed) {}

void texture_3d::put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                          std::uint32_t internal_format, std::uint32_t type, bool)
{
    put_data(width, height, 1, 0, 1, data, format, internal_format, type);
}

void texture_3d::put_data(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t first_slice,
                          std::int32_t slice_count, const void* data, std::uint32_t format,
                          std::uint32_t internal_format, std::uint32_t type)
{
    if (!report_assertion(width > 0 && height > 0 && depth > 0, "width_ > 0 && height_ > 0 && depth_ > 0", __FILE__,
                          __LINE__) ||
        !shared_)
        return;
    data_valid_ = true;
    glEnable(target_);
    const bool was_valid = shared_->valid_;
    bind();
    glTexParameteri(target_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    set_linear_clamped(target_);
    if (!was_valid || shared_->width_ != width || shared_->height_ != height || shared_->depth_ != depth ||
        shared_->internal_format_ != internal_format) {
        gl_profile_scope section("texture_3d::put_data() - allocate + upload");
        shared_->width_ = width;
        shared_->height_ = height;
        shared_->depth_ = depth;
        shared_->internal_format_ = internal_format;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage3D(target_, 0, static_cast<GLint>(internal_format), width, height, depth, 0, format, type,
                     nullptr);
    }
    if (data) {
        gl_profile_scope section("texture_3d::put_data() - upload");
        glTexSubImage3D(target_, 0, 0, 0, first_slice, shared_->width_, shared_->height_, slice_count, format, type,
                        data);
    }
    glBindTexture(target_, 0);
    glDisable(target_);
    add_written(static_cast<std::int64_t>(width) * height * depth, format, type);
}

void texture_3d::allocate(std::int32_t width, std::int32_t height, std::int32_t depth, std::uint32_t internal_format)
{
    put_data(width, height, depth, 0, 1, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE);
}

void texture_3d::apply_texture_matrix(bool reset)
{
    const auto w = static_cast<GLfloat>(get_width());
    const auto h = static_cast<GLfloat>(get_height());
    const auto d = static_cast<GLfloat>(get_depth());
    on_texture_matrix(reset, [&] { glScalef(w, h, d); });
}

void texture_3d::reset_texture_matrix()
{
    on_texture_matrix(true, [] {});
}

// ---------------------------------------------------------------------------
// transfer statistics

namespace {

struct statistics {
    std::recursive_mutex mutex;
    timing::rate_counter counters[3] = {{"GL Write:", 1.0}, {"GL Read:", 1.0}, {"GL copy:", 1.0}};
};

statistics& transfer_counters()
{
    static auto* s = new statistics();
    return *s;
}

} // namespace

void transfer_statistics::add(counter which, double megabytes)
{
    auto& s = transfer_counters();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.counters[which].add(megabytes);
}

double transfer_statistics::get_rate(counter which)
{
    auto& s = transfer_counters();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.counters[which].get_rate();
}

std::recursive_mutex& transfer_statistics::mutex()
{
    return transfer_counters().mutex;
}

// ---------------------------------------------------------------------------
// format helpers

std::int32_t bytes_per_pixel(std::uint32_t format, std::uint32_t type)
{
    std::int32_t component = 1;
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        component = 2;
        break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        component = 4;
        break;
    default:
        break;
    }
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
        return component;
    case GL_RGBA:
    case GL_BGRA:
        return component * 4;
    default:
        return component * 3;
    }
}

std::int32_t bits_per_pixel(std::uint32_t format, std::uint32_t type)
{
    std::int32_t components = 4;
    switch (format) {
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_DEPTH_STENCIL:
        components = 1;
        break;
    case GL_RGB:
    case GL_BGR:
        components = 3;
        break;
    default:
        break;
    }
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
        return 16 * components;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 32 * components;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
        return 8;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 16;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
        return 32;
    default:
        return 8 * components;
    }
}

std::int32_t internal_format_bits(std::uint32_t internal_format)
{
    switch (internal_format) {
    case 1:
    case GL_RED:
    case GL_R3_G3_B2:
    case GL_RGBA2:
    case GL_R8:
    case GL_R8I:
    case GL_R8UI:
    case GL_R8_SNORM:
        return 8;
    case GL_RGB4:
        return 12;
    case GL_RGB5:
        return 15;
    case 2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RG:
    case GL_R16:
    case GL_RG8:
    case GL_R16F:
    case GL_R16I:
    case GL_R16UI:
    case GL_RG8I:
    case GL_RG8UI:
    case GL_RG8_SNORM:
    case GL_R16_SNORM:
        return 16;
    case 3:
    case GL_RGB:
    case GL_LUMINANCE:
    case GL_RGB8:
    case GL_SRGB8:
    case GL_RGB8I:
    case GL_RGB8UI:
    case GL_RGB8_SNORM:
        return 24;
    case GL_RGB10:
        return 30;
    case 4:
    case GL_DEPTH_COMPONENT:
    case GL_RGBA:
    case GL_LUMINANCE_ALPHA:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RG16:
    case GL_R32F:
    case GL_RG16F:
    case GL_R32I:
    case GL_R32UI:
    case GL_RG16I:
    case GL_RG16UI:
    case GL_R11F_G11F_B10F:
    case GL_RGB9_E5:
    case GL_SRGB8_ALPHA8:
    case GL_RGBA8I:
    case GL_RGBA8UI:
    case GL_RGBA8_SNORM:
    case GL_RG16_SNORM:
    case GL_RGB10_A2UI:
        return 32;
    case GL_RGB12:
        return 36;
    case GL_RGB16:
    case GL_RGBA12:
    case GL_RGB16F:
    case GL_RGB16I:
    case GL_RGB16UI:
    case GL_RGB16_SNORM:
        return 48;
    case GL_RGBA16:
    case GL_RG32F:
    case GL_RG32I:
    case GL_RG32UI:
    case GL_DEPTH_STENCIL:
    case GL_RGBA16F:
    case GL_RGBA16I:
    case GL_RGBA16UI:
        return 64;
    case GL_RGB32F:
    case GL_RGB32I:
    case GL_RGB32UI:
        return 96;
    case GL_RGBA32F:
    case GL_RGBA32I:
    case GL_RGBA32UI:
        return 128;
    default:
        report_assertion(false, "0", __FILE__, __LINE__);
        return 128;
    }
}

bool format_has_alpha(std::uint32_t internal_format)
{
    switch (internal_format) {
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_BGRA:
    case GL_COMPRESSED_RGBA:
    case GL_RGBA32F:
    case GL_RGBA16F:
    case GL_SRGB8_ALPHA8:
    case GL_COMPRESSED_SRGB_ALPHA:
    case GL_RGBA32UI:
    case GL_RGBA16UI:
    case GL_RGBA32I:
    case GL_RGBA16I:
    case GL_RGBA8I:
    case GL_RGBA8_SNORM:
        return true;
    default:
        return false;
    }
}

bool is_rgba_format(std::uint32_t internal_format)
{
    return internal_format == GL_RGBA || internal_format == GL_RGBA32F || internal_format == GL_RGBA16F;
}

std::uint32_t preferred_color_format()
{
    return gl_context::is_deep_color_usable() ? GL_RGBA16F : GL_RGBA;
}

} // namespace kesa::gl
