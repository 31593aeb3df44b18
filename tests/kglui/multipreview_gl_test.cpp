// Multi-preview cells on llvmpipe: the picture fitted into its cell, the
// captions at their corners, the selected cell's frame, and a cell scrolled
// out of view left as it was.
#include <algorithm>
#include <numeric>
#include <vector>

#include "kesa/gl/texture.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

namespace {

class multipreview_gl : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("multipreview", 0, 0, 64, 64, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        panel_ = new multipreview_widget("previews", 8, 80, true, false, false);
        ui().add_widget(panel_);
        panel_->fit_cells(2, 400, 200);
        panel_->set_cell_size({150, 150});
        panel_->set_preview_count(2);
    }
    void TearDown() override
    {
        kglui_fixture::TearDown();
        window_.reset();
    }

    // The cell's texture, rows from the top.
    struct picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        rgba at(int x, int y) const
        {
            const std::uint8_t* p = &pixels[static_cast<std::size_t>(((height - 1 - y) * width + x) * 4)];
            return {p[0], p[1], p[2], p[3]};
        }
    };
    picture read_cell(int index) const
    {
        auto* cell = static_cast<widget_gl*>(panel_->get_children().at(static_cast<std::size_t>(index)));
        gl::texture_rectangle* t = cell->content_texture();
        picture out;
        if (!t->is_valid())
            return out;
        out.width = t->get_width();
        out.height = t->get_height();
        out.pixels.resize(static_cast<std::size_t>(out.width * out.height * 4));
        glBindTexture(GL_TEXTURE_RECTANGLE, t->gl_id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return out;
    }

    std::unique_ptr<gl::gl_window> window_;
    multipreview_widget* panel_ = nullptr;
};

bool is_green(const rgba& p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

} // namespace

TEST_F(multipreview_gl, a_portrait_picture_fills_the_height_and_the_middle_of_the_width)
{
    const std::vector<std::uint8_t> green(9 * 16 * 4, 0);
    std::vector<std::uint8_t> pixels = green;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i + 1] = 255;
        pixels[i + 3] = 255;
    }
    gl::texture_2d portrait(true);
    portrait.put_data(9, 16, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    panel_->set_show_names(false);
    panel_->set_show_formats(false);
    glViewport(0, 0, 64, 64);
    panel_->draw_preview(&portrait, {1080, 1920}, 0, "cam", 12, 0, false);
    EXPECT_EQ(panel_->get_children()[0]->get_string_id(), "12");
    const picture p = read_cell(0);
    ASSERT_GT(p.width, 20);
    const int w = p.width;
    const int h = p.height;
    const int mid = h / 2;
    // Green across 0.5625 of the width, centred; black beside it.
    const double left = w * (0.5 - 0.5625 / 2);
    const double right = w * (0.5 + 0.5625 / 2);
    EXPECT_TRUE(is_green(p.at(static_cast<int>(left) + 2, mid)));
    EXPECT_TRUE(is_green(p.at(static_cast<int>(right) - 2, mid)));
    EXPECT_EQ(p.at(static_cast<int>(left) - 2, mid), (rgba{0, 0, 0, 0}));
    EXPECT_EQ(p.at(static_cast<int>(right) + 2, mid), (rgba{0, 0, 0, 0}));
    // The whole height, inside the white one-pixel frame.
    EXPECT_TRUE(is_green(p.at(w / 2, 2)));
    EXPECT_TRUE(is_green(p.at(w / 2, h - 3)));
    EXPECT_EQ(p.at(w / 2, 0), (rgba{255, 255, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(multipreview_gl, captions_frames_and_cells_out_of_view)
{
    glViewport(0, 0, 64, 64);
    panel_->draw_preview(nullptr, {1920, 1080}, 60, "Screen 1", 3, 1, true);
    picture p = read_cell(1);
    ASSERT_GT(p.width, 20);
    const int w = p.width;
    const int h = p.height;
    // The selected frame: two pixels of red on every edge, then the inside.
    for (int i : {0, 1}) {
        EXPECT_EQ(p.at(i, h / 2), (rgba{255, 0, 0, 255})) << i;
        EXPECT_EQ(p.at(w - 1 - i, h / 2), (rgba{255, 0, 0, 255})) << i;
        EXPECT_EQ(p.at(w / 2, i), (rgba{255, 0, 0, 255})) << i;
        EXPECT_EQ(p.at(w / 2, h - 1 - i), (rgba{255, 0, 0, 255})) << i;
    }
    EXPECT_NE(p.at(3, h / 2), (rgba{255, 0, 0, 255}));
    // Captions: something drawn near the top left and the bottom right
    // corners, nothing in the middle of the cell.
    const auto drawn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += p.at(x, y) != rgba{0, 0, 0, 0};
        return n;
    };
    EXPECT_GT(drawn(4, 4, w / 2, 24), 0);
    EXPECT_GT(drawn(w / 2, h - 24, w - 4, h - 4), 0);
    EXPECT_EQ(drawn(w / 2 - 10, h / 2 - 10, w / 2 + 10, h / 2 + 10), 0);

    // A cell below the visible part of the panel keeps what it had.
    panel_->set_size(400, 600);
    panel_->set_preview_count(6);
    item* low = panel_->get_children().at(4);
    ASSERT_GT(low->get_position().y, 200);
    panel_->draw_preview(nullptr, {1920, 1080}, 0, "low", 5, 4, true);
    const picture before = read_cell(4);
    ASSERT_FALSE(before.pixels.empty());
    panel_->set_size(400, 200);
    ASSERT_GT(low->get_position().y, panel_->get_height());
    panel_->draw_preview(nullptr, {1, 1}, 0, "", 6, 4, false);
    EXPECT_EQ(low->get_string_id(), "6");
    EXPECT_EQ(read_cell(4).pixels, before.pixels);

    // Cells of no size take a picture without harm.
    panel_->set_size(400, 600);
    panel_->set_cell_size({0, 0});
    gl::texture_2d tiny(true);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    tiny.put_data(1, 1, white, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    panel_->draw_preview(&tiny, {1, 1}, 0, "none", 7, 0, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(multipreview_gl, a_downscale_setting_averages_a_picture_larger_than_its_cell)
{
    panel_->set_show_names(false);
    panel_->set_show_formats(false);
    glViewport(0, 0, 64, 64);
    panel_->set_cell_size({120, 120});
    const point content = panel_->get_cell_size();
    // Columns two texels white, two black, four texels to a pixel of the cell,
    // sampled without filtering: a plain draw lands on one colour only.
    const int side = 4 * content.x;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4), 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (x % 4 >= 2)
                for (int c = 0; c < 3; ++c)
                    pixels[static_cast<std::size_t>((y * side + x) * 4 + c)] = 0;
    gl::texture_2d stripes(true);
    stripes.put_data(side, side, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    stripes.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    stripes.unbind();
    const auto middle_row = [&] {
        const picture p = read_cell(0);
        std::vector<int> reds;
        for (int x = p.width / 4; x < 3 * p.width / 4; ++x)
            reds.push_back(p.at(x, p.height / 2)[0]);
        return reds;
    };
    const auto all_within = [](const std::vector<int>& v, int lo, int hi) {
        return std::all_of(v.begin(), v.end(), [&](int r) { return r >= lo && r <= hi; });
    };

    // The UI programs, which a frame of the interface builds.
    ui().build_ui_programs();
    panel_->downscale_ = 1;
    panel_->draw_preview(&stripes, {side, side}, 0, "", 1, 0, false);
    const std::vector<int> averaged = middle_row();
    ASSERT_FALSE(averaged.empty());
    // Each pixel mixes the white and black texels it covers (where a kernel
    // straddles a column edge it takes one white of four).
    EXPECT_TRUE(all_within(averaged, 40, 215)) << "no pixel keeps a single texel's colour";
    const double mean = std::accumulate(averaged.begin(), averaged.end(), 0.0) / static_cast<double>(averaged.size());
    EXPECT_NEAR(mean, 127.5, 12);
    panel_->downscale_ = 2;
    panel_->draw_preview(&stripes, {side, side}, 0, "", 1, 0, false);
    EXPECT_TRUE(all_within(middle_row(), 250, 255)) << "setting 2 keeps the brightest texel";
    // Without the setting (and the program's kernel reset after the last
    // draw) the columns alias.
    panel_->downscale_ = 0;
    panel_->draw_preview(&stripes, {side, side}, 0, "", 1, 0, false);
    const std::vector<int> plain = middle_row();
    EXPECT_FALSE(all_within(plain, 60, 200));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace kesa::test
