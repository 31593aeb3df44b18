#include "kesa/font/font_manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/font/system_fonts.h"
#include "tests/support/test_support.h"

using kesa::font_desc;
using kesa::font_manager;

namespace {

const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// Records what the GL side is asked to do.
struct recording_renderer : kesa::font_renderer_interface {
    struct draw {
        float x, y;
        std::size_t vertices;
    };
    void upload_atlas(kesa::font_atlas& atlas) override
    {
        ++uploads;
        if (atlas.sdf())
            atlas.set_texture_name(100 + uploads);
        else
            atlas.set_rectangle_texture(200 + uploads);
    }
    void release_atlas(kesa::font_atlas&) override { ++releases; }
    void draw_mesh(const kesa::text_mesh& mesh, float x, float y) override
    {
        draws.push_back({x, y, mesh.vertex_count()});
    }
    int uploads = 0;
    int releases = 0;
    std::vector<draw> draws;
};

class font_manager_test : public testing::Test {
protected:
    void SetUp() override
    {
        font_manager::destroy_instance();
        folder_ = kesa::test::make_temp_subdir("fonts");
        std::filesystem::copy_file(dejavu, folder_ + "/DejaVuSans.ttf");
        font_manager::instance().set_fonts_folder(folder_);
    }
    void TearDown() override { font_manager::destroy_instance(); }

    std::string folder_;
};

} // namespace

TEST_F(font_manager_test, finds_font_files_as_the_names_ask)
{
    const font_manager& fm = font_manager::instance();
    EXPECT_EQ(fm.resolve_font_path("DejaVuSans"), folder_ + "/DejaVuSans.ttf");
    EXPECT_EQ(fm.resolve_font_path("DejaVuSans.ttf"), folder_ + "/DejaVuSans.ttf");
    // Not in the fonts folder: an installed font of that file name.
    EXPECT_EQ(fm.resolve_font_path("DejaVuSansMono"), kesa::font::find_system_font_file("DejaVuSansMono.ttf"));
    EXPECT_FALSE(fm.resolve_font_path("DejaVuSansMono").empty());
    // Nowhere: the fallback font. A name with an extension is used as it is,
    // and extensions are matched case-sensitively.
    for (const char* name : {"arial", "fancy.otf", "ARIAL.TTF"})
        EXPECT_EQ(fm.resolve_font_path(name), kesa::font::fallback_font_path()) << name;
    std::ofstream(folder_ + "/fancy.otf") << "x";
    std::ofstream(folder_ + "/ARIAL.TTF.ttf") << "x";
    EXPECT_EQ(fm.resolve_font_path("fancy.otf"), folder_ + "/fancy.otf");
    EXPECT_EQ(fm.resolve_font_path("ARIAL.TTF"), folder_ + "/ARIAL.TTF.ttf");
    EXPECT_NE(kesa::font::fallback_font_path().find("DejaVuSans"), std::string::npos);
}

TEST_F(font_manager_test, distance_fields_share_one_32_pixel_atlas_per_size)
{
    font_manager& fm = font_manager::instance();
    ASSERT_TRUE(fm.get_sdf());
    kesa::font_atlas* small = fm.get_font({"DejaVuSans", 11});
    kesa::font_atlas* large = fm.get_font({"DejaVuSans", 22});
    ASSERT_TRUE(small && large);
    EXPECT_NE(small, large);
    EXPECT_EQ(small->size(), 32);
    EXPECT_EQ(large->size(), 32);
    EXPECT_FLOAT_EQ(small->scale(), 11.0f / 32.0f);
    EXPECT_FLOAT_EQ(large->scale(), 22.0f / 32.0f);
    EXPECT_EQ(fm.get_font({"DejaVuSans", 11}), small);
    EXPECT_TRUE(small->sdf());
    EXPECT_EQ(small->atlas_width(), large->atlas_width()); // the same rendering

    fm.set_sdf(false);
    kesa::font_atlas* plain11 = fm.get_font({"DejaVuSans", 11});
    kesa::font_atlas* plain22 = fm.get_font({"DejaVuSans", 22});
    ASSERT_TRUE(plain11 && plain22);
    EXPECT_FALSE(plain11->sdf());
    EXPECT_EQ(plain11->scale(), 1.0f);
    EXPECT_LT(plain11->atlas_width(), plain22->atlas_width());
}

TEST_F(font_manager_test, glyph_metrics_and_the_windows_1252_table)
{
    font_manager& fm = font_manager::instance();
    fm.set_sdf(false);
    const kesa::font_atlas* f = fm.get_font({"DejaVuSans", 20});
    ASSERT_NE(f, nullptr);
    // DejaVu Sans: line height 1.164 em, 'A' without bearing below the line.
    EXPECT_NEAR(f->line_height(), 23, 1);
    const kesa::glyph_info& a = f->glyph('A');
    EXPECT_EQ(a.code_point, 'A');
    EXPECT_GT(a.width, 10.0f);
    EXPECT_NEAR(a.bearing_y, 15.0f, 1.0f); // cap height 0.729 em
    EXPECT_NEAR(a.advance, 14.0f, 1.0f);
    EXPECT_EQ(a.atlas_x, static_cast<float>(('A' % 16) * (f->atlas_width() / 16)));
    EXPECT_EQ(a.atlas_y, static_cast<float>(('A' / 16) * (f->atlas_height() / 16)));
    EXPECT_LT(f->glyph('i').advance, f->glyph('W').advance);
    EXPECT_GT(f->glyph(' ').advance, 0.0f);
    EXPECT_EQ(f->glyph(' ').bitmap_width, 0u);

    struct mapping {
        std::uint8_t code;
        std::int32_t code_point;
    } table[] = {{0x80, 0x20AC}, {0x81, 0x81}, {0x8D, 0x8D}, {0x92, 0x2019}, {0x9F, 0x178}, {0xE9, 0xE9}};
    for (const auto& m : table)
        EXPECT_EQ(f->glyph(m.code).code_point, m.code_point) << int(m.code);
    EXPECT_GT(f->glyph(0x80).width, 5.0f); // the euro sign is drawn

    // Every digit advances as the widest one.
    std::set<float> digit_advances;
    for (char c = '0'; c <= '9'; ++c)
        digit_advances.insert(f->glyph(static_cast<std::uint8_t>(c)).advance);
    EXPECT_EQ(digit_advances.size(), 1u);
    EXPECT_EQ(fm.text_width("11", {"DejaVuSans", 20}), fm.text_width("88", {"DejaVuSans", 20}));
    EXPECT_EQ(fm.text_width("", {"DejaVuSans", 20}), 0);
    EXPECT_EQ(fm.text_width("AB", {"DejaVuSans", 20}),
              static_cast<int>(static_cast<int>(a.advance) + f->glyph('B').advance));
}

TEST_F(font_manager_test, plain_and_distance_field_atlases)
{
    font_manager& fm = font_manager::instance();
    const kesa::font_atlas* field = fm.get_font({"DejaVuSans", 16});
    fm.set_sdf(false);
    const kesa::font_atlas* plain = fm.get_font({"DejaVuSans", 32});
    ASSERT_TRUE(field && plain);

    for (const kesa::font_atlas* f : {field, plain}) {
        ASSERT_EQ(f->pixels().size(), std::size_t{f->atlas_width()} * f->atlas_height() * 4);
        const kesa::glyph_info& o = f->glyph('O');
        std::vector<int> values;
        for (std::uint32_t y = 0; y < o.bitmap_rows; ++y)
            for (std::uint32_t x = 0; x < o.bitmap_width; ++x) {
                const std::size_t at = ((static_cast<std::size_t>(o.atlas_y) + y) * f->atlas_width() +
                                        static_cast<std::size_t>(o.atlas_x) + x) * 4;
                const auto* px = f->pixels().data() + at;
                ASSERT_TRUE(px[0] == px[1] && px[1] == px[2] && px[2] == px[3]); // grey in all four bytes
                values.push_back(px[0]);
            }
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        EXPECT_LT(*lo, 30) << (f->sdf() ? "field" : "plain");
        EXPECT_GT(*hi, f->sdf() ? 128 : 200) << (f->sdf() ? "field" : "plain"); // inside the outline
        // The centre of an 'O' is outside the outline: empty in the plain
        // atlas, a low distance value in the field.
        const std::size_t centre = ((static_cast<std::size_t>(o.atlas_y) + o.bitmap_rows / 2) * f->atlas_width() +
                                    static_cast<std::size_t>(o.atlas_x) + o.bitmap_width / 2) * 4;
        EXPECT_LT(f->pixels()[centre], 128);
    }
    // A distance field grows smoothly away from the edge; coverage does not.
    auto distinct = [](const kesa::font_atlas* f) {
        return std::set<std::uint8_t>(f->pixels().begin(), f->pixels().end()).size();
    };
    EXPECT_GT(distinct(field), 100u);
    EXPECT_EQ(field->sdf_mip_levels(), static_cast<int>(std::floor(std::log2(std::max(field->atlas_width(), field->atlas_height())))) + 1);
}

TEST_F(font_manager_test, fit_text_cuts_with_the_suffix)
{
    font_manager& fm = font_manager::instance();
    fm.set_sdf(false);
    const font_desc desc{"DejaVuSans", 14};
    const std::string text = "Projector 12 - Stage left";
    const int full = fm.text_width(text, desc);
    const int dots = fm.text_width("...", desc);
    std::string out;
    int width = -1;

    EXPECT_FALSE(fm.fit_text(text, full, desc, out, width, "..."));
    EXPECT_EQ(out, text);
    EXPECT_EQ(width, full);

    EXPECT_TRUE(fm.fit_text(text, dots, desc, out, width, "..."));
    EXPECT_EQ(out, "");
    EXPECT_EQ(width, 0);

    const int max = full / 2;
    EXPECT_TRUE(fm.fit_text(text, max, desc, out, width, "..."));
    ASSERT_TRUE(out.size() > 3 && out.ends_with("..."));
    const std::string kept = out.substr(0, out.size() - 3);
    EXPECT_TRUE(text.starts_with(kept));
    EXPECT_LE(width, max);
    // One more character would not have fitted.
    const kesa::font_atlas* f = fm.get_font(desc);
    EXPECT_GT(static_cast<int>(static_cast<float>(width) + f->char_advance(text[kept.size()])), max);
}

TEST_F(font_manager_test, meshes_alignment_and_skipped_drawing)
{
    font_manager& fm = font_manager::instance();
    fm.set_sdf(false);
    auto renderer = std::make_shared<recording_renderer>();
    fm.set_renderer(renderer);
    const font_desc desc{"DejaVuSans", 20};
    const kesa::font_atlas* f = fm.get_font(desc);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(renderer->uploads, 1);
    ASSERT_TRUE(f->has_texture());

    const kesa::text_mesh two = f->make_text_mesh("Ab");
    ASSERT_EQ(two.vertex_count(), 12u);
    // First vertex: top-left corner of 'A', texture coordinates in texels.
    const kesa::glyph_info& a = f->glyph('A');
    const std::vector<float>& v = *two.vertices;
    EXPECT_EQ(v[0], a.atlas_x);
    EXPECT_EQ(v[1], a.atlas_y);
    EXPECT_EQ(v[2], a.bearing_x);
    EXPECT_EQ(v[3], 20.0f - a.bearing_y - static_cast<float>(f->raw_line_height()));
    EXPECT_EQ(v[6 * 4 + 2], a.advance + f->glyph('b').bearing_x); // second glyph starts one advance on
    EXPECT_EQ(f->make_text_mesh("").vertex_count(), 0u);

    const int w = f->text_width("Hello");
    const int l = f->line_height();
    fm.draw_text("Hello", 100.0f, 50.0f, desc, 4);
    fm.draw_text("Hello", 100.0f, 50.0f, desc, 6);
    fm.draw_text("Hello", 100.0f, 50.0f, desc, 2);
    ASSERT_EQ(renderer->draws.size(), 3u);
    EXPECT_EQ(renderer->draws[0].x, 100.0f - static_cast<float>(w / 2));
    EXPECT_EQ(renderer->draws[0].y, 50.0f + static_cast<float>(l / 2));
    EXPECT_EQ(renderer->draws[1].x, 100.0f);
    EXPECT_EQ(renderer->draws[1].y, 50.0f);
    EXPECT_EQ(renderer->draws[2].x, 100.0f - static_cast<float>(w));
    EXPECT_EQ(renderer->draws[2].y, 50.0f + static_cast<float>(l));
    EXPECT_EQ(renderer->draws[0].vertices, 30u);

    fm.draw_text("", 0, 0, desc, 0);
    EXPECT_EQ(renderer->draws.size(), 3u);

    auto& options = kesa::config_singleton::instance().get_gl_debug_options();
    options.set_skip_fonts(true);
    const kesa::text_mesh skipped = fm.draw_text("Hi", 0, 0, desc, 0);
    options.set_skip_fonts(false);
    EXPECT_EQ(renderer->draws.size(), 3u);
    EXPECT_EQ(skipped.vertex_count(), 12u); // still measured and built

    font_manager::destroy_instance();
    EXPECT_EQ(renderer->releases, 1);
}

TEST_F(font_manager_test, failed_loads_are_retried_and_lookups_are_safe_across_threads)
{
    font_manager& fm = font_manager::instance();
    std::ofstream(folder_ + "/broken.ttf") << "not a font";
    EXPECT_EQ(fm.get_font({"broken", 12}), nullptr);
    EXPECT_EQ(fm.text_width("abc", {"broken", 12}), 0);
    std::string out;
    int width = -1;
    EXPECT_TRUE(fm.fit_text("abc", -1, {"broken", 12}, out, width, "..."));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(fm.draw_text("abc", 0, 0, {"broken", 12}, 0).text.empty());
    std::filesystem::copy_file(dejavu, folder_ + "/broken.ttf", std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(fm.get_font({"broken", 12}), nullptr);

    // Draw threads measuring while others load new sizes.
    fm.set_sdf(false);
    std::vector<std::thread> threads;
    std::vector<const kesa::font_atlas*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int size = 8; size < 16; ++size) {
                const kesa::font_atlas* f = fm.get_font({"DejaVuSans", size + (t % 2)});
                if (f && size == 10)
                    seen[static_cast<std::size_t>(t)] = fm.get_font({"DejaVuSans", 10});
                fm.text_width("concurrent", {"DejaVuSans", size});
            }
        });
    for (auto& th : threads)
        th.join();
    for (const auto* f : seen)
        EXPECT_EQ(f, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}
