#include "kesa/gl/gl_options.h"

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"

TEST(gl_options, masks_and_description)
{
    kesa::gl::gl_options options;
    EXPECT_EQ(options.describe(), "OpenGL (4.6)");
    EXPECT_TRUE(options.has_source(63));
    EXPECT_TRUE(options.has_type(1 | 0x100));
    EXPECT_FALSE(options.has_type(0x40 | 1)); // push group is off by default
    EXPECT_TRUE(options.has_severity(3));
    EXPECT_FALSE(options.has_severity(4));

    // Without a GL context the filter is kept and applied later.
    options.set_type(0x40 | 0x80, true);
    options.set_type(1, false);
    EXPECT_EQ(options.get_type_mask(), 0x1FEu);
    options.set_severity(8, true);
    EXPECT_EQ(options.get_severity_mask(), 0xBu);
    options.set_source(16, false);
    EXPECT_FALSE(options.has_source(16));

    options.set_version(3, 3);
    options.set_debug_context(true);
    EXPECT_EQ(options.describe(), "OpenGL (3.3 debug)");
    EXPECT_EQ(kesa::config_singleton::instance().get_gl_debug_options().describe(), "OpenGL (4.6)");
    EXPECT_EQ(&kesa::gl::get_gl_options(), &kesa::config_singleton::instance().get_gl_debug_options());
}
