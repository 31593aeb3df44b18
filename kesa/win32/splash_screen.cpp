#include "kesa/win32/splash_screen.h"

#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "kesa/font/font_manager.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/picture/png_file.h"
#include "kesa/win32/display_layout.h"

namespace kesa::win32 {

namespace {

std::atomic<int> instance_count{0};
std::mutex instance_mutex;
splash_screen* instance_pointer = nullptr;

constexpr std::uint32_t style_bold = 1, style_italic = 2, style_underline = 4, style_strike = 8;

// Code points of a UTF-8 text; a broken sequence reads as '?'.
std::vector<std::uint32_t> code_points(const std::string& text)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back('?');
            ++i;
            continue;
        }
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

/// One face at one cell height, with the label's synthetic styles.
class text_face {
public:
    text_face(const std::string& face_name, std::int32_t cell_height, std::uint32_t style) : style_(style)
    {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        const std::string path = font_manager::instance().resolve_font_path(face_name);
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        // The height names the character cell, as a logical font's height does.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = static_cast<FT_Long>(std::max(cell_height, 1)) * 64;
        FT_Request_Size(face_, &request);
    }
    ~text_face()
    {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    text_face(const text_face&) = delete;
    text_face& operator=(const text_face&) = delete;

    bool ok() const { return face_ != nullptr; }
    int ascender() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }
    int line_height() const
    {
        return static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
    }

    bool load(std::uint32_t cp)
    {
        if (FT_Load_Char(face_, cp, FT_LOAD_DEFAULT) != 0)
            return false;
        if (style_ & style_bold)
            FT_GlyphSlot_Embolden(face_->glyph);
        if (style_ & style_italic)
            FT_GlyphSlot_Oblique(face_->glyph);
        return true;
    }

    int width(const std::string& text)
    {
        long total = 0;
        for (std::uint32_t cp : code_points(text))
            if (load(cp))
                total += face_->glyph->advance.x;
        return static_cast<int>(total >> 6);
    }

    /// Draws `text` with its baseline at `baseline`, left edge at `x`, into
    /// an 8-bit coverage bitmap (max of overlapping coverage).
    void draw(const std::string& text, int x, int baseline, std::vector<std::uint8_t>& cover, int w, int h)
    {
        long pen = static_cast<long>(x) * 64;
        for (std::uint32_t cp : code_points(text)) {
            if (!load(cp) || FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& bm = face_->glyph->bitmap;
            const int gx = static_cast<int>(pen >> 6) + face_->glyph->bitmap_left;
            const int gy = baseline - face_->glyph->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const int py = gy + static_cast<int>(row);
                if (py < 0 || py >= h)
                    continue;
                for (unsigned col = 0; col < bm.width; ++col) {
                    const int px = gx + static_cast<int>(col);
                    if (px < 0 || px >= w)
                        continue;
                    std::uint8_t& c = cover[static_cast<std::size_t>(py * w + px)];
                    c = std::max(c, bm.buffer[row * static_cast<unsigned>(bm.pitch) + col]);
                }
            }
            pen += face_->glyph->advance.x;
        }
        const int text_w = static_cast<int>((pen >> 6)) - x;
        auto line = [&](long position_26_6, long thickness_26_6) {
            const int thickness = std::max(1, static_cast<int>(thickness_26_6 >> 6));
            const int top = baseline - static_cast<int>(position_26_6 >> 6);
            for (int y = top; y < top + thickness; ++y)
                for (int px = std::max(x, 0); px < std::min(x + text_w, w); ++px)
                    if (y >= 0 && y < h)
                        cover[static_cast<std::size_t>(y * w + px)] = 255;
        };
        const FT_Fixed scale = face_->size->metrics.y_scale;
        if (style_ & style_underline)
            line(FT_MulFix(face_->underline_position, scale), FT_MulFix(face_->underline_thickness, scale));
        if (style_ & style_strike)
            line(face_->size->metrics.ascender / 3, FT_MulFix(face_->underline_thickness, scale));
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::uint32_t style_;
};

// The longest start of `text` cut at a word that fits with "..." behind.
std::string word_ellipsis(text_face& face, const std::string& text, int width)
{
    if (face.width(text) <= width)
        return text;
    const std::string dots = "...";
    std::string best;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ')
            continue;
        const std::string head = text.substr(0, i);
        if (face.width(head + dots) <= width)
            best = head + dots;
    }
    if (!best.empty())
        return best;
    // No word fits: as many characters as fit.
    std::string head;
    for (char c : text) {
        if (face.width(head + c + dots) > width)
            break;
        head += c;
    }
    return head + dots;
}

std::vector<std::string> wrap_lines(text_face& face, const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        std::string line;
        std::size_t pos = 0;
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            if (space == std::string::npos)
                space = paragraph.size();
            const std::string word = paragraph.substr(pos, space - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && face.width(candidate) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

std::int64_t steady_clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct splash_screen::native {
    SDL_Window* window = nullptr;
};

splash_screen& splash_screen::instance()
{
    std::lock_guard<std::mutex> lock(instance_mutex);
    if (!instance_pointer)
        instance_pointer = new splash_screen();
    return *instance_pointer;
}

bool splash_screen::has_instance()
{
    std::lock_guard<std::mutex> lock(instance_mutex);
    return instance_pointer != nullptr;
}

void splash_screen::destroy_instance()
{
    std::lock_guard<std::mutex> lock(instance_mutex);
    delete instance_pointer;
    instance_pointer = nullptr;
}

splash_screen::splash_screen() : native_(std::make_unique<native>())
{
    if (++instance_count > 1)
        KESA_ASSERT(false, "Cannot have 2 instances of splash_screen.");
}

splash_screen::~splash_screen()
{
    labels_.clear();
    if (native_->window)
        SDL_DestroyWindow(native_->window);
    native_->window = nullptr;
    window_ = nullptr;
    if (--instance_count != 0)
        KESA_ASSERT(false, "Cannot have 2 instances of splash_screen.");
}

bool splash_screen::set_image(const std::string& png_path)
{
    picture_ = picture_rgba8();
    composed_ = picture_rgba8();
    composed_stale_ = true;
    picture_rgba8 loaded;
    if (!load_png(png_path, loaded, false)) {
        log_error() << "splash_screen : cannot read the picture \"" << png_path << "\"";
        return false;
    }
    picture_ = std::move(loaded);
    composed_stale_ = true;
    return true;
}

void splash_screen::set_image(const picture_rgba8& picture)
{
    picture_ = picture;
    composed_ = picture_rgba8();
    composed_stale_ = true;
}

void splash_screen::add_label(const std::string& name, double red, double green, double blue,
                              const std::string& face, std::int32_t font_height, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::int32_t horizontal,
                              std::int32_t vertical, bool word_wrap, std::uint32_t style)
{
    auto channel = [](double v) {
        return static_cast<std::uint8_t>(static_cast<int>(v * 255.0 + 0.5) % 256);
    };
    splash_label label;
    label.name = name;
    label.face = face;
    label.font_height = font_height;
    label.left = x;
    label.top = y;
    label.right = x + width;
    label.bottom = y + height;
    label.red = channel(red);
    label.green = channel(green);
    label.blue = channel(blue);
    label.horizontal = (horizontal == 1 || horizontal == 2) ? horizontal : 0;
    label.vertical = (vertical == 0 || vertical == 1) ? vertical : 2;
    label.word_wrap = word_wrap;
    label.style = style;
    labels_.push_back(std::move(label));
    composed_stale_ = true;
}

void splash_screen::set_label_text(const std::string& name, const std::string& text)
{
    auto it = std::find_if(labels_.begin(), labels_.end(), [&](const splash_label& l) { return l.name == name; });
    if (it == labels_.end())
        return;
    it->text = text;
    composed_stale_ = true;
    redraw();
    pump_messages();
}

bool splash_screen::draw_label(const splash_label& label)
{
    if (label.text.empty())
        return true;
    const int w = label.right - label.left;
    const int h = label.bottom - label.top;
    if (w <= 0 || h <= 0) {
        KESA_ASSERT(false, "Unexpected invalid/empty rect.");
        return false;
    }
    text_face face(label.face, label.font_height, label.style);
    if (!face.ok()) {
        KESA_ASSERT(false, "create_layer_bitmap() failed.");
        return false;
    }
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(w * h), 0);
    std::vector<std::string> lines = label.word_wrap ? wrap_lines(face, label.text, w)
                                                     : std::vector<std::string>{word_ellipsis(face, label.text, w)};
    const int line_h = face.line_height();
    int y = 0;
    // Vertical alignment holds for single lines; wrapped text starts at the top.
    if (!label.word_wrap && label.vertical == 1)
        y = (h - line_h) / 2;
    else if (!label.word_wrap && label.vertical == 0)
        y = h - line_h;
    for (const std::string& line : lines) {
        int x = 0;
        if (label.horizontal == 1)
            x = (w - face.width(line)) / 2;
        else if (label.horizontal == 2)
            x = w - face.width(line);
        face.draw(line, x, y + face.ascender(), cover, w, h);
        y += line_h;
    }
    // Premultiplied by the text's coverage, then blended over the picture.
    for (int row = 0; row < h; ++row) {
        const int py = label.top + row;
        if (py < 0 || py >= composed_.height())
            continue;
        for (int col = 0; col < w; ++col) {
            const int px = label.left + col;
            if (px < 0 || px >= composed_.width())
                continue;
            const unsigned c = cover[static_cast<std::size_t>(row * w + col)];
            if (c == 0)
                continue;
            const unsigned src[4] = {(label.red * c + 128) >> 8, (label.green * c + 128) >> 8,
                                     (label.blue * c + 128) >> 8, c};
            std::uint8_t* dst = composed_.data() + (static_cast<std::size_t>(py) * composed_.width() + px) * 4;
            for (int k = 0; k < 4; ++k)
                dst[k] = static_cast<std::uint8_t>(src[k] + (dst[k] * (255 - c) + 127) / 255);
        }
    }
    return true;
}

bool splash_screen::compose()
{
    if (picture_.width() <= 0 || picture_.height() <= 0) {
        KESA_ASSERT(false, "Failed to copy hImgWithText_.");
        return false;
    }
    // Every compose starts from the clean picture, premultiplied: what the
    // window shows is the picture over black.
    composed_.resize(picture_.width(), picture_.height());
    const std::size_t count = static_cast<std::size_t>(picture_.width()) * picture_.height();
    const std::uint8_t* src = picture_.data();
    std::uint8_t* dst = composed_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = src[i * 4 + 3];
        for (int k = 0; k < 3; ++k)
            dst[i * 4 + k] = static_cast<std::uint8_t>((src[i * 4 + k] * a + 127) / 255);
        dst[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    for (const splash_label& label : labels_)
        if (label.visible)
            draw_label(label);
    composed_stale_ = false;
    return true;
}

bool splash_screen::redraw()
{
    if (!native_->window)
        return false;
    // The fade steps push the same picture again: it is composed only when
    // the picture or a label changed.
    if (composed_stale_ && !compose())
        return false;
    SDL_Window* window = native_->window;
    // Centred on the work area of the display holding (0, 0).
    display_mode mode;
    display_layout::instance().get_display_mode(mode, 1);
    if (mode.work_width <= 0 || mode.work_height <= 0) {
        KESA_ASSERT(false, "Failed to retrieve monitor information.");
    } else {
        SDL_SetWindowPosition(window, mode.work_x + (mode.work_width - composed_.width()) / 2,
                              mode.work_y + (mode.work_height - composed_.height()) / 2);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        KESA_ASSERT(false, "Failed to retrieve window device context.");
        return false;
    }
    if (SDL_ConvertPixels(std::min(surface->w, composed_.width()), std::min(surface->h, composed_.height()),
                          SDL_PIXELFORMAT_RGBA32, composed_.data(), composed_.width() * 4, surface->format->format,
                          surface->pixels, surface->pitch) != 0 ||
        SDL_UpdateWindowSurface(window) != 0) {
        KESA_ASSERT(false, "UpdateLayeredWindow() failed.");
        return false;
    }
    // Window opacity is the window system's: without a compositor it has
    // none, and the picture shows as composed over black.
    SDL_SetWindowOpacity(window, static_cast<float>(opacity_) / 255.0f);
    return true;
}

bool splash_screen::create_window()
{
    if (native_->window)
        return true;
    if (!gl::platform::gl_platform::get() || !SDL_WasInit(SDL_INIT_VIDEO)) {
        KESA_ASSERT(false, "Failed to create splash_screen window.");
        return false;
    }
    const int w = std::max(picture_.width(), 1);
    const int h = std::max(picture_.height(), 1);
    // The window's surface must be the window system's own: a surface made
    // through a GL renderer would bring a GL context of SDL's onto this
    // thread, behind the GL layer's back, with its own pixel-store state.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    native_->window = SDL_CreateWindow("Ostrel_SplashScreen", 0, 0, w, h,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN | SDL_WINDOW_SKIP_TASKBAR);
    if (!native_->window) {
        KESA_ASSERT(false, "Failed to create splash_screen window.");
        return false;
    }
    window_ = native_->window;
    return true;
}

void splash_screen::start_fade_in()
{
    faded_out_.store(false);
    if (!native_->window) {
        if (!create_window())
            return;
        redraw();
    }
    SDL_ShowWindow(native_->window);
    fade_start_ = steady_clock_ms();
    next_step_ = fade_start_ + fade_period_ms;
    opacity_ = 0;
    fade_ = fade::in;
    redraw();
}

bool splash_screen::fade_step()
{
    if (fade_ == fade::none)
        return false;
    const std::int64_t now = steady_clock_ms();
    if (now < next_step_)
        return true;
    next_step_ = now + fade_period_ms;
    if (fade_ == fade::in) {
        opacity_ = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (now - fade_start_) * 255 / fade_duration_ms));
        redraw();
        if (opacity_ == 255)
            fade_ = fade::none;
        return fade_ != fade::none;
    }
    const std::int64_t value = 255 + (fade_start_ - now) * 255 / fade_duration_ms;
    opacity_ = static_cast<std::uint8_t>(std::max<std::int64_t>(0, value));
    redraw();
    if (opacity_ == 0) {
        fade_ = fade::none;
        faded_out_.store(true);
    }
    return fade_ != fade::none;
}

void splash_screen::wait_for_fade()
{
    while (fade_step()) {
        pump_messages();
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void splash_screen::show()
{
    start_fade_in();
    if (!native_->window)
        return;
    wait_for_fade();
}

void splash_screen::close()
{
    if (!native_->window)
        return;
    start_fade_out();
    wait_for_fade();
}

void splash_screen::start_fade_out()
{
    if (!native_->window)
        return;
    if (!faded_out_.load()) {
        const std::int64_t now = steady_clock_ms();
        const std::int64_t remaining = fade_duration_ms + fade_start_ - now;
        fade_start_ = remaining > 0 ? now - remaining : now;
        next_step_ = now;
        fade_ = fade::out;
    }
}

} // namespace kesa::win32
