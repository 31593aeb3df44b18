// The `<warp>` element of a warp grid: its control-point counts and the
// positions of its points, as a projector key stores its grid.
#pragma once

#include <iosfwd>

namespace kesa::gl::splines {

class warp;

/// The element on one logical line (line feeds only inside its values).
void write_warp_element(std::ostream& os, const warp& grid);
/// Reads one element when it is next; otherwise the stream stays where it
/// was. Grids of more than 256 control points per axis are refused.
void read_warp_element(std::istream& is, warp& grid);

} // namespace kesa::gl::splines
