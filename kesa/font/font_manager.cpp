#include "kesa/font/font_manager.h"

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kesa/config_singleton.h"
#include "kesa/font/system_fonts.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/path.h"
#include "kesa/windows_1252.h"

namespace kesa {

namespace {

constexpr std::int32_t sdf_render_size = 32;

void fnv1a(std::uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
}

bool is_white_space(std::uint32_t code_point)
{
    return code_point == ' ' || (code_point >= '\t' && code_point <= '\r') || code_point == 0xA0;
}

bool is_digit(int code)
{
    return code >= '0' && code <= '9';
}

/// The font file name: unchanged when it names a font file, else with ".ttf".
std::string font_file_name(const std::string& name)
{
    for (const char* extension : {".otf", ".otc", ".ttf", ".ttc"})
        if (name.find(extension) != std::string::npos)
            return name;
    return name + ".ttf";
}

/// Owns a FreeType face for the length of one atlas build.
struct face_owner {
    FT_Face face = nullptr;
    ~face_owner()
    {
        if (face)
            FT_Done_Face(face);
    }
};

} // namespace

std::size_t font_desc_hash::operator()(const font_desc& desc) const
{
    std::uint64_t hash = 14695981039346656037ull;
    fnv1a(hash, desc.name.data(), desc.name.size());
    fnv1a(hash, &desc.size, sizeof desc.size);
    const float scale = desc.scale == 0.0f ? 0.0f : desc.scale; // +0 and -0 are one key
    fnv1a(hash, &scale, sizeof scale);
    const unsigned char sdf = desc.sdf ? 1 : 0;
    fnv1a(hash, &sdf, 1);
    return static_cast<std::size_t>(hash);
}

// ---------------------------------------------------------------- atlas

font_atlas::font_atlas(std::string name, std::int32_t size, float scale, bool sdf)
    : name_(std::move(name)), size_(size), scale_(scale), sdf_(sdf)
{
}

std::int32_t font_atlas::line_height() const
{
    return static_cast<std::int32_t>(static_cast<float>(line_height_) * scale_);
}

std::int32_t font_atlas::text_width(const std::string& text) const
{
    if (text.empty())
        return 0;
    std::int32_t total = 0;
    for (unsigned char c : text)
        total = static_cast<std::int32_t>(static_cast<float>(total) + glyphs_[c].advance);
    return static_cast<std::int32_t>(static_cast<float>(total) * scale_);
}

float font_atlas::char_advance(std::int32_t character) const
{
    return glyphs_[static_cast<std::uint8_t>(character & 0xFF)].advance * scale_;
}

std::int32_t font_atlas::sdf_mip_levels() const
{
    const std::uint32_t largest = std::max(atlas_width_, atlas_height_);
    return largest ? static_cast<std::int32_t>(std::floor(std::log2(static_cast<double>(largest)))) + 1 : 0;
}

text_mesh font_atlas::make_text_mesh(const std::string& text) const
{
    text_mesh mesh;
    mesh.text = text;
    mesh.atlas = this;
    mesh.rectangle_texture = rectangle_texture_;
    mesh.sdf = sdf_;
    mesh.texture_name = texture_name_;
    if (text.empty())
        return mesh;
    mesh.scale = scale_;
    auto vertices = std::make_shared<std::vector<float>>();
    vertices->reserve(text.size() * 6 * 4);
    const float w = static_cast<float>(atlas_width_);
    const float h = static_cast<float>(atlas_height_);
    float pen = 0.0f;
    for (unsigned char c : text) {
        const glyph_info& g = glyphs_[c];
        float top = static_cast<float>(size_) - g.bearing_y - static_cast<float>(line_height_);
        float left = pen + g.bearing_x;
        float right = left + g.width;
        float bottom = top + g.height;
        float u_left = g.atlas_x;
        float v_top = g.atlas_y;
        float u_right = u_left + static_cast<float>(g.bitmap_width);
        float v_bottom = v_top + static_cast<float>(g.bitmap_rows);
        if (sdf_) {
            // One pixel of margin around the glyph, then the scale; texture
            // coordinates normalised and pulled inside the field's spread.
            top = (top - 1.0f) * scale_;
            left = (left - 1.0f) * scale_;
            right = (right + 1.0f) * scale_;
            bottom = (bottom + 1.0f) * scale_;
            u_left = (u_left + 7.0f) / w;
            v_top = (v_top + 7.0f) / h;
            u_right = (u_right - 7.0f) / w;
            v_bottom = (v_bottom - 7.0f) / h;
        }
        const float quad[6][4] = {
            {u_left, v_top, left, top},     {u_left, v_bottom, left, bottom}, {u_right, v_top, right, top},
            {u_left, v_bottom, left, bottom}, {u_right, v_bottom, right, bottom}, {u_right, v_top, right, top},
        };
        for (const auto& vertex : quad)
            vertices->insert(vertices->end(), vertex, vertex + 4);
        pen += g.advance;
    }
    mesh.vertices = std::move(vertices);
    return mesh;
}

// ---------------------------------------------------------------- manager

font_manager::font_manager()
{
    KESA_ASSERT(FT_Init_FreeType( &font_library_ ) == 0);
}

font_manager::~font_manager()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& [key, atlas] : fonts_)
        if (renderer_ && atlas)
            renderer_->release_atlas(*atlas);
    fonts_.clear();
    if (font_library_)
        FT_Done_FreeType(font_library_);
}

void font_manager::set_fonts_folder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fonts_folder_ = folder;
}

std::string font_manager::get_fonts_folder() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return fonts_folder_;
}

void font_manager::set_renderer(std::shared_ptr<font_renderer_interface> renderer)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    renderer_ = std::move(renderer);
}

font_atlas* font_manager::get_font(const font_desc& desc)
{
    font_desc key{desc.name, desc.size, desc.scale, sdf_};
    if (key.sdf) {
        key.size = sdf_render_size;
        key.scale = static_cast<float>(desc.size) / static_cast<float>(sdf_render_size);
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second.get();
    std::unique_ptr<font_atlas> atlas = load_font(key);
    if (!atlas)
        return nullptr; // not remembered: the next request looks again
    font_atlas* result = atlas.get();
    fonts_.emplace(key, std::move(atlas));
    return result;
}

std::string font_manager::resolve_font_path(const std::string& name) const
{
    const std::string file = font_file_name(name);
    const std::string in_folder = system::join_path(get_fonts_folder(), file, "");
    if (system::file_exists(in_folder))
        return in_folder;
    const std::string installed = font::find_system_font_file(file);
    if (!installed.empty())
        return installed;
    // The bold face the document styles name falls back to a bold face too.
    return font::fallback_font_path(file == "Tahomabd.ttf");
}

std::unique_ptr<font_atlas> font_manager::load_font(const font_desc& key)
{
    if (!font_library_)
        return nullptr;
    const std::string path = resolve_font_path(key.name);
    face_owner owner;
    if (FT_New_Face(font_library_, path.c_str(), 0, &owner.face) != 0) {
        owner.face = nullptr;
        return nullptr;
    }
    FT_Face face = owner.face;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(key.size) * 64, 0, 0) != 0)
        return nullptr;

    auto atlas = std::make_unique<font_atlas>(key.name, key.size, key.scale, key.sdf);
    atlas->line_height_ = static_cast<std::int32_t>(face->size->metrics.height >> 6);
    const FT_Int32 load_flags = key.sdf ? (FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) : FT_LOAD_RENDER;
    auto load = [&](std::uint32_t code_point, bool& rendered) {
        const FT_Error err = FT_Load_Char(face, code_point, load_flags);
        rendered = err == 0 && (!key.sdf || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0);
        return err;
    };

    // Measuring pass: the cell is as large as the largest bitmap.
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    float digit_advance = 0.0f;
    for (int code = 0; code < 256; ++code) {
        bool rendered = false;
        const FT_Error err = load(from_windows_1252(static_cast<unsigned char>(code)), rendered);
        if (!KESA_ASSERT(err == 0) || !rendered)
            continue;
        cell_width = std::max(cell_width, face->glyph->bitmap.width);
        cell_height = std::max(cell_height, face->glyph->bitmap.rows);
        if (is_digit(code))
            digit_advance = std::max(digit_advance, static_cast<float>(face->glyph->advance.x) / 64.0f);
    }
    if (static_cast<std::uint64_t>(cell_width) * cell_height == 0)
        return atlas;

    atlas->atlas_width_ = 16 * cell_width;
    atlas->atlas_height_ = 16 * cell_height;
    const std::size_t row_bytes = static_cast<std::size_t>(atlas->atlas_width_) * 4;
    atlas->pixels_.assign(row_bytes * atlas->atlas_height_, 0);

    // Filling pass: cell of code c at column c mod 16, row c div 16.
    for (int code = 0; code < 256; ++code) {
        const std::uint32_t code_point = from_windows_1252(static_cast<unsigned char>(code));
        bool rendered = false;
        if (load(code_point, rendered) != 0)
            continue;
        if (!rendered && !is_white_space(code_point))
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const std::uint32_t cell_x = static_cast<std::uint32_t>(code % 16) * cell_width;
        const std::uint32_t cell_y = static_cast<std::uint32_t>(code / 16) * cell_height;
        glyph_info& g = atlas->glyphs_[static_cast<std::size_t>(code)];
        g.character_code = code;
        g.code_point = static_cast<std::int32_t>(code_point);
        g.atlas_x = static_cast<float>(cell_x);
        g.atlas_y = static_cast<float>(cell_y);
        g.width = static_cast<float>(slot->metrics.width) / 64.0f;
        g.height = static_cast<float>(slot->metrics.height) / 64.0f;
        g.bearing_x = static_cast<float>(slot->metrics.horiBearingX) / 64.0f;
        g.bearing_y = static_cast<float>(slot->metrics.horiBearingY) / 64.0f;
        g.advance = is_digit(code) ? digit_advance : static_cast<float>(slot->advance.x) / 64.0f;
        g.bitmap_width = slot->bitmap.width;
        g.bitmap_rows = slot->bitmap.rows;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (!bitmap.buffer || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue;
        // Never past the cell, whatever the second load gave.
        const std::uint32_t rows = std::min(bitmap.rows, cell_height);
        const std::uint32_t columns = std::min(bitmap.width, cell_width);
        const int pitch = bitmap.pitch;
        for (std::uint32_t k = 0; k < rows; ++k) {
            const unsigned char* source =
                pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(k) * pitch
                           : bitmap.buffer + static_cast<std::ptrdiff_t>(bitmap.rows - 1 - k) * -pitch;
            std::uint8_t* target = atlas->pixels_.data() + (cell_y + k) * row_bytes + cell_x * 4;
            for (std::uint32_t l = 0; l < columns; ++l)
                std::memset(target + l * 4, source[l], 4);
        }
    }
    if (renderer_)
        renderer_->upload_atlas(*atlas);
    return atlas;
}

std::int32_t font_manager::get_line_height(const font_desc& desc)
{
    const font_atlas* font = get_font(desc);
    return font ? font->line_height() : 0;
}

std::int32_t font_manager::text_width(const std::string& text, const font_desc& desc)
{
    const font_atlas* font = get_font(desc);
    return font ? font->text_width(text) : 0;
}

bool font_manager::fit_text(const std::string& text, std::int32_t max_width, const font_desc& desc,
                            std::string& result_text, std::int32_t& result_width, const std::string& suffix)
{
    const font_atlas* font = get_font(desc);
    const std::int32_t width = font ? font->text_width(text) : 0;
    result_width = width;
    if (max_width >= width) {
        result_text = text;
        return false;
    }
    const std::int32_t suffix_width = font ? font->text_width(suffix) : 0;
    if (max_width <= suffix_width || !font) {
        result_text.clear();
        result_width = 0;
        return true;
    }
    float current = static_cast<float>(suffix_width);
    result_text.clear();
    for (unsigned char c : text) {
        const float next = font->char_advance(c) + current;
        if (static_cast<std::int32_t>(next) > max_width)
            break;
        result_text += static_cast<char>(c);
        current = next;
    }
    result_text += suffix;
    result_width = static_cast<std::int32_t>(current);
    return true;
}

text_mesh font_manager::draw_text(const std::string& text, float x, float y, const font_desc& desc,
                                  std::int32_t alignment)
{
    const font_atlas* font = get_font(desc);
    if (!font)
        return {};
    const std::int32_t w = font->text_width(text);
    const std::int32_t l = font->line_height();
    if (alignment >= 0 && alignment <= 8) {
        const std::int32_t column = alignment % 3;
        const std::int32_t row = alignment / 3;
        x -= static_cast<float>(column == 1 ? w / 2 : column == 2 ? w : 0);
        y += static_cast<float>(row == 0 ? l : row == 1 ? l / 2 : 0);
    }
    text_mesh mesh = font->make_text_mesh(text);
    draw_text_mesh(mesh, x, y);
    return mesh;
}

void font_manager::draw_text_mesh(const text_mesh& mesh, float x, float y)
{
    if (config_singleton::instance().get_gl_debug_options().get_skip_fonts())
        return;
    if (mesh.text.empty() || !mesh.vertices || mesh.vertices->empty())
        return;
    if (mesh.sdf ? mesh.texture_name == 0 : mesh.rectangle_texture == 0)
        return;
    std::shared_ptr<font_renderer_interface> renderer;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        renderer = renderer_;
    }
    if (renderer)
        renderer->draw_mesh(mesh, x, y);
}

} // namespace kesa
