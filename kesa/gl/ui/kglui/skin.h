// The toolkit's look: one PNG picture per skin type and state, loaded from
// the skin folder into UI textures and looked up by the drawing code.
#pragma once

#include <map>
#include <span>
#include <string>

namespace kesa::gl {
class texture;
}

namespace kesa::kglui {

/// One picture of the skin: its file name, skin type and state (1 free,
/// 2 hover, 3 selected).
struct skin_entry {
    const char* file;
    int type;
    int state;
};

/// Every picture the toolkit asks for, in the order they are loaded.
std::span<const skin_entry> skin_table();

class skin {
public:
    skin() = default;
    skin(const skin&) = delete;
    skin& operator=(const skin&) = delete;
    virtual ~skin();

    /// Drops every texture and loads every picture of the table from `folder`.
    void load(const std::string& folder);
    /// Destroys every texture.
    void clear();
    /// Loads one PNG and registers it; a missing or unreadable file leaves the
    /// key without a texture (reported once by the first lookup).
    void load_texture(const std::string& path, int type, int state, int variant);
    /// Registers a texture (the skin owns it); null or invalid ones are ignored.
    void set_texture(gl::texture* texture, int type, int state, int index);
    /// The texture to draw for (type, state); hover and selected fall back to
    /// the free picture. `out` is untouched when nothing is found.
    bool get_texture(int type, int state, int index, gl::texture*& out);

    /// The path of `file` inside `folder` (trailing separators of the folder
    /// do not matter; an empty folder gives the bare name).
    static std::string join(const std::string& folder, const std::string& file);

    std::string folder;
    std::map<int, std::map<int, gl::texture*>> textures;
    int variant = 1;
    /// The scale the skin's pictures were drawn for ("-skin_ui_scale" with a
    /// custom skin folder).
    int ui_scale = 1;
};

} // namespace kesa::kglui
