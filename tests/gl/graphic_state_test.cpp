#include "kesa/gl/graphic_state.h"

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace kesa::engine;

namespace {

struct enumeration {
    const char* name;
    std::function<std::int32_t(std::uint32_t)> translate;
    std::vector<std::pair<std::uint32_t, std::int32_t>> table;
    std::vector<std::uint32_t> untranslated;
    std::string message;
};

std::vector<enumeration> enumerations()
{
    return {
        {"cull face", translate_graphic_cull_face_mode_to_gl,
         {{1, GL_FRONT_AND_BACK}, {2, GL_FRONT}, {3, GL_BACK}},
         {0, 4},
         "engine::translate_graphic_cull_face_mode_to_gl() : mode not translated yet : "},
        {"polygon mode", translate_graphic_polygon_mode_to_gl,
         {{1, GL_POINT}, {2, GL_LINE}, {3, GL_FILL}},
         {0, 4},
         "engine::translate_graphic_polygon_mode_to_gl() : mode not translated yet : "},
        {"hint mode", translate_graphic_hint_mode_to_gl,
         {{1, GL_DONT_CARE}, {2, GL_FASTEST}, {3, GL_NICEST}},
         {0, 4},
         "engine::translate_graphic_hint_mode_to_gl() : mode not translated yet : "},
        {"hint target", translate_graphic_hint_target_to_gl,
         {{1, GL_FRAGMENT_SHADER_DERIVATIVE_HINT},
          {2, GL_TEXTURE_COMPRESSION_HINT},
          {3, GL_GENERATE_MIPMAP_HINT},
          {4, GL_PERSPECTIVE_CORRECTION_HINT},
          {5, GL_POINT_SMOOTH_HINT},
          {6, GL_LINE_SMOOTH_HINT},
          {7, GL_POLYGON_SMOOTH_HINT},
          {8, GL_FOG_HINT}},
         {0, 9},
         "engine::translate_graphic_hint_target_to_gl() : target not translated yet : "},
        {"graphic state", translate_graphic_state_to_gl,
         {{2, GL_BLEND},           {3, GL_DEPTH_TEST},          {4, GL_SCISSOR_TEST},
          {5, GL_LINE_SMOOTH},     {6, GL_POLYGON_SMOOTH},      {7, GL_POINT_SMOOTH},
          {8, GL_TEXTURE_2D},      {9, GL_TEXTURE_RECTANGLE},   {10, GL_POLYGON_OFFSET_LINE},
          {11, GL_MULTISAMPLE},    {12, GL_CULL_FACE},          {13, GL_LIGHTING},
          {14, GL_LINE_STIPPLE},   {16, GL_CURRENT_COLOR},      {17, GL_COLOR_CLEAR_VALUE},
          {18, GL_LINE_WIDTH},     {19, GL_POINT_SIZE},         {20, GL_POLYGON_MODE},
          {21, GL_LINE_STIPPLE_PATTERN}, {22, GL_BLEND_SRC},    {23, GL_BLEND_DST},
          {24, GL_VIEWPORT},       {25, GL_TEXTURE_MIN_FILTER}, {26, GL_TEXTURE_MAG_FILTER},
          {27, GL_NEAREST},        {28, GL_LINEAR},             {29, GL_DEPTH_FUNC},
          {30, GL_COLOR_WRITEMASK}},
         {0, 1, 15, 31, 0xFFFFFFFFu},
         "engine::translate_graphic_state_to_gl() : graphic state not translated yet : "},
    };
}

TEST(graphic_state, every_value_translates_to_its_gl_enum_without_a_message)
{
    kesa::test::log_capture log;
    for (const auto& e : enumerations())
        for (const auto& [value, gl] : e.table)
            EXPECT_EQ(e.translate(value), gl) << e.name << " " << value;
    EXPECT_TRUE(log.records().empty());
}

TEST(graphic_state, an_untranslatable_value_gives_invalid_enum_and_one_warning_naming_it)
{
    for (const auto& e : enumerations()) {
        for (std::uint32_t value : e.untranslated) {
            kesa::test::log_capture log;
            EXPECT_EQ(e.translate(value), 0x0500) << e.name << " " << value;
            const auto records = log.records();
            ASSERT_EQ(records.size(), 1u) << e.name << " " << value;
            EXPECT_EQ(records[0].message, e.message + std::to_string(value));
            EXPECT_EQ(records[0].level, kesa::log_level_warning);
            EXPECT_EQ(records[0].module, "global.graphics");
        }
    }
}

} // namespace
