// Fuzz target for the curve readers. The first byte picks one: even the
// "<curve_interface>" element (read into a curve that already holds points,
// written and read back), odd a .crv file of either layout. Each curve read
// is then evaluated and sampled, so a bad point set shows there too. The
// entry point has the common fuzzing signature, so the file builds with our
// own driver or a coverage-guided engine.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kesa/gl/splines/curve_file.h"
#include "kesa/gl/splines/curve_interface.h"

namespace {

void exercise(const kesa::gl::splines::curve_interface& c)
{
    for (double x : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0})
        c.evaluate_at(x);
    c.line_strips(1000.0);
    std::int32_t index = 0;
    std::int32_t part = 0;
    c.nearest_part({0.5, 0.5}, index, part);
    c.next_point_id();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool crv = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kesa::gl::splines::curve_interface c;
    if (crv) {
        std::istringstream in(text);
        kesa::gl::splines::crv_content content;
        if (kesa::gl::splines::read_crv(in, content)) {
            c.control_points_ = content.points;
            std::ostringstream out;
            kesa::gl::splines::write_crv(out, content.points);
        }
    } else {
        for (int i = 0; i < 3; ++i)
            c.add_point({0.5 * i, 0.25 * i});
        std::istringstream in(text);
        c.read_xml(in);
        std::ostringstream out;
        c.write_xml(out);
        kesa::gl::splines::curve_interface back;
        std::istringstream again(out.str());
        back.read_xml(again);
    }
    exercise(c);
    return 0;
}
