// The .blend reader. The whole file is read into memory first, so that every
// size, count and offset the file states can be checked against the bytes
// that are really there before it sizes a container or moves a read.
#include "kesa/sg/blend_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <set>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/system/path.h"

namespace kesa::sg {

namespace {

constexpr std::string_view channel = "blend_file";

std::uint64_t load_uint(const std::uint8_t* p, std::size_t n, bool big_endian)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t byte = big_endian ? i : n - 1 - i;
        v = (v << 8) | p[byte];
    }
    return v;
}

} // namespace

/// Bounded reading of the file's bytes in its byte order.
class blend_cursor {
public:
    blend_cursor(const std::vector<std::uint8_t>& bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    void set_big_endian(bool b) { big_endian_ = b; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    bool read(void* out, std::size_t n)
    {
        if (n > remaining())
            return false;
        if (n == 0)
            return true; // an empty block has no buffer to copy into
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool skip(std::uint64_t n)
    {
        if (n > remaining())
            return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    bool uint(std::size_t n, std::uint64_t& out)
    {
        if (n > remaining())
            return false;
        out = load_uint(bytes_.data() + pos_, n, big_endian_);
        pos_ += n;
        return true;
    }
    bool u16(std::uint16_t& out)
    {
        std::uint64_t v = 0;
        const bool ok = uint(2, v);
        out = static_cast<std::uint16_t>(v);
        return ok;
    }
    bool i32(std::int32_t& out)
    {
        std::uint64_t v = 0;
        const bool ok = uint(4, v);
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return ok;
    }
    /// A zero-terminated text; false when the terminator is missing.
    bool cstring(std::string& out)
    {
        const auto* begin = bytes_.data() + pos_;
        const void* zero = std::memchr(begin, 0, remaining());
        if (!zero)
            return false;
        const auto* end = static_cast<const std::uint8_t*>(zero);
        out.assign(begin, end);
        pos_ += static_cast<std::size_t>(end - begin) + 1;
        return true;
    }
    bool align_to_4() { return skip((4 - pos_ % 4) % 4); }

private:
    const std::vector<std::uint8_t>& bytes_;
    bool big_endian_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Catalogue

std::int32_t DNA_field::array_count() const
{
    const std::size_t open = name.find('[');
    if (open == std::string::npos)
        return 1;
    std::int64_t product = 1;
    std::size_t pos = open;
    while (pos != std::string::npos && pos < name.size()) {
        const std::size_t close = name.find(']', pos);
        if (close == std::string::npos)
            break;
        const std::string digits = name.substr(pos + 1, close - pos - 1);
        std::int64_t dim = 0;
        bool ok = !digits.empty() && digits.size() <= 9;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            dim = dim * 10 + (c - '0');
        }
        product *= dim;
        // A field can never be larger than a file we can read.
        if (!ok || product > std::numeric_limits<std::int32_t>::max()) {
            log_error(channel) << "DNA_field::array_count : unusable array dimension in \"" << name
                               << "\"; the field is treated as absent";
            return -1;
        }
        pos = name.find('[', close);
    }
    return static_cast<std::int32_t>(product);
}

std::int64_t DNA_field::byte_size() const
{
    const std::int32_t count = array_count();
    if (count < 0)
        return -1;
    if (!name.empty() && name[0] == '*')
        return std::int64_t{count} * pointer_size;
    return std::int64_t{count} * (type ? type->length : 0);
}

std::int32_t DNA_struct::field_offset(const std::string& wanted) const
{
    std::int64_t offset = 0;
    for (const DNA_field& field : fields) {
        if (field.name == wanted)
            return field.array_count() < 0 ? -1 : static_cast<std::int32_t>(offset);
        const std::int64_t size = field.byte_size();
        if (size < 0)
            return -1; // nothing after a field of unknown size can be placed
        offset += size;
        if (offset > std::numeric_limits<std::int32_t>::max())
            return -1;
    }
    return -1;
}

bool DNA_catalog::read(blend_cursor& in, int pointer_size)
{
    char id[4];
    std::int32_t count = 0;
    if (!in.read(id, 4) || !in.read(id, 4) || !in.i32(count))
        return false;
    // Every name takes at least its terminator: a count beyond the bytes left is a lie.
    if (count < 0 || static_cast<std::size_t>(count) > in.remaining())
        return false;
    names.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.cstring(name))
            return false;
        names.push_back(std::move(name));
    }
    if (!in.align_to_4() || !in.read(id, 4) || !in.i32(count))
        return false;
    if (count < 0 || static_cast<std::size_t>(count) > in.remaining())
        return false;
    types.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto type = std::make_shared<DNA_type>();
        if (!in.cstring(type->name))
            return false;
        types.push_back(std::move(type));
    }
    if (!in.align_to_4() || !in.read(id, 4))
        return false;
    for (auto& type : types)
        if (!in.u16(type->length))
            return false;
    if (!in.align_to_4() || !in.read(id, 4) || !in.i32(count))
        return false;
    if (count < 0 || static_cast<std::size_t>(count) > in.remaining() / 4)
        return false;
    structures.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t type_index = 0;
        std::uint16_t field_count = 0;
        if (!in.u16(type_index) || !in.u16(field_count) || type_index >= types.size() ||
            std::size_t{field_count} * 4 > in.remaining())
            return false;
        auto s = std::make_unique<DNA_struct>();
        s->type = types[type_index];
        s->fields.reserve(field_count);
        for (std::uint16_t f = 0; f < field_count; ++f) {
            std::uint16_t field_type = 0;
            std::uint16_t field_name = 0;
            if (!in.u16(field_type) || !in.u16(field_name) || field_type >= types.size() || field_name >= names.size())
                return false;
            s->fields.push_back(DNA_field{types[field_type], names[field_name], pointer_size});
        }
        structures.push_back(std::move(s));
    }
    return true;
}

const DNA_struct* DNA_catalog::structure(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= structures.size())
        return nullptr;
    return structures[static_cast<std::size_t>(index)].get();
}

// ---------------------------------------------------------------------------
// Bounded reads inside a block

const blend_block* blend_file::find_block(std::uint64_t address) const
{
    const auto it = blocks_.find(address);
    return it == blocks_.end() ? nullptr : &it->second;
}

const DNA_struct* blend_file::structure_of(const blend_block& block) const
{
    return catalog_.structure(block.sdna_index);
}

std::string blend_file::block_name(const blend_block& block)
{
    const std::size_t end = std::min<std::size_t>(96, block.data.size());
    for (std::size_t i = 32; i < end; ++i) {
        if (!block.data[i])
            continue;
        std::string name;
        for (std::size_t k = i + 2; k < block.data.size() && block.data[k]; ++k)
            name.push_back(static_cast<char>(block.data[k]));
        return name;
    }
    return {};
}

namespace {

bool in_block(const blend_block& block, std::int64_t offset, std::size_t n)
{
    return offset >= 0 && static_cast<std::uint64_t>(offset) + n <= block.data.size();
}

} // namespace

bool blend_file::read_pointer(const blend_block& block, std::int64_t offset, std::uint64_t& out) const
{
    const auto n = static_cast<std::size_t>(pointer_size_);
    if (!in_block(block, offset, n))
        return false;
    out = load_uint(block.data.data() + offset, n, big_endian_);
    return true;
}

bool blend_file::read_float(const blend_block& block, std::int64_t offset, float& out) const
{
    if (!in_block(block, offset, 4))
        return false;
    const auto bits = static_cast<std::uint32_t>(load_uint(block.data.data() + offset, 4, big_endian_));
    std::memcpy(&out, &bits, 4);
    return true;
}

bool blend_file::read_i32(const blend_block& block, std::int64_t offset, std::int32_t& out) const
{
    if (!in_block(block, offset, 4))
        return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(load_uint(block.data.data() + offset, 4, big_endian_)));
    return true;
}

bool blend_file::read_i16(const blend_block& block, std::int64_t offset, std::int16_t& out) const
{
    if (!in_block(block, offset, 2))
        return false;
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(load_uint(block.data.data() + offset, 2, big_endian_)));
    return true;
}

std::uint64_t blend_file::pointer_field(const blend_block& block, const std::string& name) const
{
    const DNA_struct* s = structure_of(block);
    if (!s)
        return 0;
    std::uint64_t address = 0;
    if (!read_pointer(block, s->field_offset(name), address))
        return 0;
    return address;
}

// ---------------------------------------------------------------------------
// Records

namespace {

// Reads n floats of the named field; a missing field or one that leaves the
// block keeps the defaults.
void read_floats(const blend_file& file, const blend_block& block, const DNA_struct& s, const std::string& name,
                 double* out, int n)
{
    const std::int32_t offset = s.field_offset(name);
    if (offset < 0)
        return;
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        if (!file.read_float(block, std::int64_t{offset} + 4 * i, v))
            return;
        out[i] = v;
    }
}

} // namespace

blender_object::blender_object(const blend_file& file, const blend_block& ob)
{
    name = blend_file::block_name(ob);
    const DNA_struct* s = file.structure_of(ob);
    if (!KESA_ASSERT(s, "blender_object : the object block names no structure of the catalogue"))
        return;
    read_floats(file, ob, *s, "loc[3]", location, 3);
    read_floats(file, ob, *s, "dloc[3]", delta_location, 3);
    read_floats(file, ob, *s, "size[3]", scale, 3);
    read_floats(file, ob, *s, "rot[3]", rotation, 3);
    for (double& r : rotation)
        r *= 180.0 / std::numbers::pi;
    read_floats(file, ob, *s, "drot[3]", delta_rotation, 3);
    read_floats(file, ob, *s, "quat[4]", quaternion, 4);
    const std::int32_t flag = s->field_offset("restrictflag");
    if (flag >= 0 && static_cast<std::size_t>(flag) < ob.data.size())
        visible = (ob.data[static_cast<std::size_t>(flag)] & 1) == 0;
    if (const std::uint64_t parent = file.pointer_field(ob, "*parent")) {
        if (const blend_block* p = file.find_block(parent))
            parent_name = blend_file::block_name(*p);
        else
            log_error(channel) << "blender_object : the parent of \"" << name << "\" is no block of the file";
    }
}

namespace {

// The elements of an array block, at stride size / count; empty (after an
// ERROR) when the block is missing or its elements are smaller than `need`.
template <typename Fn>
void for_each_element(const blend_file& file, std::uint64_t address, std::size_t need, const char* what, Fn&& fn)
{
    if (!address)
        return;
    const blend_block* b = file.find_block(address);
    if (!KESA_ASSERT(b, "blender_mesh : a mesh array points at no block"))
        return;
    if (b->count <= 0 || b->data.size() / static_cast<std::size_t>(b->count) < need) {
        log_error(channel) << "blender_mesh : the " << what << " block holds " << b->count << " elements in "
                           << b->data.size() << " bytes; skipped";
        return;
    }
    const std::size_t stride = b->data.size() / static_cast<std::size_t>(b->count);
    for (std::size_t i = 0; i < static_cast<std::size_t>(b->count); ++i)
        fn(*b, static_cast<std::int64_t>(i * stride));
}

} // namespace

blender_mesh::blender_mesh(const blend_file& file, const blend_block& ob, const blend_block& me)
    : blender_object(file, ob)
{
    kind = 1;
    mesh_name = blend_file::block_name(me);
    if (!file.structure_of(me)) {
        log_error(channel) << "blender_mesh : the mesh block of \"" << name << "\" names no structure";
        return;
    }
    for_each_element(file, file.pointer_field(me, "*mvert"), 18, "vertex", [&](const blend_block& b, std::int64_t at) {
        std::array<double, 3> p{};
        std::array<double, 3> n{};
        for (int k = 0; k < 3; ++k) {
            float f = 0.0f;
            std::int16_t s = 0;
            file.read_float(b, at + 4 * k, f);
            file.read_i16(b, at + 12 + 2 * k, s);
            p[static_cast<std::size_t>(k)] = f;
            n[static_cast<std::size_t>(k)] = s / 32767.0;
        }
        positions.push_back(p);
        vertex_normals.push_back(n);
    });
    // Loops (vertex, edge) and polygons (first loop, loop count): int32 pairs.
    const auto int_pairs = [&](const char* field, const char* what, auto& out) {
        for_each_element(file, file.pointer_field(me, field), 8, what, [&](const blend_block& b, std::int64_t at) {
            std::int32_t first = 0;
            std::int32_t second = 0;
            file.read_i32(b, at, first);
            file.read_i32(b, at + 4, second);
            out.emplace_back(first, second);
        });
    };
    int_pairs("*mloop", "loop", loops);
    int_pairs("*mpoly", "polygon", polygons);
    for_each_element(file, file.pointer_field(me, "*mloopuv"), 8, "UV", [&](const blend_block& b, std::int64_t at) {
        float u = 0.0f;
        float v = 0.0f;
        file.read_float(b, at, u);
        file.read_float(b, at + 4, v);
        loop_tex_coords.push_back({u, v, 0.0});
    });
}

blender_camera::blender_camera(const blend_file& file, const blend_block& ob, const blend_block& ca)
    : blender_object(file, ob)
{
    kind = 2;
    const DNA_struct* s = file.structure_of(ca);
    if (!s) {
        log_error(channel) << "blender_camera : the camera block of \"" << name << "\" names no structure";
        return;
    }
    double sensor_x = 0.0, sensor_y = 0.0, lens = 0.0;
    read_floats(file, ca, *s, "sensor_x", &sensor_x, 1);
    read_floats(file, ca, *s, "sensor_y", &sensor_y, 1);
    read_floats(file, ca, *s, "lens", &lens, 1);
    read_floats(file, ca, *s, "shiftx", &shift_x, 1);
    read_floats(file, ca, *s, "shifty", &shift_y, 1);
    constexpr double to_degrees = 180.0 / std::numbers::pi;
    fov_x = 2.0 * std::atan(static_cast<float>(sensor_x / (2.0 * lens))) * to_degrees;
    fov_y = 2.0 * std::atan(static_cast<float>(sensor_y / (2.0 * lens))) * to_degrees;
}

// ---------------------------------------------------------------------------
// The file

blend_file::blend_file(const std::string& path) : file_name_(system::get_file_name(path, true))
{
    const monitoring::profile_scope section("blend_file::blend_file");
    std::vector<std::uint8_t> bytes;
    std::ifstream is(path, std::ios::binary);
    if (is)
        bytes.assign(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
    else
        log_error(channel) << "blend_file : cannot open " << path;
    parse(bytes);
}

blend_file::blend_file(std::vector<std::uint8_t> bytes, const std::string& file_name) : file_name_(file_name)
{
    parse(bytes);
}

void blend_file::parse(const std::vector<std::uint8_t>& bytes)
{
    blend_cursor in(bytes, false);
    if (!read_header(in))
        return;
    in.set_big_endian(big_endian_);
    std::vector<const blend_block*> object_blocks;
    std::vector<const blend_block*> collection_blocks;
    read_blocks(in, object_blocks, collection_blocks);
    create_object_records(object_blocks);
    create_collections(collection_blocks);
}

bool blend_file::read_header(blend_cursor& in)
{
    char magic[12] = {};
    // A file shorter than the header leaves the magic zero, which fails the check.
    in.read(magic, 12);
    // clang-format off
    if (!KESA_ASSERT(::std::string( magic , 7 ) == "BLENDER"))
        return false;
    // clang-format on
    pointer_size_ = magic[7] == '-' ? 8 : 4;
    big_endian_ = magic[8] == 'V';
    version_.assign(magic + 9, 3);
    return true;
}

void blend_file::read_blocks(blend_cursor& in, std::vector<const blend_block*>& object_blocks,
                             std::vector<const blend_block*>& collection_blocks)
{
    // Addresses of the queued blocks: a later block of the same address
    // replaces the map's entry, and the queue must follow it.
    std::vector<std::uint64_t> object_addresses;
    std::vector<std::uint64_t> collection_addresses;
    for (;;) {
        blend_block b;
        std::uint64_t size = 0;
        if (!in.read(b.code.data(), 4) || !in.uint(4, size) ||
            !in.uint(static_cast<std::size_t>(pointer_size_), b.old_address) || !in.i32(b.sdna_index) ||
            !in.i32(b.count))
            break; // the end of the stream ends the list
        b.size = static_cast<std::uint32_t>(size);
        const std::string code(b.code.data(), 4);
        if (code == "ENDB")
            break;
        if (code == "DNA1") {
            catalog_ = DNA_catalog{};
            catalog_.header = b;
            if (!catalog_.read(in, pointer_size_)) {
                // Without the catalogue no field can be found: nothing after it is of use.
                log_error(channel) << "blend_file : the structure catalogue of " << file_name_ << " is damaged";
                catalog_ = DNA_catalog{};
                break;
            }
            continue;
        }
        if (b.size > in.remaining()) {
            log_error(channel) << "blend_file : block \"" << code.c_str() << "\" of " << file_name_ << " states "
                               << b.size << " bytes where " << in.remaining() << " remain";
            break;
        }
        if (code == std::string("TEST", 4) || code == std::string("REND", 4)) {
            in.skip(b.size);
            continue;
        }
        b.data.resize(b.size);
        in.read(b.data.data(), b.size);
        const bool is_object = b.has_code("OB");
        const bool is_collection = b.has_code("GR");
        const std::uint64_t address = b.old_address;
        blocks_[address] = std::move(b);
        if (is_object)
            object_addresses.push_back(address);
        if (is_collection)
            collection_addresses.push_back(address);
    }
    // The map keeps one block per address: a replaced block is queued once,
    // as its replacement, and not at all when that is of another kind.
    const auto queue = [this](const std::vector<std::uint64_t>& addresses, const char (&code)[3],
                              std::vector<const blend_block*>& out) {
        std::set<std::uint64_t> seen;
        for (std::uint64_t a : addresses)
            if (const blend_block* b = find_block(a); b && b->has_code(code) && seen.insert(a).second)
                out.push_back(b);
    };
    queue(object_addresses, "OB", object_blocks);
    queue(collection_addresses, "GR", collection_blocks);
}

void blend_file::create_object_records(const std::vector<const blend_block*>& object_blocks)
{
    for (const blend_block* ob : object_blocks) {
        if (!ob)
            continue;
        const DNA_struct* s = structure_of(*ob);
        std::uint64_t data = 0;
        if (!s || !read_pointer(*ob, s->field_offset("*data"), data)) {
            log_error(channel) << "blend_file : object \"" << block_name(*ob)
                               << "\" has no readable data pointer; skipped";
            continue;
        }
        if (!data) {
            objects_.push_back(std::make_unique<blender_object>(*this, *ob));
            continue;
        }
        const blend_block* b = find_block(data);
        if (!KESA_ASSERT(b)) {
            log_error(channel) << "blend_file : the data of object \"" << block_name(*ob)
                               << "\" is no block of the file; skipped";
            continue;
        }
        if (b->has_code("ME"))
            objects_.push_back(std::make_unique<blender_mesh>(*this, *ob, *b));
        else if (b->has_code("CA"))
            objects_.push_back(std::make_unique<blender_camera>(*this, *ob, *b));
    }
}

std::vector<std::string> blend_file::walk_list(const blend_block& owner, std::int32_t list_offset,
                                               const std::string& target_field) const
{
    std::vector<std::string> names;
    std::uint64_t address = 0;
    if (!read_pointer(owner, list_offset, address))
        return names;
    std::set<std::uint64_t> visited;
    while (address) {
        if (!visited.insert(address).second) {
            log_error(channel) << "blend_file : the list of \"" << block_name(owner) << "\" loops; walk ended";
            break;
        }
        const blend_block* entry = find_block(address);
        if (!entry) {
            log_error(channel) << "blend_file : the list of \"" << block_name(owner)
                               << "\" leads to no block; walk ended";
            break;
        }
        if (const std::uint64_t target = pointer_field(*entry, target_field)) {
            if (const blend_block* t = find_block(target))
                names.push_back(block_name(*t));
            else
                log_error(channel) << "blend_file : an entry of \"" << block_name(owner) << "\" leads to no block";
        }
        address = pointer_field(*entry, "*next");
    }
    return names;
}

void blend_file::create_collections(const std::vector<const blend_block*>& collection_blocks)
{
    for (const blend_block* gr : collection_blocks) {
        auto c = std::make_unique<blender_collection>();
        c->name = block_name(*gr);
        if (const DNA_struct* s = structure_of(*gr)) {
            const std::int32_t members = s->field_offset("gobject");
            if (members >= 0)
                c->objects = walk_list(*gr, members, "*ob");
            const std::int32_t children = s->field_offset("children");
            if (children >= 0)
                c->children = walk_list(*gr, children, "*collection");
        } else {
            log_error(channel) << "blend_file : collection \"" << c->name << "\" names no structure";
        }
        collections_.push_back(std::move(c));
    }
}

} // namespace kesa::sg
