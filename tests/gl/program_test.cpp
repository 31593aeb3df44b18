// Shader-program pieces that need no GL context: type names, the default
// language option, the GLSL version rewrite and the table of Cg translations.
#include "kesa/gl/program.h"

#include <gtest/gtest.h>

#include "kesa/gl/cg/cg_translation.h"
#include "tests/support/test_support.h"

using kesa::gl::shader_lang;
using kesa::gl::shader_type;

namespace {

TEST(shader_program, type_names)
{
    EXPECT_EQ(kesa::gl::shader_type_name(shader_type::undefined), "undefined");
    EXPECT_EQ(kesa::gl::shader_type_name(shader_type::compute), "compute");
    EXPECT_EQ(kesa::gl::shader_type_name(shader_type::fragment), "fragment");
    EXPECT_EQ(kesa::gl::shader_type_name(shader_type::geometry), "geometry");
    EXPECT_EQ(kesa::gl::shader_type_name(shader_type::vertex), "vertex");
    EXPECT_EQ(kesa::gl::shader_type_name(static_cast<shader_type>(9)), "invalid");
}

TEST(shader_program, default_language_holds_only_cg_or_glsl)
{
    kesa::gl::set_default_shader_lang(shader_lang::glsl);
    EXPECT_EQ(kesa::gl::get_default_shader_lang(), shader_lang::glsl);
    for (int bad : {0, 3}) {
        kesa::test::log_capture log;
        kesa::gl::set_default_shader_lang(static_cast<shader_lang>(bad));
        EXPECT_EQ(kesa::gl::get_default_shader_lang(), shader_lang::cg);
        EXPECT_EQ(log.containing("Invalid default shader lang ; must be Cg or GLSL.").size(), 1u);
    }
}

TEST(shader_program, version_460_is_rewritten_only_where_the_context_lacks_it)
{
    using kesa::gl::detail::glsl_source_for_context;
    const struct {
        const char* source;
        int context;
        const char* expected;
    } rows[] = {
        {"#version 460\nvoid main() {}", 450, "#version 450\nvoid main() {}"},
        {"\n  #version 460 core\n", 450, "\n  #version 450 core\n"},
        {"#version 460\n", 460, "#version 460\n"},
        {"#version 450\n", 450, "#version 450\n"},
        {"#version 430\n", 450, "#version 430\n"},
        {"void main() {} // #version 460", 450, "void main() {} // #version 460"},
        {"#version 460\n", 0, "#version 460\n"}, // unknown context version: left alone
    };
    for (const auto& r : rows)
        EXPECT_EQ(glsl_source_for_context(r.source, r.context), r.expected) << r.source;
}

kesa::gl::cg_translation make_late()
{
    return {"late", "float4 late_fp ( ) : COLOR { return 0 ; }", "late_fp", "#version 450\nvoid main() {}\n", {}};
}

kesa::gl::cg_translation_registrar late_registrar(make_late);

TEST(cg_translation, found_by_cg_text_or_by_name_and_entry_point)
{
    const auto* by_text = kesa::gl::find_cg_translation("float4 late_fp ( ) : COLOR { return 0 ; }", "late_fp");
    ASSERT_NE(by_text, nullptr);
    EXPECT_EQ(by_text->name, "late");
    EXPECT_EQ(kesa::gl::find_cg_translation("late", "late_fp"), by_text);
    EXPECT_EQ(kesa::gl::find_cg_translation("late", "other_fp"), nullptr);
    EXPECT_EQ(kesa::gl::find_cg_translation("float4 late_fp ( ) : COLOR { return 1 ; }", "late_fp"), nullptr);

    // A later registration for the same source and entry point replaces it.
    auto replaced = make_late();
    replaced.glsl_source = "#version 450\n";
    kesa::gl::register_cg_translation(replaced);
    EXPECT_EQ(kesa::gl::find_cg_translation("late", "late_fp")->glsl_source, "#version 450\n");
}

} // namespace
