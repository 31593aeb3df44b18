// The Markdown document viewer drawn on llvmpipe: headings, lists, bold
// runs, a link and a picture end up in a screenshot of the panel.
#include <algorithm>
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

// RGB pixels of a drawn picture, top row first.
struct shot_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x); }
};

shot_pixels read_window(int width, int height)
{
    shot_pixels s{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::vector<std::uint8_t> rows(s.rgb.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + (height - 1 - y) * row, row, s.rgb.data() + y * row);
    return s;
}

struct box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    int count = 0;
};

// The bounding box of the pixels inside [x, x + w) x [y, y + h) that `match`.
template <class Match>
box find(const shot_pixels& s, int x, int y, int w, int h, Match match)
{
    box b{1 << 30, 1 << 30, -1, -1, 0};
    for (int j = std::max(0, y); j < std::min(s.height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(s.width, x + w); ++i)
            if (match(s.at(i, j))) {
                b.x0 = std::min(b.x0, i);
                b.y0 = std::min(b.y0, j);
                b.x1 = std::max(b.x1, i);
                b.y1 = std::max(b.y1, j);
                ++b.count;
            }
    return b;
}

bool ink(const std::uint8_t* p) { return p[0] > 190 && p[1] > 190 && p[2] > 190; }
bool ground(const std::uint8_t* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; }
bool orange(const std::uint8_t* p) { return p[0] == 230 && p[1] == 120 && p[2] == 30; }

// A label's text is glyphs: light ink with the dark ground showing between
// and inside the letters, not one block per character cell. `origin` is the
// picture point of the widget's top-left corner.
void expect_text(const shot_pixels& s, const document_widget& d, const item& l, const point& origin,
                 const std::string& where)
{
    const point a = l.get_absolute_position();
    const point w = d.get_absolute_position();
    const point p{a.x - w.x + origin.x, a.y - w.y + origin.y};
    const point size = l.get_size();
    const box text = find(s, p.x, p.y, size.x, size.y, ink);
    ASSERT_GT(text.count, 15) << where << ": no text drawn in the label " << l.get_text();
    int lit = 0, dark = 0;
    for (int y = text.y0; y <= text.y1; ++y)
        for (int x = text.x0; x <= text.x1; ++x) {
            lit += ink(s.at(x, y));
            dark += ground(s.at(x, y));
        }
    const double area = (text.x1 - text.x0 + 1.0) * (text.y1 - text.y0 + 1.0);
    EXPECT_LT(lit / area, 0.6) << where << ": the text of " << l.get_text() << " is a solid block";
    EXPECT_GT(dark / area, 0.3) << where << ": no ground between the glyphs of " << l.get_text();
}

const item* label_with_text(const container& pane, const std::string& text)
{
    for (std::size_t i = 0; i < pane.child_count(); ++i) {
        const item* it = pane.child_at(static_cast<int>(i));
        if (it->get_type() == 21 && it->get_text() == text)
            return it;
    }
    return nullptr;
}

} // namespace

TEST_F(document_gl, a_rendered_document_shows_its_text_as_glyphs_and_its_picture_at_its_own_size)
{
    const std::string docs = folder_ + "/docs/";
    std::filesystem::create_directories(docs);
    // A 24 x 16 picture: a stretched one shows at another aspect ratio.
    picture_rgba8 picture(24, 16);
    for (int i = 0; i < 24 * 16; ++i) {
        std::uint8_t* p = picture.data() + 4 * i;
        p[0] = 230;
        p[1] = 120;
        p[2] = 30;
        p[3] = 255;
    }
    ASSERT_TRUE(save_png_rgba(docs + "square.png", picture));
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
    const item* picture_icon = content->child_at(static_cast<int>(content->child_count()) - 2);
    ASSERT_EQ(picture_icon->get_type(), 29);
    EXPECT_EQ(picture_icon->get_size(), (point{24, 16}));
    const item* heading = label_with_text(*content, "Guide");
    const item* body = label_with_text(*content, "Under detail.");
    const item* bullet = label_with_text(*content, "\x95 apple");
    ASSERT_TRUE(heading && body && bullet);

    auto check = [&](const shot_pixels& s, const point& origin, const std::string& where) {
        expect_text(s, *d, *heading, origin, where);
        expect_text(s, *d, *body, origin, where);
        expect_text(s, *d, *bullet, origin, where);
        const box pic = find(s, 0, 0, s.width, s.height, orange);
        EXPECT_EQ(pic.x1 - pic.x0 + 1, 24) << where;
        EXPECT_EQ(pic.y1 - pic.y0 + 1, 16) << where;
        EXPECT_EQ(pic.count, 24 * 16) << where;
    };

    // On screen, in a frame of the interface.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ui().draw();
    glFinish();
    check(read_window(800, 600), d->get_absolute_position(), "frame");

    // The screenshot command draws the panel alone into its own picture.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ui().take_screenshots(false);
    std::filesystem::current_path(cwd);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/screenshots"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    picture_rgba8 shot;
    ASSERT_TRUE(load_png(files[0].string(), shot, false));
    ASSERT_EQ(shot.width(), 700);
    shot_pixels pixels{shot.width(), shot.height(), {}};
    for (int i = 0; i < shot.width() * shot.height(); ++i)
        pixels.rgb.insert(pixels.rgb.end(), shot.data() + 4 * i, shot.data() + 4 * i + 3);
    check(pixels, {0, 0}, "screenshot");
    if (const char* keep = std::getenv("KESA_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(files[0], std::filesystem::path(keep) / "document_widget.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // A narrower panel lays the document out again; the picture keeps its shape.
    d->set_size(640, 520);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ui().draw();
    glFinish();
    check(read_window(800, 600), d->get_absolute_position(), "narrower frame");
}

} // namespace kesa::test
