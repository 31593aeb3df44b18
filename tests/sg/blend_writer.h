// A small writer of .blend files for the tests: header, blocks and a
// structure catalogue of our own, in either pointer size and byte order.
// Records are laid out from the catalogue the writer declares, summing field
// sizes independently of the reader.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kesa::test {

class blend_writer {
public:
    blend_writer(int pointer_size, bool big_endian, bool collection_children = true)
        : ptr_(pointer_size), be_(big_endian)
    {
        type("char", 1);
        type("short", 2);
        type("int", 4);
        type("float", 4);
        std::vector<std::pair<std::string, std::string>> id{{"ID", "*next"}, {"ID", "*prev"}, {"ID", "*newid"},
                                                            {"ID", "*lib"}};
        // The name starts at byte 32 with either pointer size.
        if (ptr_ == 4)
            id.push_back({"char", "pad[16]"});
        id.push_back({"char", "name[66]"});
        id.push_back({"char", "pad0[2]"});
        define("ID", fields_of(id));
        define("ListBase", {{"void", "*first"}, {"void", "*last"}});
        define("Object", {{"ID", "id"},
                          {"void", "*data"},
                          {"Object", "*parent"},
                          {"float", "loc[3]"},
                          {"float", "dloc[3]"},
                          {"float", "mat[4][4]"},
                          {"float", "size[3]"},
                          {"float", "rot[3]"},
                          {"float", "drot[3]"},
                          {"float", "quat[4]"},
                          {"char", "restrictflag"},
                          {"char", "pad[7]"}});
        define("Mesh", {{"ID", "id"}, {"void", "*mpoly"}, {"void", "*mloop"}, {"void", "*mloopuv"}, {"void", "*mvert"}});
        define("Camera", {{"ID", "id"},
                          {"float", "lens"},
                          {"float", "sensor_x"},
                          {"float", "sensor_y"},
                          {"float", "shiftx"},
                          {"float", "shifty"}});
        if (collection_children)
            define("Collection", {{"ID", "id"}, {"ListBase", "gobject"}, {"ListBase", "children"}});
        else
            define("Collection", {{"ID", "id"}, {"ListBase", "gobject"}});
        define("CollectionObject", {{"void", "*next"}, {"void", "*prev"}, {"Object", "*ob"}});
        define("CollectionChild", {{"void", "*next"}, {"void", "*prev"}, {"Collection", "*collection"}});
        define("Lamp", {{"ID", "id"}, {"float", "energy"}});
        define("MVert", {{"float", "co[3]"}, {"short", "no[3]"}, {"char", "flag"}, {"char", "bweight"}});
        define("MLoop", {{"int", "v"}, {"int", "e"}});
        define("MPoly", {{"int", "loopstart"}, {"int", "totloop"}, {"short", "mat_nr"}, {"char", "flag"}, {"char", "pad"}});
        define("MLoopUV", {{"float", "uv[2]"}, {"int", "flag"}});
    }

    /// A zero record of the structure, with its fields settable by name.
    struct record {
        const blend_writer* w;
        std::string type;
        std::vector<std::uint8_t> bytes;

        record& ptr(const std::string& field, std::uint64_t v)
        {
            w->put(bytes, w->offset(type, field), v, static_cast<std::size_t>(w->ptr_));
            return *this;
        }
        record& floats(const std::string& field, std::vector<float> v)
        {
            for (std::size_t i = 0; i < v.size(); ++i) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &v[i], 4);
                w->put(bytes, w->offset(type, field) + 4 * i, bits, 4);
            }
            return *this;
        }
        record& byte(const std::string& field, std::uint8_t v)
        {
            bytes[w->offset(type, field)] = v;
            return *this;
        }
        /// The ID name: two code letters then the name.
        record& name(const std::string& code_and_name)
        {
            std::memcpy(bytes.data() + w->offset(type, "id") + w->offset("ID", "name[66]"), code_and_name.c_str(),
                        code_and_name.size() + 1);
            return *this;
        }
    };

    record make(const std::string& type) const { return record{this, type, std::vector<std::uint8_t>(length(type))}; }

    void block(const std::string& code, std::uint64_t address, const std::string& type,
               const std::vector<std::uint8_t>& data, std::int32_t count = 1)
    {
        const std::string c = code + std::string(4 - code.size(), '\0');
        body_.insert(body_.end(), c.begin(), c.end());
        put_back(data.size(), 4);
        put_back(address, static_cast<std::size_t>(ptr_));
        put_back(static_cast<std::uint64_t>(struct_index(type)), 4);
        put_back(static_cast<std::uint32_t>(count), 4);
        body_.insert(body_.end(), data.begin(), data.end());
    }
    void block(const std::string& code, std::uint64_t address, const record& r) { block(code, address, r.type, r.bytes); }

    // Element arrays as Blender stores them.
    std::vector<std::uint8_t> vertices(const std::vector<std::array<float, 3>>& co,
                                       const std::vector<std::array<std::int16_t, 3>>& no) const
    {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < co.size(); ++i) {
            record r = make("MVert");
            r.floats("co[3]", {co[i][0], co[i][1], co[i][2]});
            for (int k = 0; k < 3; ++k)
                put(r.bytes, offset("MVert", "no[3]") + 2 * static_cast<std::size_t>(k),
                    static_cast<std::uint16_t>(no[i][static_cast<std::size_t>(k)]), 2);
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
        return out;
    }
    std::vector<std::uint8_t> int_pairs(const std::string& type, const std::vector<std::pair<int, int>>& v) const
    {
        std::vector<std::uint8_t> out;
        for (const auto& [a, b] : v) {
            record r = make(type);
            put(r.bytes, 0, static_cast<std::uint32_t>(a), 4);
            put(r.bytes, 4, static_cast<std::uint32_t>(b), 4);
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
        return out;
    }
    std::vector<std::uint8_t> uvs(const std::vector<std::array<float, 2>>& v) const
    {
        std::vector<std::uint8_t> out;
        for (const auto& uv : v) {
            record r = make("MLoopUV");
            r.floats("uv[2]", {uv[0], uv[1]});
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
        return out;
    }

    /// Header, the blocks so far, the catalogue and ENDB.
    std::vector<std::uint8_t> finish() const
    {
        std::vector<std::uint8_t> out;
        const std::string header = std::string("BLENDER") + (ptr_ == 8 ? '-' : '_') + (be_ ? 'V' : 'v') + "280";
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body_.begin(), body_.end());
        std::vector<std::uint8_t> dna;
        const auto text = [&](const std::string& s) { dna.insert(dna.end(), s.begin(), s.end()); };
        const auto align = [&] {
            while (dna.size() % 4)
                dna.push_back(0);
        };
        text("SDNANAME");
        put_into(dna, names_.size(), 4);
        for (const auto& n : names_)
            dna.insert(dna.end(), n.c_str(), n.c_str() + n.size() + 1);
        align();
        text("TYPE");
        put_into(dna, types_.size(), 4);
        for (const auto& t : types_)
            dna.insert(dna.end(), t.first.c_str(), t.first.c_str() + t.first.size() + 1);
        align();
        text("TLEN");
        for (const auto& t : types_)
            put_into(dna, t.second, 2);
        align();
        text("STRC");
        put_into(dna, structs_.size(), 4);
        for (const auto& s : structs_) {
            put_into(dna, s.type, 2);
            put_into(dna, s.fields.size(), 2);
            for (const auto& f : s.fields) {
                put_into(dna, f.first, 2);
                put_into(dna, f.second, 2);
            }
        }
        // The DNA1 block sits at a file offset that keeps its contents aligned.
        blend_writer* self = const_cast<blend_writer*>(this);
        std::vector<std::uint8_t> saved = self->body_;
        self->body_.clear();
        self->block("DNA1", 1, "char", dna, 1);
        self->block("ENDB", 0, "char", {}, 0);
        out.insert(out.end(), body_.begin(), body_.end());
        self->body_ = saved;
        return out;
    }

    std::size_t offset(const std::string& type, const std::string& field) const
    {
        std::size_t sum = 0;
        for (const auto& f : structs_[static_cast<std::size_t>(struct_index(type))].fields) {
            if (names_[f.second] == field)
                return sum;
            sum += field_size(f.first, names_[f.second]);
        }
        throw std::runtime_error("no field " + field);
    }

private:
    struct dna_struct {
        std::uint16_t type;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> fields;
    };

    std::vector<std::pair<std::string, std::string>> fields_of(std::vector<std::pair<std::string, std::string>> f)
    {
        return f;
    }

    std::uint16_t type(const std::string& name, std::uint16_t length = 0)
    {
        for (std::size_t i = 0; i < types_.size(); ++i)
            if (types_[i].first == name)
                return static_cast<std::uint16_t>(i);
        types_.push_back({name, length});
        return static_cast<std::uint16_t>(types_.size() - 1);
    }
    std::uint16_t name(const std::string& n)
    {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == n)
                return static_cast<std::uint16_t>(i);
        names_.push_back(n);
        return static_cast<std::uint16_t>(names_.size() - 1);
    }
    std::size_t field_size(std::uint16_t t, const std::string& n) const
    {
        std::size_t count = 1;
        for (std::size_t p = n.find('['); p != std::string::npos; p = n.find('[', p + 1))
            count *= std::stoul(n.substr(p + 1));
        return n[0] == '*' ? count * static_cast<std::size_t>(ptr_) : count * types_[t].second;
    }
    void define(const std::string& struct_name, const std::vector<std::pair<std::string, std::string>>& fields)
    {
        dna_struct s{type(struct_name), {}};
        std::size_t length = 0;
        for (const auto& [t, n] : fields) {
            s.fields.push_back({type(t), name(n)});
            length += field_size(s.fields.back().first, n);
        }
        types_[s.type].second = static_cast<std::uint16_t>(length);
        structs_.push_back(s);
    }
    std::int32_t struct_index(const std::string& t) const
    {
        for (std::size_t i = 0; i < structs_.size(); ++i)
            if (types_[structs_[i].type].first == t)
                return static_cast<std::int32_t>(i);
        return 0;
    }
    std::size_t length(const std::string& t) const { return types_[structs_[static_cast<std::size_t>(struct_index(t))].type].second; }

    void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, std::size_t n) const
    {
        for (std::size_t i = 0; i < n; ++i)
            b[at + (be_ ? n - 1 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void put_into(std::vector<std::uint8_t>& b, std::uint64_t v, std::size_t n) const
    {
        b.resize(b.size() + n);
        put(b, b.size() - n, v, n);
    }
    void put_back(std::uint64_t v, std::size_t n) { put_into(body_, v, n); }

    int ptr_;
    bool be_;
    std::vector<std::pair<std::string, std::uint16_t>> types_;
    std::vector<std::string> names_;
    std::vector<dna_struct> structs_;
    std::vector<std::uint8_t> body_;
};

} // namespace kesa::test
