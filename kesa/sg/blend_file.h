// Reader of Blender's .blend files: the blocks, the file's own catalogue of
// its structures (its DNA), and the objects, meshes, cameras and collections
// the scene import needs. Fields are found by name in the catalogue, so the
// reader works with any file whose structures still hold the named fields.
//
// The file is outside input: every size, count, offset and address it gives
// is checked against the bytes present before anything is sized or read, so
// a damaged or crafted file yields an ERROR in the log and fewer records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesa::sg {

class model_3d;

/// One data block of the file.
struct blend_block {
    std::array<char, 4> code{}; ///< as stored; ID blocks: two letters and two zero bytes
    std::uint64_t old_address = 0;
    std::uint32_t size = 0;
    std::int32_t sdna_index = 0;
    std::int32_t count = 0;
    std::vector<std::uint8_t> data;

    bool has_code(const char (&id)[3]) const { return code[0] == id[0] && code[1] == id[1] && !code[2] && !code[3]; }
};

struct DNA_type {
    std::string name;
    std::uint16_t length = 0;
};

struct DNA_field {
    std::shared_ptr<DNA_type> type;
    std::string name; ///< as stored: "*next", "loc[3]", "mat[4][4]"
    int pointer_size = 8;

    /// Product of the bracketed dimensions (1 without brackets); -1, after
    /// an ERROR, when a dimension is not a number or the product is absurd.
    std::int32_t array_count() const;
    /// Bytes the field occupies; -1 when its array count is unusable.
    std::int64_t byte_size() const;
};

struct DNA_struct {
    std::shared_ptr<DNA_type> type;
    std::vector<DNA_field> fields;

    /// Byte offset of the field of exactly that name; -1 when the structure
    /// has no such field or a field before it has no usable size.
    std::int32_t field_offset(const std::string& name) const;
};

class blend_cursor;

struct DNA_catalog {
    blend_block header; ///< the DNA1 block header (its data is not kept)
    std::vector<std::string> names;
    std::vector<std::shared_ptr<DNA_type>> types;
    std::vector<std::unique_ptr<DNA_struct>> structures;

    /// Reads the catalogue from the cursor; false when it breaks off or
    /// names a type or name it does not hold.
    bool read(blend_cursor& in, int pointer_size);
    /// The structure of that index, or null.
    const DNA_struct* structure(std::int32_t index) const;
};

class blend_file;

class blender_object {
public:
    blender_object() = default;
    /// Reads the object part from the object block.
    blender_object(const blend_file& file, const blend_block& object_block);
    virtual ~blender_object() = default;

    std::string name;
    std::string parent_name;
    double location[3]{};
    double delta_location[3]{};
    double scale[3]{};
    double rotation[3]{}; ///< degrees
    double delta_rotation[3]{}; ///< radians, as stored
    double quaternion[4]{};
    bool visible = false;
    int kind = 0; ///< 0 empty, 1 mesh, 2 camera
};

class blender_mesh : public blender_object {
public:
    blender_mesh() { kind = 1; }
    blender_mesh(const blend_file& file, const blend_block& object_block, const blend_block& mesh_block);

    std::vector<std::array<double, 3>> positions;
    std::vector<std::array<double, 3>> vertex_normals;
    std::vector<std::array<double, 3>> loop_tex_coords; ///< u, v, 0
    std::vector<std::pair<std::int32_t, std::int32_t>> loops; ///< vertex, edge
    std::vector<std::pair<std::int32_t, std::int32_t>> polygons; ///< first loop, loop count
    std::string mesh_name;
};

class blender_camera : public blender_object {
public:
    blender_camera(const blend_file& file, const blend_block& object_block, const blend_block& camera_block);

    double fov_x = 0.0; ///< degrees
    double fov_y = 0.0; ///< degrees
    double shift_x = 0.0;
    double shift_y = 0.0;
};

struct blender_collection {
    std::vector<std::string> children;
    std::vector<std::string> objects;
    std::string name;
};

class blend_file {
public:
    /// Reads the whole file; a file that cannot be opened or is no Blender
    /// file yields nothing (after an ERROR).
    explicit blend_file(const std::string& path);
    /// Reads a file already in memory (the fuzz target); `file_name` names it.
    blend_file(std::vector<std::uint8_t> bytes, const std::string& file_name);

    const std::string& file_name() const { return file_name_; }
    int pointer_size() const { return pointer_size_; }
    bool big_endian() const { return big_endian_; }
    const std::string& version() const { return version_; }
    const std::map<std::uint64_t, blend_block>& blocks() const { return blocks_; }
    const std::vector<std::unique_ptr<blender_object>>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<blender_collection>>& collections() const { return collections_; }
    const DNA_catalog& catalog() const { return catalog_; }

    // Helpers of the record constructors; every read is bounded by the block.
    const blend_block* find_block(std::uint64_t address) const;
    const DNA_struct* structure_of(const blend_block& block) const;
    /// Block name rule: the text two bytes after the first non-zero byte
    /// among bytes 32 to 95 of the data; empty when those are all zero.
    static std::string block_name(const blend_block& block);
    bool read_pointer(const blend_block& block, std::int64_t offset, std::uint64_t& out) const;
    bool read_float(const blend_block& block, std::int64_t offset, float& out) const;
    bool read_i32(const blend_block& block, std::int64_t offset, std::int32_t& out) const;
    bool read_i16(const blend_block& block, std::int64_t offset, std::int16_t& out) const;
    /// The pointer field `name` of the block's structure; 0 when absent.
    std::uint64_t pointer_field(const blend_block& block, const std::string& name) const;

private:
    void parse(const std::vector<std::uint8_t>& bytes);
    bool read_header(blend_cursor& in);
    void read_blocks(blend_cursor& in, std::vector<const blend_block*>& object_blocks,
                     std::vector<const blend_block*>& collection_blocks);
    void create_object_records(const std::vector<const blend_block*>& object_blocks);
    void create_collections(const std::vector<const blend_block*>& collection_blocks);
    std::vector<std::string> walk_list(const blend_block& owner, std::int32_t list_offset,
                                       const std::string& target_field) const;

    std::string file_name_;
    int pointer_size_ = 8;
    bool big_endian_ = false;
    std::string version_;
    std::map<std::uint64_t, blend_block> blocks_;
    std::vector<std::unique_ptr<blender_object>> objects_;
    std::vector<std::unique_ptr<blender_collection>> collections_;
    DNA_catalog catalog_;
};

/// One scene mesh from a Blender mesh: named prefix + mesh name, labelled
/// with the mesh name; every corner gets normal and texture entries of its own.
std::shared_ptr<model_3d> convert_blender_mesh(const std::string& prefix, const blender_mesh& mesh);

/// The meshes of every mesh object of the file, named file name + "|" +
/// mesh name; empty when the file does not read.
std::vector<std::shared_ptr<model_3d>> load_blend_models(const std::string& path);

} // namespace kesa::sg
