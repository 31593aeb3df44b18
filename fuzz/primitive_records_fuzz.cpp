// Fuzz target for the readers of primitives carried outside the scene
// document: the first byte picks the `.trd` import ('t'), the primitive
// record ('r', re-creating and re-reading primitives with their subtrees and
// preset entries) or the selection record (any other). Each input meets a
// fresh scene of two primitives; what it leaves must save.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kesa/sg/primitive_records.h"
#include "kesa/sg/scene_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    kesa::sg::scene_graph sg;
    kesa::sg::primitive* top = sg.add_primitive("Null", nullptr);
    sg.add_primitive("Projector", top);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::istringstream is(text);
    if (data[0] == 't')
        kesa::sg::import_primitives(sg, text);
    else if (data[0] == 'r')
        kesa::sg::apply_primitive_record(sg, is, 1.0);
    else
        kesa::sg::apply_selection_record(sg, is);
    std::ostringstream os;
    sg.save(os);
    return 0;
}
