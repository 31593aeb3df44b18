#include "kesa/gl/gl_tools.h"

#include "gl_test_support.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/gl_window.h"
#include "kesa/log_manager.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::rgba;
using kesa::test::window_system;

namespace {

constexpr const char* intentional = "Advanced options triggered an intentional error.";

void insert_message(GLenum type, GLenum severity, const char* text)
{
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, type, 1, severity, -1, text);
}

std::size_t logged_at(const kesa::test::log_capture& log, const std::string& text, std::int32_t level)
{
    std::size_t n = 0;
    for (const auto& r : log.containing(text))
        if (r.level == level)
            ++n;
    return n;
}

class debug_output_test : public ::testing::TestWithParam<window_system> {
protected:
    void SetUp() override
    {
        kesa::test::use_window_system(GetParam());
        auto& options = get_gl_options();
        options.set_debug_context(true);
        options.set_debug_output(true);
        // Let VERBOSE records into the store.
        auto& manager = kesa::log_manager::instance();
        saved_filter_ = manager.get_level_filter();
        manager.set_level_filter(saved_filter_ | (1u << kesa::log_level_verbose));
    }
    void TearDown() override
    {
        auto& options = get_gl_options();
        options.set_debug_context(false);
        options.set_debug_output(false);
        options.set_version(4, 6);
        kesa::log_manager::instance().set_level_filter(saved_filter_);
    }

    std::uint32_t saved_filter_ = 0;
};

INSTANTIATE_TEST_SUITE_P(both, debug_output_test,
                         ::testing::Values(window_system::headless, window_system::window_system),
                         kesa::test::window_system_name);

TEST_P(debug_output_test, driver_messages_are_logged_by_severity_and_filtered_by_the_options)
{
    kesa::test::log_capture log;
    gl_window w("dummy", 0, 0, 64, 64, ws_popup, false);
    w.init_gl(false, rgba8, true);
    EXPECT_EQ(log.containing("Activated OpenGL 4.5 (Debug) context.").size(), 1u);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);

    auto& options = get_gl_options();
    log.clear();
    insert_message(GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, intentional);
    insert_message(GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, "slow path");
    insert_message(GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, "low news"); // severity filtered by default
    EXPECT_EQ(logged_at(log, std::string("GL> ") + intentional, kesa::log_level_error), 1u);
    EXPECT_EQ(logged_at(log, "GL> slow path", kesa::log_level_verbose), 1u);
    EXPECT_TRUE(log.containing("low news").empty());

    options.set_severity(4, true); // low on
    insert_message(GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, "low news");
    EXPECT_EQ(logged_at(log, "GL> low news", kesa::log_level_verbose), 1u);

    log.clear();
    options.set_type(1, false); // the error type off: the intentional error is gone
    insert_message(GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, intentional);
    insert_message(GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, "still here");
    EXPECT_TRUE(log.containing(intentional).empty());
    EXPECT_EQ(log.containing("still here").size(), 1u);
    options.set_type(1, true);

    log.clear();
    options.set_debug_output(false); // a debug context without output hears nothing
    insert_message(GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, intentional);
    EXPECT_TRUE(log.containing(intentional).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(debug_output_test, debug_groups_follow_the_option)
{
    gl_window w("dummy", 0, 0, 64, 64, ws_popup, false);
    w.init_gl(false, rgba8, true);
    auto& options = get_gl_options();
    options.set_type(0x40 | 0x80, true); // push and pop group messages
    options.set_severity(8, true);       // they are notifications
    kesa::test::log_capture log;
    {
        auto group = push_debug_group("label::on_draw()", 0);
    }
    EXPECT_TRUE(log.containing("label::on_draw()").empty());
    options.set_use_debug_groups(true);
    {
        auto group = push_debug_group("label::on_draw()", 0);
        GLint depth = 0;
        glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 2);
    }
    GLint depth = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(log.containing("GL> label::on_draw()").size(), 2u); // pushed and popped
    options.set_use_debug_groups(false);
    options.set_type(0x40 | 0x80, false);
    options.set_severity(8, false);
}

TEST_P(debug_output_test, requested_version_is_asked_for)
{
    get_gl_options().set_version(3, 3);
    EXPECT_EQ(get_gl_options().describe(), "OpenGL (3.3 debug)");
    kesa::test::log_capture log;
    gl_window w("dummy", 0, 0, 64, 64, ws_popup, false);
    w.init_gl(false, rgba8, true);
    EXPECT_EQ(log.containing("Activated OpenGL 3.3 (Debug) context.").size(), 1u);
    EXPECT_TRUE(log.containing("is not available").empty());
    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(kesa::test::read_pixel(3, 3), (rgba{255, 255, 0, 255}));
}

TEST(gl_tools, errors_state_dump_and_memory_queries)
{
    kesa::test::use_window_system(window_system::headless);
    gl_window w("dummy", 0, 0, 64, 64, ws_popup, false);
    w.init_gl(false, rgba8, true);

    std::string text;
    EXPECT_FALSE(gl_tools::append_errors(text));
    glEnable(0xFFFF);
    EXPECT_TRUE(gl_tools::append_errors(text));
    EXPECT_EQ(text, "1280=GL_INVALID_ENUM"); // no leading space
    glLineWidth(-1.0f);
    EXPECT_TRUE(gl_tools::append_errors(text));
    EXPECT_EQ(text, "1280=GL_INVALID_ENUM 1281=GL_INVALID_VALUE");

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    testing::internal::CaptureStdout();
    gl_tools::dump_state();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("Current OpenGL state:\n---------------------\n8 texture units:\n", 0), 0u);
    EXPECT_NE(dump.find("  unit#3: 1D=n=0 2D=y=" + std::to_string(texture) + " 3D=n=0 rect=n=0\n"),
              std::string::npos);
    EXPECT_NE(dump.find("  glVertexPointer(): n\n"), std::string::npos);
    EXPECT_NE(dump.find("  GL_ARRAY_BUFFER=0\n"), std::string::npos);
    EXPECT_NE(dump.find("  idx#7 id=0 offset=0 stride=16 divisor=0\n"), std::string::npos);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // No memory figures without the extension, and no GL error for asking.
    EXPECT_EQ(gl_tools::get_available_video_memory(), 0.0);
    EXPECT_EQ(gl_tools::get_total_video_memory(), 0.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);

    EXPECT_FALSE(gl_tools::init_glew()); // once per process
    EXPECT_FALSE(gl_tools::set_prompt_on_error(true));
    EXPECT_TRUE(gl_tools::set_prompt_on_error(false));
    EXPECT_FALSE(gl_tools::set_break_on_error(true));
    EXPECT_TRUE(gl_tools::get_break_on_error());
}

} // namespace
