// Fuzz target for the .blend reader and the mesh conversion: any input reads
// without a fault, and every record stays within what the input could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kesa/sg/blend_file.h"
#include "kesa/sg/model_3d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kesa::sg::blend_file file(std::vector<std::uint8_t>(data, data + size), "fuzz.blend");
    for (const auto& object : file.objects()) {
        if (object->kind != 1)
            continue;
        const auto& mesh = static_cast<const kesa::sg::blender_mesh&>(*object);
        // Every element takes bytes of the input.
        if (mesh.positions.size() + mesh.loops.size() + mesh.polygons.size() > size)
            std::abort();
        kesa::sg::convert_blender_mesh("fuzz|", mesh);
    }
    return 0;
}
