// The small records nested in the base primitive element: the vertex info
// `vi` with its weight entries `wi`, and the quad value.
#pragma once

#include <iosfwd>

#include "kesa/math/quad.h"

namespace kesa::xml_utils {
class token_reader;
class token_writer;
} // namespace kesa::xml_utils

namespace kesa::sg {

struct vertex_info;
struct weight_info;

/// Passes over the rest of a `<data>` element whose primitive is not read,
/// nested `<data>` elements included, without recursion; ends on its
/// `</data>`.
void skip_data(xml_utils::token_reader& r);

/// Optional elements: a stream not on "<vi>" ("<wi>") is set back.
std::istream& read_vi(std::istream& is, vertex_info& v);
std::istream& read_wi(std::istream& is, weight_info& w);
void write_vi(xml_utils::token_writer& w, const vertex_info& v);

/// The count, then per point a blank, x, a blank, y; then a blank and a
/// line feed. Non-finite coordinates are written 0.
void write_quad(xml_utils::token_writer& w, const quad2d& q);
std::ostream& write_quad(std::ostream& os, const quad2d& q);
/// Reads the count and asserts it is 4; then the four points. Another
/// count sets the stream back before it and leaves the quad unchanged.
std::istream& read_quad(std::istream& is, quad2d& q);

} // namespace kesa::sg
