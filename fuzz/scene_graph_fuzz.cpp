// Fuzz target for the scene document reader: every input goes through
// `scene_graph::load` (the document, the base element with its children,
// object, null and volumetric elements, the older flat list and the older
// object element, vertex infos and quads, virtual cameras and projectors with
// their views, calibrations, fixture presets and blending records, key lists
// and scene presets). What a scene read must save to a
// text that reads back and saves the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kesa/sg/scene_graph.h"

namespace {

std::string save(kesa::sg::scene_graph& sg)
{
    std::ostringstream os;
    sg.save(os);
    return os.str();
}

void load(kesa::sg::scene_graph& sg, const std::string& text)
{
    std::istringstream is(text);
    sg.load(is);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kesa::sg::scene_graph sg;
    const std::string input(reinterpret_cast<const char*>(data), size);
    load(sg, input);
    // A stream positioned elsewhere (after a leading word) goes through the
    // rewind path too.
    load(sg, "<scene_graph>\n" + input);
    const std::string first = save(sg);
    load(sg, first);
    const std::string second = save(sg);
    load(sg, second);
    const std::string third = save(sg);
    if (second != third) {
        std::ofstream("roundtrip-first.txt") << second;
        std::ofstream("roundtrip-second.txt") << third;
        std::abort();
    }
    return 0;
}
