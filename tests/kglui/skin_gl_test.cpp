// The skin on a GL context: the generated default skin loads every picture,
// lookups fall back from hover and selected to the free picture, and each
// missing picture is reported once.
#include <filesystem>
#include <fstream>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

using kglui::skin;

class skin_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new std::string(make_temp_subdir("default_skin"));
        written_ = kglui::write_default_skin(*folder_);
    }
    static void TearDownTestSuite() { delete folder_; }
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("skin", 0, 0, 16, 16, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
    }
    void TearDown() override
    {
        sk_.clear(); // textures go before their context
        window_.reset();
    }
    /// A copy of the default skin without `missing`.
    static std::string folder_without(const std::string& name, const std::string& missing)
    {
        const std::string copy = make_temp_subdir(name);
        std::filesystem::copy(*folder_, copy, std::filesystem::copy_options::recursive);
        std::filesystem::remove(copy + "/" + missing);
        return copy;
    }

    static std::string* folder_;
    static int written_;
    std::unique_ptr<gl::gl_window> window_;
    skin sk_;
};

std::string* skin_test::folder_ = nullptr;
int skin_test::written_ = 0;

TEST_F(skin_test, generated_skin_loads_every_entry_without_warnings)
{
    ASSERT_EQ(written_, 363);
    log_capture logged;
    sk_.variant = 4;
    sk_.load(*folder_);
    std::size_t keys = 0;
    for (const auto& [key, indices] : sk_.textures)
        keys += indices.size();
    EXPECT_EQ(keys, 375u);
    for (const auto& row : kglui::skin_table()) {
        gl::texture* t = nullptr;
        ASSERT_TRUE(sk_.get_texture(row.type, row.state, 0, t)) << row.file;
        ASSERT_NE(t, nullptr) << row.file;
        const auto* ui = dynamic_cast<gl::texture_ui*>(t);
        ASSERT_NE(ui, nullptr);
        // Drawn at a quarter of the stored size, except the sampled grid colour.
        EXPECT_EQ(ui->width(), 16) << row.file;
        EXPECT_EQ(ui->get_divisor(), std::string(row.file) == "grid_color.png" ? 1 : 4) << row.file;
    }
    EXPECT_TRUE(logged.records().empty());
}

TEST_F(skin_test, lookups_fall_back_to_the_free_picture)
{
    sk_.load(folder_without("no_hover", "button_hover.png"));
    log_capture logged;
    gl::texture* free = nullptr;
    ASSERT_TRUE(sk_.get_texture(1, 1, 0, free));
    struct lookup {
        int type, state, index;
        bool found;
        bool is_free_button;
    };
    const lookup cases[] = {
        {1, 2, 0, true, true},    // hover picture missing: the free one
        {1, 1, 5, false, false},  // no such index
        {46, 1, 0, true, false},  // a type drawn without a picture
    };
    for (const auto& c : cases) {
        gl::texture* t = reinterpret_cast<gl::texture*>(&logged); // must be overwritten
        EXPECT_EQ(sk_.get_texture(c.type, c.state, c.index, t), c.found) << c.type << "/" << c.state;
        EXPECT_EQ(t, c.is_free_button ? free : nullptr) << c.type << "/" << c.state;
    }
    gl::texture* resize_free = nullptr;
    gl::texture* resize_selected = nullptr;
    ASSERT_TRUE(sk_.get_texture(41, 1, 0, resize_free));
    ASSERT_TRUE(sk_.get_texture(41, 3, 0, resize_selected));
    EXPECT_EQ(resize_selected, resize_free);
    gl::texture* selected = nullptr;
    ASSERT_TRUE(sk_.get_texture(1, 3, 0, selected));
    EXPECT_NE(selected, free);
    EXPECT_TRUE(logged.records().empty());
}

TEST_F(skin_test, a_missing_file_is_reported_once)
{
    sk_.load(folder_without("no_folder", "folder.png"));
    log_capture logged;
    gl::texture* t = nullptr;
    EXPECT_FALSE(sk_.get_texture(120, 1, 0, t));
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(sk_.get_texture(120, 1, 0, t));
    // The selected picture is there; it does not stand in for the free one.
    EXPECT_TRUE(sk_.get_texture(120, 3, 0, t));
    const auto records = logged.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Could not find texture for skin : 120 (folder.png)");
    EXPECT_EQ(records[0].level, log_level_warning);
}

TEST_F(skin_test, an_unknown_type_is_reported_at_most_every_ten_seconds)
{
    log_capture logged;
    gl::texture* t = nullptr;
    EXPECT_FALSE(sk_.get_texture(999, 1, 0, t));
    EXPECT_FALSE(sk_.get_texture(998, 1, 0, t));
    const auto records = logged.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Skin type 999 could not be found in the list of available skins!\n"
                                  "(Note: This issue may have been triggered several times.)");
}

TEST_F(skin_test, trailing_separators_name_the_same_files)
{
    EXPECT_EQ(skin::join("a/b", "x.png"), "a/b/x.png");
    EXPECT_EQ(skin::join("a/b/", "x.png"), "a/b/x.png");
    EXPECT_EQ(skin::join("a/b\\//", "x.png"), "a/b/x.png");
    EXPECT_EQ(skin::join("", "x.png"), "x.png");
    sk_.load(*folder_ + "/");
    std::size_t keys = 0;
    for (const auto& [key, indices] : sk_.textures)
        keys += indices.size();
    EXPECT_EQ(keys, 375u);
}

TEST_F(skin_test, a_folder_or_a_broken_file_leaves_the_key_empty)
{
    const std::string copy = folder_without("broken", "combo_free.png");
    std::filesystem::create_directory(copy + "/combo_free.png");
    { std::ofstream(copy + "/file.png") << "not a png"; }
    sk_.load(copy);
    EXPECT_EQ(sk_.textures.count(3 * 4 + 1), 0u);
    EXPECT_EQ(sk_.textures.count(119 * 4 + 1), 0u);
    EXPECT_EQ(sk_.textures.count(1 * 4 + 1), 1u);
}

} // namespace

} // namespace kesa::test
