// The layer blend table as the show draws clips, stated on the CPU for the
// read-back tests: the framebuffer after a clip's texel is blended over it.
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "../gl/compositing_reference.h"
#include "../gl/gl_test_support.h"

namespace kesa::test {

inline ref::vec4 unit(const rgba& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

/// The layer blend table: the framebuffer after a texel `t` of a clip with
/// brightness b and alpha a is drawn over `d` (alpha blends by maximum).
inline ref::vec4 clip_blend(int mode, const ref::vec4& t, const ref::vec4& d, double b, double a)
{
    const double h = a * b;
    ref::vec3 rgb{t[0], t[1], t[2]};
    if (mode >= 10 && mode <= 25 && mode != 14)
        rgb = ref::blend_custom(mode, {d[0], d[1], d[2]}, rgb);
    const bool light = mode == 5 || mode == 6 || mode == 7 || mode == 9;
    const double vc = light ? h : b;
    const double va = (mode == 5 || mode == 6) ? 1.0 : a;
    ref::vec4 s{};
    for (int i = 0; i < 3; ++i)
        s[i] = ref::clamp01(rgb[static_cast<std::size_t>(i)] * vc);
    s[3] = ref::clamp01(t[3] * va);
    ref::vec4 out{};
    for (int i = 0; i < 3; ++i) {
        const double x = s[i], y = d[i], sa = s[3];
        double r = 0;
        switch (mode) {
        case 2: r = x * sa + y; break;
        case 3: r = y - x * sa; break;
        case 4: r = x * sa - y; break;
        case 5: r = std::max(x, y); break;
        case 6: r = std::min(x, y); break;
        case 7: r = x + y * (1 - sa); break;
        case 8: r = x * y; break;
        case 9: r = x + y * (1 - x); break;
        case 14: r = x * y + y * (1 - sa); break;
        default: r = x * sa + y * (1 - sa); break;
        }
        out[i] = std::round(ref::clamp01(r) * 255.0) / 255.0;
    }
    out[3] = std::round(std::max(s[3], d[3]) * 255.0) / 255.0;
    return out;
}

inline void expect_near(const rgba& got, const ref::vec4& want, const std::string& what, double tolerance = 1.01)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i] * 255.0, tolerance) << what << " channel " << i;
}


} // namespace kesa::test
