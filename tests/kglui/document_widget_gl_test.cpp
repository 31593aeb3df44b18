// The Markdown document viewer drawn on llvmpipe: headings, lists, bold
// runs, a link and a picture end up in a screenshot of the panel.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kesa/gl/ui/kglui/document_widget.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kesa/picture/png_file.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

class document_gl : public kglui_fixture {
protected:
    void SetUp() override
    {
        folder_ = make_temp_subdir("document_gl");
        kglui::write_default_skin(folder_ + "/skin");
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("document", 0, 0, 800, 600, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        ui().resize(800, 600);
        ui().load_skin(folder_ + "/skin");
        ui().set_text_color({1, 1, 1, 1});
        glViewport(0, 0, 800, 600);
    }
    void TearDown() override
    {
        kglui_fixture::TearDown();
        gl::tex_manager::instance().GC();
        gl::tex_manager::destroy_instance();
        window_.reset();
    }
    std::string folder_;
    std::unique_ptr<gl::gl_window> window_;
};

} // namespace

TEST_F(document_gl, a_rendered_document_shows_its_runs_and_picture)
{
    const std::string docs = folder_ + "/docs/";
    std::filesystem::create_directories(docs);
    picture_rgba8 square(24, 24);
    for (int i = 0; i < 24 * 24; ++i) {
        std::uint8_t* p = square.data() + 4 * i;
        p[0] = 230;
        p[1] = 120;
        p[2] = 30;
        p[3] = 255;
    }
    ASSERT_TRUE(save_png_rgba(docs + "square.png", square));
    std::ofstream(docs + "guide.md") << "# Guide\n\nIntro with **bold** text.\n\n### Detail\n\nUnder detail.\n\n"
                                        "## Setup\n\n1. first\n2. second\n\n- apple\n- pear\n\n"
                                        "See [the site](http://example.com/).\n\n![square](square.png)\n";
    auto* d = new document_widget("Document", 56, true, true, false, {0, 0});
    ui().add_widget(d);
    d->set_size(700, 520);
    ASSERT_TRUE(d->load_markdown(docs + "guide.md", docs));
    // The picture became an icon near the end of the document (its
    // alternative text follows it as a label).
    const container* content = d->content_pane();
    EXPECT_EQ(content->child_at(static_cast<int>(content->child_count()) - 2)->get_type(), 29);

    const std::string shots = folder_ + "/shots/";
    std::filesystem::create_directories(shots);
    d->save_screenshot(shots);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    picture_rgba8 shot;
    ASSERT_TRUE(load_png(files[0].string(), shot, false));
    EXPECT_EQ(shot.width(), 700);
    // Some of the picture's orange made it into the screenshot.
    int orange = 0;
    for (int i = 0; i < shot.width() * shot.height(); ++i) {
        const std::uint8_t* p = shot.data() + 4 * i;
        orange += p[0] == 230 && p[1] == 120 && p[2] == 30;
    }
    EXPECT_GT(orange, 100);
    if (const char* keep = std::getenv("KESA_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(files[0], std::filesystem::path(keep) / "document_widget.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

} // namespace kesa::test
