// Every entry point of the framework's program libraries compiles as GLSL,
// checked offline with the reference compiler.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/gl/framework_shaders.h"
#include "tests/support/test_support.h"

namespace fsh = kesa::gl::framework_shaders;

namespace {

int validate(const std::vector<std::string>& files, std::string& output)
{
    // Linked, so that a missing main or function is found too.
    std::string command = "glslangValidator -l";
    for (const std::string& f : files)
        command += " '" + f + "'";
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return pclose(pipe);
}

std::string write_stage(const std::string& name, const std::string& text)
{
    const std::string path = kesa::test::temp_dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

} // namespace

TEST(framework_shaders, every_entry_point_compiles)
{
    struct library {
        const std::string* text;
        const std::vector<std::string>* entries;
    };
    const library libraries[] = {{&fsh::yuv_to_rgb_library, &fsh::yuv_to_rgb_entry_points},
                                 {&fsh::pixel_packing_library, &fsh::pixel_packing_entry_points}};
    std::string output;
    for (const library& lib : libraries) {
        for (const std::string& entry : *lib.entries) {
            const bool vertex = entry.ends_with("_vs");
            const std::string file = write_stage(entry + (vertex ? ".vert" : ".frag"), fsh::select_entry_point(*lib.text, entry));
            EXPECT_EQ(validate({file}, output), 0) << entry << "\n" << output;
        }
    }
    EXPECT_EQ(fsh::yuv_to_rgb_entry_points.size(), 12u);
    EXPECT_EQ(fsh::pixel_packing_entry_points.size(), 19u);

    // An entry point that the library does not have leaves no main.
    const std::string none = write_stage("none.frag", fsh::select_entry_point(fsh::yuv_to_rgb_library, "no_such_fp"));
    EXPECT_NE(validate({none}, output), 0);
}

TEST(framework_shaders, colour_correction_links_with_the_correction_function)
{
    const std::string program =
        write_stage("cc.frag", fsh::select_entry_point(fsh::color_correction_program, "color_correction_fp"));
    const std::string function = write_stage("cc_function.frag", R"(#version 450 compatibility
vec3 color_correction(vec3 rgb, vec2 bc, vec3 hsl, vec3 gamma, vec3 gain, vec3 invert, vec2 input_levels,
                      vec2 output_levels, vec2 shadows, vec2 midtones, vec2 highlights, sampler2DRect curves_color_map,
                      vec3 curves_color_map_options)
{
    return rgb * bc.y + bc.x;
}
)");
    std::string output;
    EXPECT_EQ(validate({program, function}, output), 0) << output;
    EXPECT_NE(validate({program}, output), 0) << "the function comes from the colour-correction code";
}
