// Indexed geometry in one vertex array object with one index buffer and one
// vertex buffer, divided into named layers drawn one at a time, each with its
// own primitive type and optionally its own program, point size or line
// width and primitive restart. The media effects keep one group of five unit
// quads (plain, flipped and transposed texture coordinates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::gl {

class program;

/// The primitive type of a layer.
enum class primitive_t : std::int32_t {
    undefined = 0,
    points = 1,
    lines = 2,
    line_strip = 3,
    line_loop = 4,
    triangles = 5, ///< quads are stored as two triangles
    triangle_fan = 6,
    triangle_strip = 7,
};

/// Layers and quads are appended on the CPU, uploaded at the first draw (or
/// `prepare`) and re-uploaded when changed. All GL work needs the same GL
/// context current each time: the vertex array object belongs to it.
class render_group {
public:
    /// 36 bytes, tightly packed.
    struct vertex {
        float position[3];
        float color[4];
        float tex_coord[2];
    };

    /// Index value that restarts a primitive in a layer drawn with restart.
    static constexpr std::uint32_t restart_index = 0xFFFFFFFFu;

    struct layer {
        std::string name;
        primitive_t prim_type = primitive_t::undefined;
        /// Point size or line width; negative leaves the GL state alone.
        float size = -1.0f;
        std::uint32_t first_vertex = 0;
        std::uint32_t vertex_count = 0;
        std::uint32_t first_index = 0;
        std::uint32_t index_count = 0;
        /// Enabled around the layer's draw when valid; not owned.
        kesa::gl::program* program = nullptr;
        bool primitive_restart = false;
    };

    /// Four consecutive vertices of the group, as `add_quad` returns them;
    /// valid until the group's vertex array grows again.
    class quad {
    public:
        explicit quad(vertex* first) : v_(first) {}
        vertex& operator[](int i) { return v_[i]; }
        const vertex& operator[](int i) const { return v_[i]; }

        /// Corners (0, 0), (1, 0), (1, 1), (0, 1), white, texture
        /// coordinates equal to the positions' x and y.
        void reset();
        /// Swaps colours and texture coordinates of vertices 0 and 1, 2 and 3.
        void flip_horizontal();
        /// Swaps colours and texture coordinates of vertices 0 and 3, 1 and 2.
        void flip_vertical();
        /// Swaps vertices 1 and 3, then x and y of every position: the corners
        /// stay, the texture coordinates are transposed.
        void transpose();

    private:
        vertex* v_;
    };

    render_group() = default;
    ~render_group();
    render_group(const render_group&) = delete;
    render_group& operator=(const render_group&) = delete;

    /// Appends a layer starting where the previous one ends; the reference
    /// is valid until the next layer is added.
    layer& add_layer(const char* name);
    /// Appends a quad (two triangles) to the last layer, making a layer with
    /// the empty name first when there is none.
    quad add_quad();

    /// Makes the GL objects on first use, grows the buffer stores to the
    /// arrays, and uploads what changed; true when GL reported no error.
    bool prepare();
    /// Draws one layer; a layer without indices draws nothing and succeeds.
    bool draw(const layer& l);
    /// Draws the first layer of that name; false when there is none.
    bool draw(const char* name);
    /// Deletes the GL objects.
    bool release();
    /// Feeds positions, colours and texture coordinates to the attribute
    /// locations 0, 3 and 8 (those of the effect vertex shaders) from the next
    /// `prepare` on.
    void use_legacy_locations();

    const std::vector<layer>& get_layers() const { return layers_; }
    const std::vector<std::uint32_t>& get_indices() const { return indices_; }
    const std::vector<vertex>& get_vertices() const { return vertices_; }
    unsigned get_vertex_array() const { return vao_; }

private:
    bool grow_store(unsigned& buffer, std::size_t& capacity, std::size_t bytes, bool& dirty, bool index_store);

    std::vector<std::uint32_t> indices_;
    std::vector<vertex> vertices_;
    std::vector<layer> layers_;
    bool indices_dirty_ = false;
    bool vertices_dirty_ = false;
    unsigned vao_ = 0;
    unsigned index_buffer_ = 0;
    unsigned vertex_buffer_ = 0;
    unsigned position_location_ = 0;
    unsigned color_location_ = 1;
    unsigned tex_coord_location_ = 2;
    std::size_t index_capacity_ = 0;  // bytes of the index buffer's store
    std::size_t vertex_capacity_ = 0; // bytes of the vertex buffer's store
};

static_assert(sizeof(render_group::vertex) == 36);

} // namespace kesa::gl
