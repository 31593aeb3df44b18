// The process-wide marker code settings the calibration panel edits and
// every light analyser reads.
#pragma once

#include <cstdint>
#include <mutex>

namespace kesa {

/// Code length and decoding window of the active markers, each read and
/// written under the object's own lock.
class marker_code_settings {
public:
    /// The one object, created on first use.
    static marker_code_settings& instance();

    /// Bits of a marker code ("Code Length", in " bits"), 14 by default.
    std::int32_t code_length() const;
    void set_code_length(std::int32_t bits);
    /// Frames of blink history decoded at once ("Decoding Window"), 32 by default.
    std::int32_t decoding_window() const;
    void set_decoding_window(std::int32_t frames);

private:
    marker_code_settings() = default;

    mutable std::recursive_mutex mutex_;
    std::int32_t code_length_ = 14;
    std::int32_t decoding_window_ = 32;
};

} // namespace kesa
