// Texture handles: small copyable values (a target, two flags and a shared
// record) through which every part of the system passes images on the GPU.
// The record owns the GL name, its size, internal format and fence; the name
// is given up when the last holder drops the record. Managed records take
// part in the texture manager's pool and deferred deletion.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "kesa/gl/gl_fence_sync.h"

namespace kesa::gl {

/// The GL values the handles are made with (this header includes no GL header).
namespace texture_targets {
inline constexpr std::uint32_t texture_1d = 0x0DE0;
inline constexpr std::uint32_t texture_2d = 0x0DE1;
inline constexpr std::uint32_t texture_3d = 0x806F;
inline constexpr std::uint32_t texture_rectangle = 0x84F5;
} // namespace texture_targets

/// One GL texture name with its storage description, shared by every handle
/// copied from one another. Fields are plain: one thread at a time writes a
/// texture; readers on other contexts wait on `fence_` first.
class shared_texture {
public:
    shared_texture(std::uint32_t target, bool managed);
    /// Releases the name, then deletes a pending fence (handed to the texture
    /// manager when the calling thread has no GL context).
    virtual ~shared_texture();
    shared_texture(const shared_texture&) = delete;
    shared_texture& operator=(const shared_texture&) = delete;

    /// Gives the GL name up: deleted here (unmanaged, with a context), handed
    /// to the texture manager's pool (managed, recyclable, recycling on, not
    /// 1D or 3D) or queued for deletion there; an external name is kept.
    /// Afterwards name, width, height and `valid_` are cleared.
    void release();
    /// Bytes of the storage: bits per texel / 8 x width x height x depth.
    std::uint64_t memory_size() const;

    bool valid_ = false;      ///< a GL name has been generated
    bool external_ = false;   ///< the name belongs to someone else: never deleted or recycled
    bool recyclable_ = true;  ///< may go to the texture manager's pool
    bool managed_;            ///< takes part in the texture manager
    std::uint32_t target_;
    std::uint32_t internal_format_ = 0x1907; // GL_RGB
    std::uint32_t gl_id_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t depth_ = 0; ///< 1 for 2D and rectangle storage
    gl_fence_sync fence_;
};

/// The base of the five handle kinds. Operations that call GL need a GL
/// context current on the calling thread; copying and dropping handles is
/// safe on any thread.
class texture {
public:
    /// Type ids returned by `type`.
    enum type_id : std::int32_t {
        type_2d = 1,
        type_3d = 2,
        type_rectangle = 4,
        type_indexed = 7,
        type_ui = 8,
    };

    virtual ~texture();
    /// Shares the record; copies the flipped flag, target and `data_valid_`.
    texture(const texture& other);
    texture& operator=(const texture& other);
    /// The same as assignment: this handle's old record loses one holder.
    void assign(const texture& other);
    /// Exchanges every field of the two base handles.
    void swap(texture& other) noexcept;

    virtual std::int32_t type() const = 0;
    virtual bool is_a(std::int32_t type_id) const;
    /// Specifies or updates storage of `width` x `height` (one layer) and
    /// uploads `data` when given (or, with `from_bound_buffer`, from offset 0
    /// of the bound pixel-unpack buffer; rectangle handles only).
    virtual void put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                          std::uint32_t internal_format, std::uint32_t type, bool from_bound_buffer) = 0;
    /// Loads the GL_TEXTURE matrix that maps 0..1 coordinates onto this
    /// texture (identity first with `reset`); GL_MODELVIEW is selected after.
    virtual void apply_texture_matrix(bool reset);
    virtual void reset_texture_matrix();
    /// Draws the texture as a quad with corners (x, y) and (x + width,
    /// y + height) in the current colour, inside a projection of the unit
    /// square pushed for the call when `ortho` is set; nothing without a valid
    /// record (or for 3D handles). `immediate` is ignored (the quad is always
    /// drawn from arrays); `rotate` exchanges the texture's axes on the quad.
    virtual void draw(float x, float y, float width, float height, bool ortho, bool immediate, bool rotate);
    /// Copies `source` into this texture by drawing it into a framebuffer;
    /// nothing for 3D handles or an invalid source.
    virtual void cpy_from_tex(const texture& source);
    /// The logical size (the UI handle divides by its divisor).
    virtual std::int32_t width() const;
    virtual std::int32_t height() const;

    /// A new handle of the same class sharing the record; null for an
    /// unknown type id.
    std::unique_ptr<texture> clone() const;

    std::uint32_t get_target() const { return target_; }
    bool is_valid() const { return shared_ && shared_->valid_; }
    /// The GL name; 0, with an assertion report, without one.
    std::uint32_t gl_id() const;
    std::int32_t get_width() const { return shared_ ? shared_->width_ : 0; }
    std::int32_t get_height() const { return shared_ ? shared_->height_ : 0; }
    std::int32_t get_depth() const { return shared_ ? shared_->depth_ : 0; }
    /// The internal format; GL_BGR without a record.
    std::uint32_t get_format() const { return shared_ ? shared_->internal_format_ : 0x80E0; }
    /// Overwrite the recorded size without any GL call.
    void set_width(std::int32_t w);
    void set_height(std::int32_t h);
    void set_recyclable(bool recyclable);
    bool is_flipped() const { return flipped_; }
    void set_flipped(bool flipped) { flipped_ = flipped; }
    /// Storage has been specified through this handle.
    bool is_data_valid() const { return data_valid_; }
    const std::shared_ptr<shared_texture>& get_shared() const { return shared_; }

    bool has_alpha() const;
    /// False for the floating-point internal formats.
    bool is_ldr() const;
    bool is_rectangle_type() const;
    /// Bytes of the storage: bits per texel / 8 x width x height x depth.
    std::uint64_t memory_size() const;

    /// Specifies storage (only when size, depth or internal format change,
    /// taking a recycled record of that shape for a managed handle) and
    /// uploads `data` when given; rows are tightly packed. See `put_data`
    /// for `from_bound_buffer`.
    void allocate_memory(std::int32_t width, std::int32_t height, std::int32_t depth, std::uint32_t format,
                         std::uint32_t internal_format, std::uint32_t type, const void* data, bool from_bound_buffer);
    /// Specifies empty storage unless it already has this size and format.
    void ensure_size(std::int32_t width, std::int32_t height, std::uint32_t internal_format);
    /// Specifies empty storage of this size and format.
    void allocate(std::int32_t width, std::int32_t height, std::uint32_t internal_format);
    /// Takes a fresh record (no name); other holders keep the old one.
    void reset();

    /// Binds the name (generated on first use) to the target.
    void bind();
    void unbind();
    void enable();
    /// glTexParameteri on whatever is bound to the target.
    void set_parameter(std::uint32_t name, std::int32_t value);
    /// Builds the mipmap chain; false for rectangle and indexed handles.
    bool generate_mipmaps();

    /// Fences the commands that wrote this texture (on the writer's context).
    void insert_fence();
    /// Makes the current context's GPU wait for the writer's fence and drops
    /// it; false when none is pending.
    bool sync_wait();

protected:
    texture(std::uint32_t target, bool managed);
    /// Forgets this handle in the texture manager's tracked set.
    void untrack();

    bool flipped_ = false;
    std::uint32_t target_;
    std::shared_ptr<shared_texture> shared_;
    bool data_valid_ = false;
};

/// A 2D texture: coordinates 0..1, mipmaps.
class texture_2d : public texture {
public:
    explicit texture_2d(bool managed);
    texture_2d(const texture_2d&) = default;
    texture_2d& operator=(const texture_2d&) = default;
    ~texture_2d() override;

    std::int32_t type() const override { return type_2d; }
    bool is_a(std::int32_t type_id) const override;
    void put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                  std::uint32_t internal_format, std::uint32_t type, bool from_bound_buffer) override;
    void apply_texture_matrix(bool reset) override;
    void reset_texture_matrix() override;
    void draw(float x, float y, float width, float height, bool ortho, bool immediate, bool rotate) override;
    /// Always specifies new storage of the source's size and format first.
    void cpy_from_tex(const texture& source) override;
};

/// A rectangle texture: texel coordinates, no mipmaps.
class texture_rectangle : public texture {
public:
    explicit texture_rectangle(bool managed);
    texture_rectangle(const texture_rectangle&) = default;
    texture_rectangle& operator=(const texture_rectangle&) = default;
    ~texture_rectangle() override;

    std::int32_t type() const override { return type_rectangle; }
    bool is_a(std::int32_t type_id) const override;
    void put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                  std::uint32_t internal_format, std::uint32_t type, bool from_bound_buffer) override;
    void apply_texture_matrix(bool reset) override;
    void reset_texture_matrix() override;
    void draw(float x, float y, float width, float height, bool ortho, bool immediate, bool rotate) override;
    /// Specifies storage only when its size or format differ from the source's.
    void cpy_from_tex(const texture& source) override;
    /// Sizes the texture to `width` x `height` and copies that region of the
    /// framebuffer bound for reading into it (counted as "GL copy:").
    void read_gl_buffer(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        std::uint32_t internal_format, std::uint32_t format, std::uint32_t type);

    bool get_use_vao() const { return use_vao_; }
    void set_use_vao(bool use) { use_vao_ = use; }

private:
    bool use_vao_ = false;
};

/// A cell of a rectangle texture used as an atlas: its index and the texel
/// offset of the cell. Made by cloning another indexed handle.
class texture_indexed : public texture_rectangle {
public:
    explicit texture_indexed(bool managed) : texture_rectangle(managed) {}
    texture_indexed(const texture_indexed&) = default;
    texture_indexed& operator=(const texture_indexed&) = default;
    ~texture_indexed() override = default;

    std::int32_t type() const override { return type_indexed; }
    bool is_a(std::int32_t type_id) const override;

    std::int32_t index_ = 0;
    std::int32_t offset_x_ = 0;
    std::int32_t offset_y_ = 0;
};

/// A 2D texture of the widget toolkit whose logical size is its stored size
/// divided by `divisor_` (skin images made for high-density displays).
class texture_ui : public texture_2d {
public:
    explicit texture_ui(bool managed) : texture_2d(managed) {}
    texture_ui(const texture_ui&) = default;
    texture_ui& operator=(const texture_ui&) = default;
    ~texture_ui() override = default;

    std::int32_t type() const override { return type_ui; }
    bool is_a(std::int32_t type_id) const override;
    /// The stored size divided by the divisor (undivided with divisor 0).
    std::int32_t width() const override;
    std::int32_t height() const override;

    void set_divisor(std::int32_t divisor) { divisor_ = divisor; }
    std::int32_t get_divisor() const { return divisor_; }

private:
    std::int32_t divisor_ = 1;
};

/// A 3D texture (slices of one size).
class texture_3d : public texture {
public:
    explicit texture_3d(bool managed);
    texture_3d(const texture_3d&) = default;
    texture_3d& operator=(const texture_3d&) = default;
    ~texture_3d() override = default;

    std::int32_t type() const override { return type_3d; }
    bool is_a(std::int32_t type_id) const override { return type_id == type_3d; }
    /// Slice 0 only.
    void put_data(std::int32_t width, std::int32_t height, const void* data, std::uint32_t format,
                  std::uint32_t internal_format, std::uint32_t type, bool from_bound_buffer) override;
    void apply_texture_matrix(bool reset) override;
    void reset_texture_matrix() override;

    /// Specifies storage when size or internal format change, then uploads
    /// `slice_count` slices from `first_slice` when `data` is given.
    void put_data(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t first_slice,
                  std::int32_t slice_count, const void* data, std::uint32_t format, std::uint32_t internal_format,
                  std::uint32_t type);
    /// Empty storage of this size and internal format.
    void allocate(std::int32_t width, std::int32_t height, std::int32_t depth, std::uint32_t internal_format);
};

/// The process-wide transfer rates, in megabytes per second over 1 second:
/// "GL Write:" (uploads), "GL Read:" (read-backs), "GL copy:" (copies).
class transfer_statistics {
public:
    enum counter { write, read, copy };
    /// Adds `megabytes` under the statistics lock.
    static void add(counter which, double megabytes);
    /// The rate over the last complete period.
    static double get_rate(counter which);
    static std::recursive_mutex& mutex();
};

/// Bytes per pixel of client data (for the transfer statistics).
std::int32_t bytes_per_pixel(std::uint32_t format, std::uint32_t type);
/// Bits per pixel of client data in `format` and `type` (sizes read-back buffers).
std::int32_t bits_per_pixel(std::uint32_t format, std::uint32_t type);
/// Bits per texel of an internal format; 128 with an assertion report for
/// one not in the table.
std::int32_t internal_format_bits(std::uint32_t internal_format);
bool format_has_alpha(std::uint32_t internal_format);
/// GL_RGBA, GL_RGBA32F or GL_RGBA16F.
bool is_rgba_format(std::uint32_t internal_format);
/// GL_RGBA16F when the current context has deep colour and "Force LDR
/// timeline" is off; GL_RGBA otherwise.
std::uint32_t preferred_color_format();

} // namespace kesa::gl
