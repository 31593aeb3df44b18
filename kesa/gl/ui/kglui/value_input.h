// Arithmetic shared by the value controls' input: clamping, relative drag
// shares and pointer offsets that never divide by zero or hand a non-finite
// number to an integer, and the strict reading of typed numbers.
#pragma once

#include <optional>
#include <string>

namespace kesa::kglui::value_input {

/// `v` >= hi gives hi, `v` <= lo gives lo (hi tested first), else `v`.
double clamp_to(double v, double lo, double hi);
/// delta / length; 0 when the length is not positive or the share not finite.
double share_of(double delta, double length);
/// truncate((v - lo) / (hi - lo) x length) within [0, length]; 0 for an
/// empty, reversed or non-finite range.
int offset_on(double v, double lo, double hi, int length);
/// F2 pressed with no Ctrl, Alt or Shift: what opens a value editor.
bool opens_editor(int key, int phase);
/// The number a whole text stands for (blanks around allowed); none for
/// any other text and for infinities and NaN.
std::optional<double> parse_number(const std::string& text);

} // namespace kesa::kglui::value_input
