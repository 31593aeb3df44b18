// Fuzz target for the survey and CAD readers of the model file entry: the
// first byte picks the format (dotXSI, DXF, index, IGES, LED, CgPoints,
// XYZ), the rest is the file. Any input reads without a fault, and every
// face corner of the result names a vertex, and a normal and a texture
// coordinate that exist or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_temp_folder.h"
#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] = {".xsi", ".dxf", ".idx", ".igs", ".led", ".xml", ".xyz"};
    if (size == 0)
        return 0;
    const std::string path =
        kesa::fuzz::temp_folder("scene_import") + "/f" + extensions[data[0] % (sizeof extensions / sizeof *extensions)];
    {
        std::ofstream os(path, std::ios::binary | std::ios::trunc);
        os.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    kesa::sg::model_3d m;
    kesa::sg::import_model_file(path, m);
    const auto in = [](std::int32_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; };
    for (std::int32_t f = 0; f < m.face_count(); ++f)
        for (std::int32_t h : m.face_halfedges(f)) {
            if (!in(m.get_start_vertex(h), static_cast<std::size_t>(m.vertex_count())))
                std::abort();
            if (m.normal_index(h) != -1 && !in(m.normal_index(h), m.normals_.size()))
                std::abort();
            if (m.tex_coord_index(h) != -1 && !in(m.tex_coord_index(h), m.tex_coords_.size()))
                std::abort();
        }
    return 0;
}
