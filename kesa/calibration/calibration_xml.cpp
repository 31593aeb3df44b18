// Tag-per-line XML of projection models and priors.
#include <algorithm>
#include <cmath>
#include <memory>
#include <istream>
#include <ostream>

#include "kesa/calibration/priors.h"
#include "kesa/calibration/projection_model.h"
#include "kesa/xml_utils.h"

namespace kesa::calibration {

namespace {

using xml_utils::xml_reader;

void open(std::ostream& os, const char* name)
{
    os << '<' << name << ">\n";
}

void close(std::ostream& os, const char* name)
{
    os << "</" << name << ">\n";
}

// Components that are not finite are written 0; scalars as the stream
// renders them.
void write_number(std::ostream& os, double v, bool zero_non_finite)
{
    if (zero_non_finite && !std::isfinite(v))
        os << '0';
    else
        os << v;
}

void write_value(std::ostream& os, const char* name, double v)
{
    open(os, name);
    write_number(os, v, false);
    os << '\n';
    close(os, name);
}

template <std::size_t N>
void write_value(std::ostream& os, const char* name, const math::vector<N, double>& v)
{
    open(os, name);
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            os << ' ';
        write_number(os, v[i], true);
    }
    os << '\n';
    close(os, name);
}

void write_value(std::ostream& os, const char* name, const math::matrix<3, 3, double>& m)
{
    open(os, name);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c)
                os << ' ';
            write_number(os, m(r, c), true);
        }
        os << '\n';
    }
    close(os, name);
}

template <class T>
void write_integer(std::ostream& os, const char* name, T v)
{
    open(os, name);
    os << v << '\n';
    close(os, name);
}

// Reads `n` numbers one after the other; the target keeps its values unless
// all of them were read.
void read_numbers(std::istream& is, double* target, std::size_t n)
{
    double values[9];
    for (std::size_t i = 0; i < n; ++i)
        if (!xml_utils::read_number(is, values[i]))
            return;
    std::copy_n(values, n, target);
}

void read_value(std::istream& is, double& v)
{
    read_numbers(is, &v, 1);
}

template <std::size_t N>
void read_value(std::istream& is, math::vector<N, double>& v)
{
    read_numbers(is, v.data(), N);
}

void read_value(std::istream& is, math::matrix<3, 3, double>& m)
{
    read_numbers(is, m.data(), 9);
}

void read_id(std::istream& is, std::uint64_t& id)
{
    unsigned long long v = 0;
    if (is >> v)
        id = v;
}

// A lens type that is not a number leaves the previous one and lets reading
// go on past the element.
void read_lens_type(std::istream& is, std::int32_t& lens_type)
{
    if (!xml_utils::read_number(is, lens_type) && !is.eof())
        is.clear();
}

template <class T>
void on_value(xml_reader& r, const char* name, T& target)
{
    r.on(name, [&r, &target] { read_value(r.stream(), target); });
}

// Registers `name` as a container whose children `body` registers; its
// content is parsed at once, so that locals of the caller stay valid.
template <class F>
void on_nested(xml_reader& r, const char* name, F body)
{
    r.on(name, [&r, body] {
        body();
        r.parse();
    });
}

// ------------------------------------------------------------ prior records

template <class M, class V>
void write_prior(std::ostream& os, const prior_distribution<M, V>& p)
{
    open(os, "prior_distribution");
    write_value(os, "mean", p.mean);
    write_value(os, "variance", p.variance);
    close(os, "prior_distribution");
}

template <class M, class V>
void register_prior(xml_reader& r, prior_distribution<M, V>& p)
{
    on_nested(r, "prior_distribution", [&r, &p] {
        on_value(r, "mean", p.mean);
        on_value(r, "variance", p.variance);
    });
}

template <class M, class V>
void write_named_prior(std::ostream& os, const char* name, const prior_distribution<M, V>& p)
{
    open(os, name);
    write_prior(os, p);
    os << '\n';
    close(os, name);
}

template <class M, class V>
void on_named_prior(xml_reader& r, const char* name, prior_distribution<M, V>& p)
{
    on_nested(r, name, [&r, &p] { register_prior(r, p); });
}

// A keyed map entry whose `value_name` child holds a record read onto a
// fresh default by `body` and stored under the `id` read before it.
template <class Map, class Body>
void on_keyed_entry(xml_reader& r, const char* entry_name, const char* value_name, Map& map, Body body)
{
    on_nested(r, entry_name, [&r, &map, value_name, body] {
        auto key = std::make_shared<std::pair<bool, std::uint64_t>>(false, 0);
        r.on("id", [&r, key] {
            read_id(r.stream(), key->second);
            key->first = true;
        });
        on_nested(r, value_name, [&r, &map, key, body] {
            auto value = std::make_shared<typename Map::mapped_type>();
            body(*value);
            r.parse();
            if (key->first)
                map.insert_or_assign(key->second, *value);
        });
    });
}

void intrinsics_body(xml_reader& r, intrinsics_prior& p)
{
    on_named_prior(r, "aspect_ratio", p.aspect_ratio);
    on_named_prior(r, "focal_length", p.focal_length);
    on_named_prior(r, "skew", p.skew);
    on_named_prior(r, "principal_point", p.principal_point);
    on_named_prior(r, "radial_distortion", p.radial_distortion);
    r.on("lens_type", [&r, &p] { read_lens_type(r.stream(), p.lens_type); });
}

void extrinsics_body(xml_reader& r, extrinsics_prior& p)
{
    on_named_prior(r, "rotation", p.rotation);
    on_named_prior(r, "translation", p.translation);
    on_named_prior(r, "position", p.position);
}

void reconstruction_body(xml_reader& r, reconstruction_prior& p)
{
    on_keyed_entry(r, "positions", "position", p.positions, [&r](point_prior& v) { register_prior(r, v); });
    on_nested(r, "distances", [&r, &p] {
        auto key = std::make_shared<std::pair<std::uint64_t, std::uint64_t>>(0, 0);
        r.on("id1", [&r, key] { read_id(r.stream(), key->first); });
        r.on("id2", [&r, key] { read_id(r.stream(), key->second); });
        on_nested(r, "distance", [&r, &p, key] {
            auto value = std::make_shared<scalar_prior>(0.0);
            register_prior(r, *value);
            r.parse();
            p.distances.insert_or_assign(*key, *value);
        });
    });
}

void write_intrinsics(std::ostream& os, const intrinsics_prior& p)
{
    open(os, "intrinsics_prior");
    write_named_prior(os, "aspect_ratio", p.aspect_ratio);
    write_named_prior(os, "focal_length", p.focal_length);
    write_named_prior(os, "skew", p.skew);
    write_named_prior(os, "principal_point", p.principal_point);
    write_named_prior(os, "radial_distortion", p.radial_distortion);
    write_integer(os, "lens_type", p.lens_type);
    close(os, "intrinsics_prior");
}

void write_extrinsics(std::ostream& os, const extrinsics_prior& p)
{
    open(os, "extrinsics_prior");
    write_named_prior(os, "rotation", p.rotation);
    write_named_prior(os, "translation", p.translation);
    write_named_prior(os, "position", p.position);
    close(os, "extrinsics_prior");
}

void write_reconstruction(std::ostream& os, const reconstruction_prior& p)
{
    open(os, "reconstruction_prior");
    for (const auto& [id, prior] : p.positions) {
        open(os, "positions");
        write_integer(os, "id", id);
        write_named_prior(os, "position", prior);
        close(os, "positions");
    }
    for (const auto& [ids, prior] : p.distances) {
        open(os, "distances");
        write_integer(os, "id1", ids.first);
        write_integer(os, "id2", ids.second);
        write_named_prior(os, "distance", prior);
        close(os, "distances");
    }
    close(os, "reconstruction_prior");
}

template <class T, class Body>
void read_element(std::istream& is, const char* name, T& target, Body body)
{
    xml_reader r(is);
    r.read_element(name, [&r, &target, body] { body(r, target); });
}

} // namespace

// ------------------------------------------------------------ public writers

void write_xml(std::ostream& os, const scalar_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const vector2_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const pixel_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const translation_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const point_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const rotation_prior& p) { write_prior(os, p); }
void write_xml(std::ostream& os, const intrinsics_prior& p) { write_intrinsics(os, p); }
void write_xml(std::ostream& os, const extrinsics_prior& p) { write_extrinsics(os, p); }
void write_xml(std::ostream& os, const reconstruction_prior& p) { write_reconstruction(os, p); }

namespace {
template <class P>
void read_prior_element(std::istream& is, P& p)
{
    read_element(is, "prior_distribution", p, [](xml_reader& r, P& target) {
        on_value(r, "mean", target.mean);
        on_value(r, "variance", target.variance);
    });
}
} // namespace

void read_xml(std::istream& is, scalar_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, vector2_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, pixel_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, translation_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, point_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, rotation_prior& p) { read_prior_element(is, p); }
void read_xml(std::istream& is, intrinsics_prior& p) { read_element(is, "intrinsics_prior", p, intrinsics_body); }
void read_xml(std::istream& is, extrinsics_prior& p) { read_element(is, "extrinsics_prior", p, extrinsics_body); }
void read_xml(std::istream& is, reconstruction_prior& p)
{
    read_element(is, "reconstruction_prior", p, reconstruction_body);
}

// ------------------------------------------------------------ priors

namespace {
// One `name` element per entry: the id, then the record inside "parameters".
template <class Map, class Write>
void write_keyed_records(std::ostream& os, const char* name, const Map& map, Write write)
{
    for (const auto& [id, record] : map) {
        open(os, name);
        write_integer(os, "id", id);
        open(os, "parameters");
        write(os, record);
        os << '\n';
        close(os, "parameters");
        close(os, name);
    }
}
} // namespace

void priors::write_body(const priors& p, std::ostream& os)
{
    write_keyed_records(os, "intrinsics", p.intrinsics, write_intrinsics);
    write_keyed_records(os, "extrinsics", p.extrinsics, write_extrinsics);
    for (const auto& [model_id, points] : p.pixels) {
        open(os, "pixels");
        write_integer(os, "id", model_id);
        for (const auto& [point_id, prior] : points) {
            open(os, "pixel");
            write_integer(os, "id", point_id);
            write_named_prior(os, "coord", prior);
            close(os, "pixel");
        }
        close(os, "pixels");
    }
    open(os, "reconstruction");
    write_reconstruction(os, p.reconstruction);
    os << '\n';
    close(os, "reconstruction");
}

void priors::write_xml(const priors& p, std::ostream& os)
{
    open(os, "priors");
    write_body(p, os);
    close(os, "priors");
}

void priors::read_body(xml_reader& r, priors& p)
{
    on_keyed_entry(r, "intrinsics", "parameters", p.intrinsics, [&r](intrinsics_prior& v) {
        on_nested(r, "intrinsics_prior", [&r, &v] { intrinsics_body(r, v); });
    });
    on_keyed_entry(r, "extrinsics", "parameters", p.extrinsics, [&r](extrinsics_prior& v) {
        on_nested(r, "extrinsics_prior", [&r, &v] { extrinsics_body(r, v); });
    });
    on_nested(r, "pixels", [&r, &p] {
        // The model id may stand anywhere: the entries are stored at the end.
        auto model_id = std::make_shared<std::uint64_t>(0);
        auto points = std::make_shared<std::map<std::uint64_t, pixel_prior>>();
        r.on("id", [&r, model_id] { read_id(r.stream(), *model_id); });
        on_keyed_entry(r, "pixel", "coord", *points, [&r](pixel_prior& v) { register_prior(r, v); });
        r.parse();
        p.pixels.insert_or_assign(*model_id, std::move(*points));
    });
    on_nested(r, "reconstruction", [&r, &p] {
        on_nested(r, "reconstruction_prior", [&r, &p] { reconstruction_body(r, p.reconstruction); });
    });
}

void priors::read_xml(priors& p, std::istream& is)
{
    read_element(is, "priors", p, read_body);
}

// ------------------------------------------------------------ projection model

void projection_model::write_body(const projection_model& m, std::ostream& os)
{
    write_value(os, "aspect_ratio", m.aspect_ratio_);
    write_value(os, "focal_length", m.focal_length_);
    write_value(os, "skew", m.skew_);
    write_value(os, "center_offset", m.center_offset_);
    write_value(os, "radial_distortion", m.radial_distortion_);
    write_integer(os, "lens_type", m.lens_type_);
    write_value(os, "rotation", m.rotation_);
    write_value(os, "translation", m.translation_);
}

void projection_model::write_xml(const projection_model& m, std::ostream& os)
{
    open(os, "projection_model");
    write_body(m, os);
    close(os, "projection_model");
}

void projection_model::read_body(xml_reader& r, projection_model& m)
{
    on_value(r, "aspect_ratio", m.aspect_ratio_);
    on_value(r, "focal_length", m.focal_length_);
    on_value(r, "skew", m.skew_);
    on_value(r, "center_offset", m.center_offset_);
    on_value(r, "radial_distortion", m.radial_distortion_);
    r.on("lens_type", [&r, &m] { read_lens_type(r.stream(), m.lens_type_); });
    on_value(r, "rotation", m.rotation_);
    on_value(r, "translation", m.translation_);
}

void projection_model::read_xml(projection_model& m, std::istream& is)
{
    read_element(is, "projection_model", m, read_body);
}

} // namespace kesa::calibration
