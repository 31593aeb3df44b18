// The effect registry's start-up registration of user effects: which ".vfx"
// files become entries, under which type name, display name and category.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kesa/media/fx/fx_registry.h"
#include "tests/support/test_support.h"

namespace {

using kesa::media::fx::fx_registry;

void write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(fx_registry_test, registers_the_allowed_user_effects_of_the_effects_folder)
{
    const std::string dir = kesa::test::make_temp_subdir("fx");
    write(dir + "/blur.vfx", "<auto_fx>\n<fx_name>\n  blur_radial \n</fx_name>\n<fx_module_type>\n3\n</fx_module_type>\n</auto_fx>\n");
    // Any depth; a missing category is 16; other children are skipped.
    write(dir + "/a/b/tone.vfx", "<auto_fx>\n<fx_num_sources>\n2\n</fx_num_sources>\n<fx_name>\ntone_mapping\n</fx_name>\n</auto_fx>\n");
    // Not registered: a name outside the set, a blank name, no <auto_fx>
    // first, another extension (compared exactly).
    write(dir + "/other.vfx", "<auto_fx>\n<fx_name>\nsomething_else\n</fx_name>\n</auto_fx>\n");
    write(dir + "/blank.vfx", "<auto_fx>\n<fx_name>\n   \n</fx_name>\n</auto_fx>\n");
    write(dir + "/headless.vfx", "<fx_name>\ncolorize\n</fx_name>\n");
    write(dir + "/upper.VFX", "<auto_fx>\n<fx_name>\ncolorize\n</fx_name>\n</auto_fx>\n");

    auto& registry = fx_registry::instance();
    registry.set_base_path("/program/../../../");
    registry.register_builtin_fx(dir, {"blur_radial", "tone_mapping", "colorize"}, dir + "/plugins");
    EXPECT_EQ(registry.get_base_path(), "/program/../../../");
    EXPECT_EQ(registry.type_names(), (std::vector<std::string>{"blur", "tone"}));
    const auto* blur = registry.find("blur");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->display_name, "blur_radial");
    EXPECT_EQ(blur->category, 3);
    EXPECT_EQ(blur->file_path, dir + "/blur.vfx");
    ASSERT_NE(registry.find("tone"), nullptr);
    EXPECT_EQ(registry.find("tone")->category, 16);
    // Only type names are keys.
    EXPECT_EQ(registry.find("blur_radial"), nullptr);

    // An empty allowed set lets every named effect in; registering again
    // replaces entries of the same type name.
    registry.load_vfx_effects(dir, {});
    EXPECT_EQ(registry.type_names(), (std::vector<std::string>{"blur", "other", "tone"}));
    fx_registry::destroy_instance();
    EXPECT_TRUE(fx_registry::instance().type_names().empty());
    fx_registry::destroy_instance();
}

} // namespace
