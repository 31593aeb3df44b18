#include "kesa/calibration/multi_view_calibration_xml.h"

#include <cmath>
#include <memory>
#include <istream>
#include <ostream>

#include "kesa/xml_utils.h"

namespace kesa::calibration {

namespace {

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// One entry: an "id", then a value child that `read_value` reads and stores
// under that id; without an id read first the value is skipped.
template <class ReadValue>
void on_entry(xml_utils::xml_reader& r, const char* entry_name, const char* value_name, ReadValue read_value)
{
    r.on(entry_name, [&r, value_name, read_value] {
        auto id = std::make_shared<std::pair<bool, std::uint64_t>>(false, 0);
        r.on("id", [&r, id] {
            unsigned long long v = 0;
            if (r.stream() >> v)
                *id = {true, v};
        });
        r.on(value_name, [&r, id, read_value] {
            if (id->first)
                read_value(id->second);
            r.parse();
        });
        r.parse();
    });
}

} // namespace

void write_multi_view_calibration(std::ostream& os, const priors& p, const model_map& models,
                                  const point_map& reconstruction)
{
    os << "<multi_view_calibration>\n<priors>\n";
    priors::write_body(p, os);
    os << "\n</priors>\n";
    for (const auto& [id, model] : models) {
        os << "<models>\n<id>\n" << id << "\n</id>\n<model>\n";
        projection_model::write_body(model, os);
        os << "\n</model>\n</models>\n";
    }
    for (const auto& [id, point] : reconstruction) {
        os << "<reconstruction>\n<id>\n" << id << "\n</id>\n<point>\n";
        os << finite_or_zero(point[0]) << ' ' << finite_or_zero(point[1]) << ' ' << finite_or_zero(point[2]);
        os << "\n</point>\n</reconstruction>\n";
    }
    os << "</multi_view_calibration>\n";
}

bool read_multi_view_calibration(xml_utils::xml_reader& r, priors& p, model_map& models, point_map& reconstruction)
{
    return r.read_element("multi_view_calibration", [&] {
        r.on("priors", [&r, &p] { priors::read_body(r, p); });
        on_entry(r, "models", "model", [&r, &models](std::uint64_t id) {
            // Parsed at once, so that the model is complete when stored.
            projection_model model;
            projection_model::read_body(r, model);
            r.parse();
            models.insert_or_assign(id, model);
        });
        on_entry(r, "reconstruction", "point", [&r, &reconstruction](std::uint64_t id) {
            double v[3];
            std::istream& is = r.stream();
            if (xml_utils::read_number(is, v[0]) && xml_utils::read_number(is, v[1]) &&
                xml_utils::read_number(is, v[2]))
                reconstruction.insert_or_assign(id, vec3{v[0], v[1], v[2]});
        });
    });
}

} // namespace kesa::calibration
