// Glyph atlases of the 256 Windows-1252 characters, rendered once per font
// description with FreeType (plain coverage or a signed distance field), and
// the measuring, fitting and vertex data of the texts drawn with them. The GL
// upload and draw go through font_renderer_interface, which the GL layer
// installs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

struct FT_LibraryRec_;

namespace kesa {

/// A font request and the key of the atlas map.
struct font_desc {
    std::string name; ///< font file name, with or without .otf/.otc/.ttf/.ttc
    std::int32_t size = 11;
    float scale = 1.0f;
    bool sdf = false;

    friend bool operator==(const font_desc&, const font_desc&) = default;
};

/// FNV-1a over the name's bytes, the size's bytes, the scale's bytes (0 for
/// both zeros) and the sdf flag.
struct font_desc_hash {
    std::size_t operator()(const font_desc& desc) const;
};

/// One character of an atlas; lengths in pixels.
struct glyph_info {
    std::int32_t character_code = 0;
    std::int32_t code_point = 0;
    float atlas_x = 0.0f; ///< left edge of the cell
    float atlas_y = 0.0f; ///< top edge of the cell
    float width = 0.0f;
    float height = 0.0f;
    float bearing_x = 0.0f;
    float bearing_y = 0.0f;
    float advance = 0.0f; ///< for the digits: the widest digit's
    std::uint32_t bitmap_width = 0;
    std::uint32_t bitmap_rows = 0;
};

class font_atlas;

/// The vertices of one drawn text: 6 a character (two triangles), each
/// vertex (u, v, x, y). Texture coordinates are in texels for the
/// rectangle texture, normalised for the distance-field texture.
struct text_mesh {
    std::string text;
    const font_atlas* atlas = nullptr;
    std::uint32_t rectangle_texture = 0;
    std::shared_ptr<const std::vector<float>> vertices; ///< null for an empty text
    float scale = 1.0f;
    bool sdf = false;
    std::uint32_t texture_name = 0;

    std::size_t vertex_count() const { return vertices ? vertices->size() / 4 : 0; }
};

/// The GL side of the font manager, installed by the GL layer. Calls come
/// from the thread that loads a font or draws a text, with a GL context
/// current whose objects are shared with the drawing contexts.
class font_renderer_interface {
public:
    virtual ~font_renderer_interface() = default;
    /// Uploads `atlas.pixels()` (RGBA bytes): with sdf a 2D texture with
    /// immutable storage of `atlas.sdf_mip_levels()` levels, linear filters,
    /// its name given to `set_texture_name`; otherwise a rectangle texture
    /// given to `set_rectangle_texture`.
    virtual void upload_atlas(font_atlas& atlas) = 0;
    /// Releases the atlas's texture.
    virtual void release_atlas(font_atlas& atlas) = 0;
    /// Draws `mesh` as triangles translated by (x, y): with sdf through the
    /// toolkit's distance-field text program (shader mode 3) and the 2D
    /// texture, otherwise with the rectangle texture; restores the state.
    virtual void draw_mesh(const text_mesh& mesh, float x, float y) = 0;
};

/// One loaded font: its metrics, glyph table and atlas pixels.
class font_atlas : public noncopyable {
public:
    font_atlas(std::string name, std::int32_t size, float scale, bool sdf);

    const std::string& name() const { return name_; }
    std::int32_t size() const { return size_; }
    float scale() const { return scale_; }
    bool sdf() const { return sdf_; }

    /// Line height times scale, truncated.
    std::int32_t line_height() const;
    /// The unscaled line height of the face.
    std::int32_t raw_line_height() const { return line_height_; }
    /// Width of an 8-bit Windows-1252 text in whole pixels.
    std::int32_t text_width(const std::string& text) const;
    /// Advance of the character's low 8 bits, scaled.
    float char_advance(std::int32_t character) const;
    /// The vertices of `text`; an empty text gives a mesh without vertices.
    text_mesh make_text_mesh(const std::string& text) const;

    const glyph_info& glyph(std::uint8_t code) const { return glyphs_[code]; }
    std::uint32_t atlas_width() const { return atlas_width_; }
    std::uint32_t atlas_height() const { return atlas_height_; }
    /// RGBA bytes, atlas_width x atlas_height, top row first; empty when the
    /// font has no glyph bitmaps.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    /// floor(log2(max(width, height))) + 1.
    std::int32_t sdf_mip_levels() const;

    std::uint32_t texture_name() const { return texture_name_; }
    void set_texture_name(std::uint32_t name) { texture_name_ = name; }
    std::uint32_t rectangle_texture() const { return rectangle_texture_; }
    void set_rectangle_texture(std::uint32_t name) { rectangle_texture_ = name; }
    /// The texture that drawing needs exists.
    bool has_texture() const { return sdf_ ? texture_name_ != 0 : rectangle_texture_ != 0; }

private:
    friend class font_manager;

    std::string name_;
    std::int32_t size_;
    float scale_;
    bool sdf_;
    std::int32_t line_height_ = 0;
    std::uint32_t rectangle_texture_ = 0;
    std::uint32_t texture_name_ = 0;
    std::uint32_t atlas_width_ = 0;
    std::uint32_t atlas_height_ = 0;
    std::array<glyph_info, 256> glyphs_{};
    std::vector<std::uint8_t> pixels_;
};

/// The process-wide font cache. Safe to use from the main thread and the
/// draw threads at once: the map is locked, and an atlas never changes or
/// goes away once built, until the manager is destroyed at shutdown.
class font_manager : public singleton<font_manager>, public noncopyable {
public:
    /// Stores the folder fonts are looked for first.
    void set_fonts_folder(const std::string& folder);
    std::string get_fonts_folder() const;

    /// Installs the GL side (null: none; atlases are then built without
    /// textures and nothing is drawn).
    void set_renderer(std::shared_ptr<font_renderer_interface> renderer);

    /// The atlas of `desc` (with the manager's sdf flag; with sdf on, size 32
    /// scaled to the requested size), loaded on first request; null when the
    /// font cannot be loaded. Failed loads are tried again next time.
    font_atlas* get_font(const font_desc& desc);

    /// The file a font name is loaded from: the name (".ttf" appended unless
    /// it holds a font extension) in the fonts folder; else the system font
    /// file of that name; else the fallback font (DejaVu Sans).
    std::string resolve_font_path(const std::string& name) const;

    std::int32_t get_line_height(const font_desc& desc);
    std::int32_t text_width(const std::string& text, const font_desc& desc);
    /// Cuts `text` so that it and `suffix` fit in `max_width`; true when cut.
    bool fit_text(const std::string& text, std::int32_t max_width, const font_desc& desc, std::string& result_text,
                  std::int32_t& result_width, const std::string& suffix);
    /// Aligns (code a: column a mod 3 left/centre/right, row a div 3
    /// top/middle/bottom at y), builds the mesh and draws it.
    text_mesh draw_text(const std::string& text, float x, float y, const font_desc& desc, std::int32_t alignment);
    /// Draws a mesh built earlier, unless the advanced option "Skip fonts" is
    /// on or there is nothing to draw.
    void draw_text_mesh(const text_mesh& mesh, float x, float y);

    const std::string& get_default_font_name() const { return default_font_name_; }
    void set_default_font_name(const std::string& name) { default_font_name_ = name; }
    std::int32_t get_default_font_size() const { return default_font_size_; }
    void set_default_font_size(std::int32_t size) { default_font_size_ = size; }
    bool get_sdf() const { return sdf_; }
    /// Off with the command-line option "-disable_sdf".
    void set_sdf(bool on) { sdf_ = on; }

private:
    friend class singleton<font_manager>;
    font_manager();
    ~font_manager();

    std::unique_ptr<font_atlas> load_font(const font_desc& key);

    std::string default_font_name_ = "default_font";
    std::int32_t default_font_size_ = 11;
    FT_LibraryRec_* font_library_ = nullptr;
    std::unordered_map<font_desc, std::unique_ptr<font_atlas>, font_desc_hash> fonts_;
    std::string fonts_folder_;
    bool sdf_ = true;

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<font_renderer_interface> renderer_;
};

} // namespace kesa
