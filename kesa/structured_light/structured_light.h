// The structured-light sequence description as the decoding and its
// analyses read it: pattern mode, resolutions, axes, the code object and the
// table from code value to target id, with the frame counts derived from
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kesa {

/// A code of a structured-light sequence.
class sl_code {
public:
    virtual ~sl_code() = default;
    /// Number of code steps (the target count of a dot grid).
    std::int32_t resolution_ = 0;
    /// Bits of the code: coded frames per axis.
    std::int32_t max_iteration_ = 0;
};

/// One structured-light sequence.
class structured_light {
public:
    std::int32_t sl_pattern_mode = 0;
    std::int32_t code_resolution = 0;
    std::int32_t projector_resolution = 0;
    /// Patterns for both axes.
    bool horizontal_vertical = false;
    std::shared_ptr<sl_code> code_;
    /// Target id of each code value (dot grids).
    std::vector<std::int32_t> target_ids;

    /// The code's step count; 0 without a code (reported).
    std::int32_t code_steps() const;
    /// The code's bit count; 0 without a code (reported).
    std::int32_t code_bits() const;
    /// Frames per axis: bits plus shifts in mode 1, twice the bits in modes
    /// 2, 5 and 6, the bits otherwise.
    std::int32_t pattern_count() const;
    /// Shift frames per axis: 2 x round(projector resolution / code steps).
    std::int32_t shift_count() const;
    /// Frames of a captured sequence (white and black frames included).
    std::int32_t frame_count() const;
    /// Index of the white frame; the black frame follows it.
    std::int32_t white_frame_index() const;
};

} // namespace kesa
