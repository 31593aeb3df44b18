// Panel screenshots on llvmpipe: the PNG files, decoded by Python's standard
// library alone, hold exactly the pixels the same panel leaves in the window.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kesa/gl/ui/kglui/offscreen.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

constexpr int W = 240;
constexpr int H = 180;

// Decodes an 8-bit RGB or RGBA PNG with zlib and struct and writes its RGB
// rows, top row first, to the output file.
constexpr const char* png_decoder = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, width, height, ctype = 8, b'', 0, 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and ctype in (2, 6)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
bpp = 3 if ctype == 2 else 4
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
out = bytearray()
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = line
    for x in range(width):
        out += line[x * bpp:x * bpp + 3]
open(sys.argv[2], 'wb').write(struct.pack('>II', width, height) + out)
)PY";

struct decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; ///< top row first
};

decoded decode_with_python(const std::string& png, const std::string& folder)
{
    const std::string script = folder + "/decode.py";
    const std::string out = folder + "/decoded.raw";
    std::ofstream(script) << png_decoder;
    const std::string command = "python3 '" + script + "' '" + png + "' '" + out + "'";
    decoded d;
    if (std::system(command.c_str()) != 0)
        return d;
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8)
        return d;
    d.width = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    d.height = (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
    d.rgb.assign(bytes.begin() + 8, bytes.end());
    return d;
}

/// The window's RGB pixels of the UI rectangle (0, 0, w, h), top row first.
std::vector<std::uint8_t> read_window(int w, int h)
{
    std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(w * h * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, H - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down;
    for (int y = h - 1; y >= 0; --y)
        top_down.insert(top_down.end(), bottom_up.begin() + y * w * 3, bottom_up.begin() + (y + 1) * w * 3);
    return top_down;
}

class screenshot_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        folder_ = make_temp_subdir("screenshots_test");
        kglui::write_default_skin(folder_ + "/skin");
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("shots", 0, 0, W, H, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        ui().resize(W, H);
        ui().load_skin(folder_ + "/skin");
        ui().set_theme_colors({0.55, 0.7, 1.0, 1}, {0.45, 0.6, 0.9, 1}, {0.1, 0.12, 0.2, 1});
        ui().set_text_color({1, 1, 1, 1});
        glViewport(0, 0, W, H);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_cwd_);
        kglui_fixture::TearDown();
        // Pooled texture names die with this context: none may reach the next test.
        gl::tex_manager::instance().GC();
        gl::tex_manager::destroy_instance();
        window_.reset();
    }
    /// A small panel: title bar with close and minimise buttons, resizable,
    /// with a few child panels of their own colours.
    widget* make_panel(const std::string& title)
    {
        auto* p = new widget(title, 3, true, true, false, {0, 0});
        p->set_closable(true, 12);
        p->set_resizable(true);
        p->set_maximize_button(true);
        p->set_size(200, 150);
        const kglui::rgba colours[3] = {{0.8, 0.3, 0.2, 1}, {0.2, 0.7, 0.3, 1}, {0.25, 0.35, 0.9, 1}};
        for (int i = 0; i < 3; ++i) {
            // Short titles: a panel is at least as wide as its title bar.
            auto* child = new widget(std::string(1, char('A' + i)), 10 + i, true, true, true, {0, 0});
            child->set_use_theme_colors(false);
            child->set_color({colours[i][0] * 10, colours[i][1] * 10, colours[i][2] * 10, 1});
            child->set_border_color({colours[i][0], colours[i][1], colours[i][2], 1});
            child->set_size(58, 60);
            p->add_item(child);
            child->set_position(8 + i * 63, 30);
        }
        ui().add_widget(p);
        p->set_position(0, 0);
        return p;
    }
    void draw_window()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui().draw();
        glFinish();
    }

    std::string folder_;
    std::filesystem::path old_cwd_;
    std::unique_ptr<gl::gl_window> window_;
};

TEST_F(screenshot_test, saved_png_holds_the_pixels_the_panel_leaves_in_the_window)
{
    widget* panel = make_panel("Media: A/B c");
    draw_window();
    const std::vector<std::uint8_t> window_pixels = read_window(200, 150);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    panel->save_screenshot(folder_ + "/shot");
    glDisable(GL_BLEND);
    const std::string png = folder_ + "/shot_Media__A_B_c.png";
    ASSERT_TRUE(std::filesystem::exists(png));
    const decoded d = decode_with_python(png, folder_);
    ASSERT_EQ(d.width, 200);
    ASSERT_EQ(d.height, 150);
    EXPECT_TRUE(d.rgb == window_pixels);
    // For a person to look at.
    if (const char* keep = std::getenv("KESA_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(screenshot_test, screenshot_command_writes_each_titled_panel_into_the_screenshots_folder)
{
    widget* panel = make_panel("../escape");
    ui().set_global_brightness(0.8);
    draw_window();
    // The window shows the frame darkened by the brightness overlay; the
    // command draws at brightness 1, so compare against a frame at 1.
    ui().set_global_brightness(1.0);
    draw_window();
    const std::vector<std::uint8_t> window_pixels = read_window(200, 150);
    ui().set_global_brightness(0.8);
    ui().take_screenshots(true);
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(folder_ + "/screenshots"))
        written.push_back(e.path().string());
    ASSERT_EQ(written.size(), 1u) << "the title's separators stay inside the folder";
    const std::string png = written[0];
    EXPECT_EQ(std::filesystem::path(png).filename().string(), kglui::screenshot_file_name("", "../escape"));
    const decoded d = decode_with_python(png, folder_);
    ASSERT_EQ(d.width, 200);
    ASSERT_EQ(d.rgb.size(), window_pixels.size());
    EXPECT_TRUE(d.rgb == window_pixels);
    EXPECT_EQ(panel->get_position(), (point{0, 0}));
}

} // namespace

} // namespace kesa::test
