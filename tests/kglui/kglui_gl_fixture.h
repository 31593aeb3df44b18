// The fixture of the toolkit's drawing tests: a headless W x H window with
// the default skin, a fresh interface on that screen, a test clock, one
// frame drawn over black, and pixels read back in UI coordinates.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "kesa/gl/gl_window.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

template <int Width, int Height>
class kglui_gl_fixture : public kglui_fixture {
public:
    static constexpr int W = Width;
    static constexpr int H = Height;

protected:
    static void SetUpTestSuite()
    {
        skin_folder_ = new std::string(make_temp_subdir("kglui_gl_skin"));
        kglui::write_default_skin(*skin_folder_);
    }
    static void TearDownTestSuite()
    {
        delete skin_folder_;
        skin_folder_ = nullptr;
    }
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("kglui", 0, 0, W, H, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        set_ui_clock([this] { return now_; });
        ui().resize(W, H);
        ui().load_skin(*skin_folder_);
        ui().set_theme_colors({1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1});
        glViewport(0, 0, W, H);
    }
    void TearDown() override
    {
        kglui_fixture::TearDown();
        set_ui_clock(nullptr);
        // Pooled texture names die with this context: none may reach the next test.
        gl::tex_manager::instance().GC();
        gl::tex_manager::destroy_instance();
        window_.reset();
    }
    /// One frame over a black window.
    void frame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui().draw();
        glFinish();
    }
    /// The pixel at UI point (x, y).
    static test::rgba at(int x, int y) { return read_pixel(x, H - 1 - y); }

    static inline std::string* skin_folder_ = nullptr;
    std::unique_ptr<gl::gl_window> window_;
    std::int64_t now_ = 100000;
};

/// The drawing fixture with one opaque panel over the whole window.
template <int Width, int Height>
class panel_gl_fixture : public kglui_gl_fixture<Width, Height> {
protected:
    using base = kglui_gl_fixture<Width, Height>;
    void SetUp() override
    {
        base::SetUp();
        panel_ = base::add_panel(1, 0, 0, Width, Height);
        panel_->set_fade(1.0f);
    }
    /// Places an item in the panel at (x, y).
    template <class T>
    T* place(T* it, int x, int y)
    {
        panel_->add_item(it);
        it->set_placement(0);
        it->set_position(x, y);
        return it;
    }

    kglui::widget* panel_ = nullptr;
};

/// Each of the three colour channels within `tolerance` of the wanted one.
inline ::testing::AssertionResult near(const test::rgba& got, const test::rgba& want, int tolerance = 1)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tolerance)
            return ::testing::AssertionFailure() << "got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                                                 << " want " << int(want[0]) << "," << int(want[1]) << ","
                                                 << int(want[2]);
    return ::testing::AssertionSuccess();
}

} // namespace kesa::test
