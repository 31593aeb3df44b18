#include "kesa/gl/gpu_timing_backend.h"

#include <GL/glew.h>

#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/query.h"
#include "kesa/monitoring/gpu_timing.h"

namespace kesa::gl {

namespace {

class gl_gpu_query final : public monitoring::gpu_query {
public:
    void query_counter() override { query_.timestamp(GL_TIMESTAMP); }
    bool is_issued() override { return query_.is_valid(); }
    void get_result(std::uint64_t& result_ns, bool wait) override
    {
        query_.get_result(wait ? GL_QUERY_RESULT : GL_QUERY_RESULT_NO_WAIT, result_ns);
    }

private:
    query query_;
};

class gl_gpu_backend final : public monitoring::gpu_backend {
public:
    bool is_current_context_main() override { return gl_context::is_current_context_main(); }
    std::unique_ptr<monitoring::gpu_query> make_query() override { return std::make_unique<gl_gpu_query>(); }
    std::uint64_t get_gpu_time_ns() override
    {
        GLint64 now = 0;
        glGetInteger64v(GL_TIMESTAMP, &now);
        return static_cast<std::uint64_t>(now);
    }
    void push_debug_group(const char* name) override { gl_tools::push_debug_group(name, 0); }
    void pop_debug_group() override { gl_tools::pop_debug_group(); }
    std::uint64_t add_hook(gl_event event, std::function<void()> callback) override
    {
        return gl_hooks::instance().add_hook(static_cast<gl_hooks::gl_event>(event),
                                             [cb = std::move(callback)](gl_hooks::gl_event) { cb(); });
    }
    bool remove_hook(std::uint64_t id) override { return gl_hooks::instance().remove_hook(id); }
};

} // namespace

void install_gpu_timing()
{
    monitoring::gpu_query_manager::instance().set_backend(std::make_shared<gl_gpu_backend>());
}

} // namespace kesa::gl
