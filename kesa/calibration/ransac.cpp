#include "kesa/calibration/ransac.h"

#include <istream>
#include <ostream>

#include "kesa/xml_utils.h"

namespace kesa::calibration {

void ransac_options::write_xml(const ransac_options& o, std::ostream& os)
{
    xml_utils::xml_writer w(os);
    w.begin("ransac_options");
    w.write("min_points", o.min_points);
    w.write("min_inliers", o.min_inliers);
    w.write("max_iterations", o.max_iterations);
    w.end("ransac_options");
}

bool ransac_options::read_xml(ransac_options& o, std::istream& is)
{
    xml_utils::xml_reader r(is);
    std::int32_t values[3] = {static_cast<std::int32_t>(o.min_points), static_cast<std::int32_t>(o.min_inliers),
                              static_cast<std::int32_t>(o.max_iterations)};
    const bool found = r.read_element("ransac_options", [&] {
        r.on("min_points", values[0]);
        r.on("min_inliers", values[1]);
        r.on("max_iterations", values[2]);
    });
    if (found) {
        o.min_points = static_cast<std::uint32_t>(values[0]);
        o.min_inliers = static_cast<std::uint32_t>(values[1]);
        o.max_iterations = static_cast<std::uint32_t>(values[2]);
    }
    return found;
}

} // namespace kesa::calibration
