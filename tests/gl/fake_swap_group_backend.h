// A GL driver that offers swap groups, for tests.
#pragma once

#include "kesa/gl/swap_group.h"

namespace kesa::test {

// A driver with one group and one barrier; joining a group while a barrier
// is bound reports the binding, as the driver keeps it per group.
struct fake_swap_driver : gl::swap_group_backend {
    std::uint32_t max_group = 1;
    std::uint32_t max_barrier = 1;
    bool max_query_ok = true;
    bool join_ok = true;
    bool offer_frame_count = true;
    std::uint32_t group = 0;
    std::uint32_t barrier = 0;
    std::uint32_t frames = 1234;
    void* drawable = nullptr;

    gl::swap_group_entry_points resolve(void* d) override
    {
        drawable = d;
        gl::swap_group_entry_points p;
        p.query_max_swap_groups = [this](std::uint32_t& g, std::uint32_t& b) {
            g = max_group;
            b = max_barrier;
            return max_query_ok;
        };
        p.join_swap_group = [this](std::uint32_t g) {
            if (!join_ok)
                return false;
            group = g;
            return true;
        };
        p.query_swap_group = [this](std::uint32_t& g, std::uint32_t& b) {
            g = group;
            b = group != 0 ? barrier : 0;
            return true;
        };
        p.bind_swap_barrier = [this](std::uint32_t, std::uint32_t b) {
            barrier = b;
            return true;
        };
        if (offer_frame_count)
            p.query_frame_count = [this](std::uint32_t& c) {
                c = frames;
                return true;
            };
        p.reset_frame_count = [this] {
            frames = 0;
            return true;
        };
        return p;
    }
};

} // namespace kesa::test
