// The framework's in-memory raster image: width x height pixels of a fixed
// channel count and element type in one owned, unpadded buffer, row 0 at the
// bottom (the row order of GL textures and read-back).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "kesa/kesa_utils.h"
#include "kesa/math/half.h"

namespace kesa {

namespace detail {

/// Element arithmetic for means: integers truncate, half rounds to nearest.
template <class T>
struct picture_element {
    static double to_double(T v) { return static_cast<double>(v); }
    static T from_mean(double v) { return static_cast<T>(v); }
};
template <>
struct picture_element<half> {
    static double to_double(half v) { return static_cast<float>(v); }
    static half from_mean(double v) { return half(static_cast<float>(v)); }
};

/// A read or write that failed its position check lands here when the picture
/// has no buffer at all, so that no accessor ever touches memory it does not own.
template <class T>
T& picture_scratch_element()
{
    thread_local T scratch{};
    scratch = T{};
    return scratch;
}

} // namespace detail

/// Pixels of element type `T` with `N` interleaved channels (red, green, blue,
/// alpha). The element of column x, row y, channel c is at
/// y * line_size() + x * N + c. Copies duplicate the pixels; moves hand the
/// buffer over.
template <class T, int N>
class picture {
    static_assert(N >= 1 && N <= 4, "a picture has 1 to 4 channels");

public:
    using element_type = T;
    using pixel_type = std::array<T, N>;
    static constexpr int channels = N;

    picture() = default;
    picture(std::int32_t width, std::int32_t height) { resize(width, height); }

    picture(const picture& other) { copy_from(other); }
    picture& operator=(const picture& other)
    {
        if (this != &other)
            copy_from(other);
        return *this;
    }
    picture(picture&& other) noexcept { take(other); }
    picture& operator=(picture&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t depth() const { return depth_; }
    std::int32_t line_size() const { return line_size_; }
    std::int32_t data_size() const { return data_size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    bool empty() const { return !data_; }

    /// Elements a picture of this type may hold: the sizes are 32-bit.
    static constexpr std::int64_t max_elements = std::numeric_limits<std::int32_t>::max();

    /// True when a picture of width x height fits the 32-bit element count.
    static bool size_fits(std::int64_t width, std::int64_t height)
    {
        return width >= 0 && height >= 0 && (width == 0 || height <= max_elements / width / N);
    }

    /// Gives the picture a new buffer of width x height pixels (contents
    /// undefined) unless it already has that size. A negative size is
    /// reported and ignored; a size past the 32-bit element count throws
    /// std::bad_array_new_length, as any other failed allocation throws.
    void resize(std::int32_t width, std::int32_t height)
    {
        if (!KESA_ASSERT(width >= 0 && height >= 0))
            return;
        if (width == width_ && height == height_)
            return;
        if (!size_fits(width, height))
            throw std::bad_array_new_length();
        const std::int32_t count = width * height * N;
        std::unique_ptr<T[]> buffer;
        if (count > 0)
            buffer.reset(new T[static_cast<std::size_t>(count)]);
        data_ = std::move(buffer);
        width_ = width;
        height_ = height;
        line_size_ = width * N;
        data_size_ = count;
    }

    /// Resizes, then copies width x height x N elements from `picture_data`.
    void set(std::int32_t width, std::int32_t height, const T* picture_data)
    {
        resize(width, height);
        if (KESA_ASSERT(picture_data != 0) && data_size_ > 0)
            std::memcpy(data_.get(), picture_data, static_cast<std::size_t>(data_size_) * sizeof(T));
    }

    /// Takes pixels whose row length and row count may have been rounded up
    /// to a multiple of `alignment`; `length` is in elements. A length that
    /// matches neither the plain nor the padded size changes nothing.
    void set_aligned(const T* picture_data, std::int64_t length, std::int32_t width, std::int32_t height,
                     std::int32_t alignment)
    {
        if (width < 0 || height < 0 || alignment < 1)
            return;
        const std::int64_t row = static_cast<std::int64_t>(width) * N;
        const std::int64_t plain = row * height;
        if (plain == length) {
            set(width, height, picture_data);
            return;
        }
        if (plain > length)
            return;
        const std::int64_t padded_width = (static_cast<std::int64_t>(width) + alignment - 1) / alignment * alignment;
        const std::int64_t padded_height = (static_cast<std::int64_t>(height) + alignment - 1) / alignment * alignment;
        if (length != padded_width * padded_height * N)
            return;
        if (padded_width == width) {
            set(width, height, picture_data);
            return;
        }
        resize(width, height);
        if (!KESA_ASSERT(picture_data != 0) || data_size_ <= 0)
            return;
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(data_.get() + static_cast<std::int64_t>(y) * line_size_,
                        picture_data + static_cast<std::int64_t>(y) * padded_width * N,
                        static_cast<std::size_t>(line_size_) * sizeof(T));
    }

    T& operator[](std::int64_t pos) { return element(pos); }
    const T& operator[](std::int64_t pos) const { return const_cast<picture*>(this)->element(pos); }

    /// The element of column x, row y, channel c.
    T& at(std::int32_t x, std::int32_t y, std::int32_t c)
    {
        return element(c + static_cast<std::int64_t>(x) * depth_ + static_cast<std::int64_t>(y) * line_size_);
    }
    const T& at(std::int32_t x, std::int32_t y, std::int32_t c) const
    {
        return const_cast<picture*>(this)->at(x, y, c);
    }

    T red(std::int32_t x, std::int32_t y) const { return const_cast<picture*>(this)->channel(x, y, 0); }
    T green(std::int32_t x, std::int32_t y) const
        requires(N >= 3)
    {
        return const_cast<picture*>(this)->channel(x, y, 1);
    }
    T blue(std::int32_t x, std::int32_t y) const
        requires(N >= 3)
    {
        return const_cast<picture*>(this)->channel(x, y, 2);
    }
    T alpha(std::int32_t x, std::int32_t y) const
        requires(N == 4)
    {
        return const_cast<picture*>(this)->channel(x, y, 3);
    }
    void set_red(std::int32_t x, std::int32_t y, T value) { channel(x, y, 0) = value; }
    void set_green(std::int32_t x, std::int32_t y, T value)
        requires(N >= 3)
    {
        channel(x, y, 1) = value;
    }
    void set_blue(std::int32_t x, std::int32_t y, T value)
        requires(N >= 3)
    {
        channel(x, y, 2) = value;
    }
    void set_alpha(std::int32_t x, std::int32_t y, T value)
        requires(N == 4)
    {
        channel(x, y, 3) = value;
    }

    /// All channels of one pixel; a position outside the picture reports and
    /// uses the first pixel.
    pixel_type get_pixel(std::int32_t x, std::int32_t y) const
    {
        const T* p = const_cast<picture*>(this)->pixel(x, y);
        pixel_type out{};
        if (p)
            std::copy(p, p + N, out.begin());
        return out;
    }
    void set_pixel(std::int32_t x, std::int32_t y, const pixel_type& value)
    {
        if (T* p = pixel(x, y))
            std::copy(value.begin(), value.end(), p);
    }

    /// Swaps row i with row height - 1 - i.
    void flip_vertically()
    {
        if (!data_ || height_ < 2)
            return;
        std::unique_ptr<T[]> tmp(new T[static_cast<std::size_t>(line_size_)]);
        const std::size_t bytes = static_cast<std::size_t>(line_size_) * sizeof(T);
        for (std::int32_t i = 0; i < height_ / 2; ++i) {
            T* a = data_.get() + static_cast<std::int64_t>(i) * line_size_;
            T* b = data_.get() + static_cast<std::int64_t>(height_ - 1 - i) * line_size_;
            std::memcpy(tmp.get(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, tmp.get(), bytes);
        }
    }

    /// Mean of channel i over columns x - rx .. x + rx and rows y - ry .. y + ry,
    /// clamped to the picture; the element at (x, y, i) when the window is empty.
    T window_mean(std::int32_t pos_x, std::int32_t pos_y, std::int32_t i, std::int32_t rx, std::int32_t ry) const
    {
        KESA_ASSERT(pos_x < width_);
        KESA_ASSERT(pos_y < height_);
        KESA_ASSERT(i < depth_);
        if (i < 0 || i >= depth_)
            return at(pos_x, pos_y, i);
        const std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(pos_x) - rx, 0);
        const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(pos_x) + rx, width_ - 1);
        const std::int64_t y0 = std::max<std::int64_t>(static_cast<std::int64_t>(pos_y) - ry, 0);
        const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(pos_y) + ry, height_ - 1);
        if (x1 < x0 || y1 < y0)
            return at(pos_x, pos_y, i);
        double sum = 0.0;
        for (std::int64_t y = y0; y <= y1; ++y) {
            const T* row = data_.get() + y * line_size_ + i;
            for (std::int64_t x = x0; x <= x1; ++x)
                sum += detail::picture_element<T>::to_double(row[x * N]);
        }
        return detail::picture_element<T>::from_mean(sum / static_cast<double>((x1 - x0 + 1) * (y1 - y0 + 1)));
    }

    /// Resamples in place: each new pixel is the 3 x 3 window mean around its
    /// source position. A picture without pixels, or a size of 0, gives an
    /// all-zero picture of the new size.
    void scale(std::int32_t width, std::int32_t height)
    {
        if (!KESA_ASSERT(width >= 0 && height >= 0))
            return;
        picture out;
        out.resize(width, height);
        out.fill_zero();
        if (data_ && out.data_) {
            for (std::int32_t i = 0; i < height; ++i) {
                const auto sy = static_cast<std::int32_t>(static_cast<double>(i) * height_ / height);
                for (std::int32_t j = 0; j < width; ++j) {
                    const auto sx = static_cast<std::int32_t>(static_cast<double>(j) * width_ / width);
                    for (int c = 0; c < N; ++c)
                        out.data_[static_cast<std::int64_t>(i) * out.line_size_ + j * N + c] =
                            window_mean(sx, sy, c, 1, 1);
                }
            }
        }
        *this = std::move(out);
    }

    /// The decoders' name for `scale`: each new pixel is the 3 x 3 mean
    /// around its source position, in place.
    void resample_centred(std::int32_t width, std::int32_t height) { scale(width, height); }

    /// The decoders' name for the block mean of `resample_to`: each new pixel
    /// is the mean of the floor(w / W) x floor(h / H) source block at its
    /// position, cut at the edge; an equal size copies.
    void resample_box(picture& target, std::int32_t width, std::int32_t height) const
    {
        resample_to(target, width, height, 2);
    }

    /// Resamples into `target` (resized first when its size differs):
    /// mode 0 nearest, 1 window mean, 2 block mean.
    void resample_to(picture& target, std::int32_t width, std::int32_t height, int mode) const
    {
        if (!KESA_ASSERT(width >= 0 && height >= 0) || &target == this)
            return;
        if (target.width_ != width || target.height_ != height)
            target.resize(width, height);
        if (!target.data_)
            return;
        if (!data_) {
            target.fill_zero();
            return;
        }
        if (mode == 2 && width == width_ && height == height_) {
            std::memcpy(target.data_.get(), data_.get(), static_cast<std::size_t>(data_size_) * sizeof(T));
            return;
        }
        const double sx = static_cast<double>(width_) / width;
        const double sy = static_cast<double>(height_) / height;
        const auto bw = static_cast<std::int32_t>(sx);
        const auto bh = static_cast<std::int32_t>(sy);
        for (std::int32_t j = 0; j < height; ++j) {
            const std::int32_t py = std::min(static_cast<std::int32_t>(j * sy), height_ - 1);
            for (std::int32_t k = 0; k < width; ++k) {
                const std::int32_t px = std::min(static_cast<std::int32_t>(k * sx), width_ - 1);
                T* out = target.data_.get() + static_cast<std::int64_t>(j) * target.line_size_ + k * N;
                switch (mode) {
                case 0:
                    std::copy_n(data_.get() + static_cast<std::int64_t>(py) * line_size_ + px * N, N, out);
                    break;
                case 1:
                    for (int c = 0; c < N; ++c)
                        out[c] = window_mean(px, py, c, bw / 2, bh / 2);
                    break;
                case 2:
                    block_mean(px, py, bw, bh, out);
                    break;
                default:
                    return;
                }
            }
        }
    }

    /// Planar 4:2:0 of a picture whose pixels are blue, green, red, rows
    /// reversed (the last row first): the Y plane (w x h), then Cr, then Cb,
    /// each (w / 2) x (h / 2), every chroma sample the mean of its 2 x 2
    /// block within the picture; BT.601 limited range in integers.
    /// `destination` holds w * h + 2 * (w / 2) * (h / 2) bytes;
    /// `intermediate`, when given, receives Y, Cb, Cr per pixel.
    void to_yv12(std::uint8_t* destination, picture* intermediate = nullptr) const
        requires(std::is_same_v<T, std::uint8_t> && N == 3)
    {
        if (!destination || !data_)
            return;
        picture local;
        picture& ycc = intermediate ? *intermediate : local;
        if (ycc.width_ != width_ || ycc.height_ != height_)
            ycc.resize(width_, height_);
        for (std::int32_t y = 0; y < height_; ++y) {
            const T* src = data_.get() + static_cast<std::int64_t>(height_ - 1 - y) * line_size_;
            T* out = ycc.data_.get() + static_cast<std::int64_t>(y) * line_size_;
            for (std::int32_t x = 0; x < width_; ++x, src += 3, out += 3) {
                const int b = src[0], g = src[1], r = src[2];
                out[0] = static_cast<T>(((25 * b + 129 * g + 66 * r + 128) >> 8) + 16);
                out[1] = static_cast<T>(((112 * b - 74 * g - 38 * r + 128) >> 8) + 128);
                out[2] = static_cast<T>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
            }
        }
        const std::int64_t plane = static_cast<std::int64_t>(width_) * height_;
        for (std::int64_t i = 0; i < plane; ++i)
            destination[i] = ycc.data_[i * 3];
        const std::int32_t cw = width_ / 2;
        const std::int32_t ch = height_ / 2;
        std::uint8_t* cr = destination + plane;
        std::uint8_t* cb = cr + static_cast<std::int64_t>(cw) * ch;
        for (std::int32_t j = 0; j < ch; ++j)
            for (std::int32_t i = 0; i < cw; ++i) {
                int sum_cb = 0, sum_cr = 0, n = 0;
                for (std::int32_t dy = 0; dy < 2; ++dy)
                    for (std::int32_t dx = 0; dx < 2; ++dx) {
                        const std::int32_t x = 2 * i + dx, y = 2 * j + dy;
                        if (x >= width_ || y >= height_)
                            continue;
                        const T* p = ycc.data_.get() + static_cast<std::int64_t>(y) * line_size_ + x * 3;
                        sum_cb += p[1];
                        sum_cr += p[2];
                        ++n;
                    }
                cr[static_cast<std::int64_t>(j) * cw + i] = static_cast<std::uint8_t>(sum_cr / n);
                cb[static_cast<std::int64_t>(j) * cw + i] = static_cast<std::uint8_t>(sum_cb / n);
            }
    }

private:
    void copy_from(const picture& other)
    {
        std::unique_ptr<T[]> buffer;
        if (other.data_) {
            buffer.reset(new T[static_cast<std::size_t>(other.data_size_)]);
            std::memcpy(buffer.get(), other.data_.get(), static_cast<std::size_t>(other.data_size_) * sizeof(T));
        }
        data_ = std::move(buffer);
        width_ = other.width_;
        height_ = other.height_;
        line_size_ = other.line_size_;
        data_size_ = other.data_size_;
    }

    void take(picture& other) noexcept
    {
        data_ = std::move(other.data_);
        width_ = other.width_;
        height_ = other.height_;
        line_size_ = width_ * N;
        data_size_ = width_ * height_ * N;
        other.width_ = other.height_ = other.line_size_ = other.data_size_ = 0;
    }

    void fill_zero()
    {
        if (data_)
            std::fill_n(data_.get(), data_size_, T{});
    }

    T& element(std::int64_t pos)
    {
        if (KESA_ASSERT(0 <= pos && pos < data_size_))
            return data_[pos];
        return data_ ? data_[0] : detail::picture_scratch_element<T>();
    }

    T& channel(std::int32_t x, std::int32_t y, int c)
    {
        const std::int64_t pos = (static_cast<std::int64_t>(y) * width_ + x) * depth_ + c;
        if (KESA_ASSERT(pos >= 0 && pos < width_ * height_ * depth_))
            return data_[pos];
        return data_ ? data_[0] : detail::picture_scratch_element<T>();
    }

    T* pixel(std::int32_t x, std::int32_t y)
    {
        const std::int64_t pos = (static_cast<std::int64_t>(y) * width_ + x) * depth_;
        if (KESA_ASSERT(pos >= 0 && pos + depth_ - 1 < width_ * height_ * depth_))
            return data_.get() + pos;
        return data_.get();
    }

    void block_mean(std::int32_t px, std::int32_t py, std::int32_t bw, std::int32_t bh, T* out) const
    {
        const std::int32_t x1 = std::min(px + bw, width_);
        const std::int32_t y1 = std::min(py + bh, height_);
        if (x1 <= px || y1 <= py) {
            std::fill_n(out, N, T{});
            return;
        }
        double sum[N] = {};
        for (std::int32_t y = py; y < y1; ++y) {
            const T* row = data_.get() + static_cast<std::int64_t>(y) * line_size_;
            for (std::int32_t x = px; x < x1; ++x)
                for (int c = 0; c < N; ++c)
                    sum[c] += detail::picture_element<T>::to_double(row[x * N + c]);
        }
        const double count = static_cast<double>(x1 - px) * (y1 - py);
        for (int c = 0; c < N; ++c)
            out[c] = detail::picture_element<T>::from_mean(sum[c] / count);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t depth_ = N;
    std::int32_t line_size_ = 0;
    std::int32_t data_size_ = 0;
    std::unique_ptr<T[]> data_;
};

using picture_grey8 = picture<std::uint8_t, 1>;
using picture_rgb8 = picture<std::uint8_t, 3>;
using picture_rgba8 = picture<std::uint8_t, 4>;
using picture_rgba16f = picture<half, 4>;
using picture_float1 = picture<float, 1>;
using picture_float3 = picture<float, 3>;
using picture_float4 = picture<float, 4>;

extern template class picture<std::uint8_t, 1>;
extern template class picture<std::uint8_t, 3>;
extern template class picture<std::uint8_t, 4>;
extern template class picture<half, 4>;
extern template class picture<float, 1>;
extern template class picture<float, 3>;
extern template class picture<float, 4>;

} // namespace kesa
