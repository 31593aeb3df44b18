// Small 2D and 3D point types shared by the geometry and colour code.
#pragma once

namespace kesa {

/// Two doubles.
struct vec2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const vec2&, const vec2&) = default;
};

/// Three doubles.
struct vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const vec3&, const vec3&) = default;
};

/// Two 32-bit floats (chromaticity coordinates, texture positions).
struct vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const vec2f&, const vec2f&) = default;
};

} // namespace kesa
