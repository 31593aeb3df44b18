// Fuzz target for the OBJ text parser: any input parses without a fault, and
// a successful parse only holds faces whose indices name entries that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kesa/sg/obj_file_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    kesa::sg::obj_file_data obj;
    if (!obj.parse(is))
        return 0;
    for (const auto& face : obj.faces) {
        for (std::uint64_t i : face.vertex_indices)
            if (i < 1 || i > obj.positions.size())
                std::abort();
        for (std::uint64_t i : face.tex_coord_indices)
            if (i < 1 || i > obj.tex_coords.size())
                std::abort();
        for (std::uint64_t i : face.normal_indices)
            if (i < 1 || i > obj.normals.size())
                std::abort();
    }
    return 0;
}
