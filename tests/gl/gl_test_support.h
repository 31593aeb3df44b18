// Helpers of the GL tests (included by the GL test files only): the window
// system each test runs on, pixel read-back and worker threads.
#pragma once

#include <GL/glew.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/tex_manager.h"

namespace kesa::test {

using window_system = gl::platform::gl_platform::kind;

inline std::string window_system_name(const ::testing::TestParamInfo<window_system>& info)
{
    return info.param == window_system::headless ? "headless" : "window_system";
}

/// Selects the window system of the test (a GL test starts with no GL window).
inline void use_window_system(window_system which)
{
    ASSERT_TRUE(gl::platform::gl_platform::select(which));
    ASSERT_NE(gl::platform::gl_platform::get(), nullptr);
}

using rgba = std::array<std::uint8_t, 4>;

/// The RGBA bytes at (x, y) of the current context's read framebuffer.
inline rgba read_pixel(int x, int y)
{
    rgba p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

/// A new 1x1 RGBA texture holding `p`.
inline GLuint make_texture(const rgba& p)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return texture;
}

/// The RGBA bytes of level 0 of a 1x1 texture.
inline rgba read_texture(GLuint texture)
{
    rgba p{};
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

/// The RGBA bytes of level 0 of a texture, GL row order (row 0 at the bottom).
inline std::vector<std::uint8_t> texture_rgba(const gl::texture& t)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(t.get_width()) * t.get_height() * 4);
    glBindTexture(t.get_target(), t.gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindTexture(t.get_target(), 0);
    return p;
}

/// A worker thread running the steps it is given one at a time. By default
/// it has its own context sharing the first window's objects (current
/// between steps); `with_context` false leaves the thread without any.
class worker_context {
public:
    explicit worker_context(bool with_context = true)
        : thread_([this, with_context] {
              if (with_context) {
                  context_ = gl::gl_context::create_shared(gl::rgba8);
                  context_->make_current();
              }
              loop();
              context_.reset();
          })
    {
    }
    ~worker_context()
    {
        post(nullptr);
        thread_.join();
    }
    worker_context(const worker_context&) = delete;
    worker_context& operator=(const worker_context&) = delete;

    /// Runs `step` with the worker's context and waits for it (a worker
    /// made with a context only).
    void run(const std::function<void(gl::gl_context&)>& step)
    {
        post([this, &step] { step(*context_); });
    }
    /// Runs `step` on the worker and waits for it.
    void run_bare(const std::function<void()>& step) { post(step); }

private:
    void post(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        step_ = std::move(step);
        pending_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !pending_; });
    }

    void loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [&] { return pending_; });
            auto step = std::move(step_);
            if (step)
                step();
            pending_ = false;
            cv_.notify_all();
            if (!step)
                return;
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> step_;
    bool pending_ = false;
    std::unique_ptr<gl::gl_context> context_;
    std::thread thread_;
};

/// A headless main window whose context is current on the test's thread,
/// texture recycling on, and a fresh texture manager for each test
/// (destroyed, after a last collection, before the window).
class texture_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_window_system(window_system::headless);
        config_singleton::set_toggle(menu_cs_tex_cache_recycler, true);
        config_singleton::set_toggle(menu_cs_render_target_recycler, false);
        main_ = std::make_unique<gl::gl_window>("dummy", 0, 0, 64, 64, gl::ws_popup, false);
        main_->init_gl(false, gl::rgba8, true);
        manager_ = &gl::tex_manager::instance();
    }
    void TearDown() override
    {
        manager_->GC();
        gl::tex_manager::destroy_instance();
        main_.reset();
    }

    std::unique_ptr<gl::gl_window> main_;
    gl::tex_manager* manager_ = nullptr;
};

} // namespace kesa::test
