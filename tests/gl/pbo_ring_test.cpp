#include <gtest/gtest.h>

#include "kesa/gl/pbo_buffers.h"

namespace {

TEST(pbo_ring, advance_wraps_and_an_empty_ring_stays_at_zero)
{
    kesa::gl::pbo_buffers three(3);
    three.index_ = 2;
    three.advance();
    EXPECT_EQ(three.index_, 0);
    three.advance();
    EXPECT_EQ(three.index_, 1);
    kesa::gl::pbo_buffers empty(0);
    empty.advance();
    EXPECT_EQ(empty.index_, 0);
}

} // namespace
