#include "app/self_tests.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/query.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/vertex_array.h"
#include "kesa/kesa_utils.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/projector.h"

namespace kesa {

namespace {

constexpr std::uint32_t gl_timestamp = 0x8E28;
constexpr std::uint32_t gl_rgba = 0x1908;
constexpr std::uint32_t gl_rgba8 = 0x8058;
constexpr std::uint32_t gl_unsigned_byte = 0x1401;

/// Passed and failed checks of one test, and its result line.
class checks {
public:
    explicit checks(const char* title) { std::cout << title << std::endl; }
    ~checks()
    {
        std::cout << ">>> " << passed_ << " / " << passed_ + failed_ << " tests passed <<<" << std::endl;
    }
    checks(const checks&) = delete;
    checks& operator=(const checks&) = delete;

    void check(bool cond)
    {
        KESA_ASSERT(cond);
        ++(cond ? passed_ : failed_);
    }

private:
    unsigned passed_ = 0;
    unsigned failed_ = 0;
};

/// The three GL object kinds that keep one GL name per context.
struct fbo_kind {
    std::shared_ptr<gl::texture_rectangle> texture;
    fbo_kind()
    {
        texture = std::make_shared<gl::texture_rectangle>(false);
        const std::array<std::uint8_t, 4> red{0xFF, 0x00, 0x00, 0xFF};
        texture->put_data(1, 1, red.data(), gl_rgba, gl_rgba8, gl_unsigned_byte, false);
    }
    using object = gl::framebuffer;
    void use(object& o)
    {
        o.bind();
        o.attach_texture(*texture, 0, 0);
        o.unbind();
    }
    void use_partly(object& o) { o.bind(); }
    void release(object& o) { o.release_contexts(); }
};

struct query_kind {
    using object = gl::query;
    void use(object& o) { o.timestamp(gl_timestamp); }
    void use_partly(object& o) { o.timestamp(gl_timestamp); }
    void release(object& o) { o.release_contexts(); }
};

struct vao_kind {
    using object = gl::vertex_array;
    void use(object& o)
    {
        o.bind();
        o.unbind();
    }
    void use_partly(object& o) { o.bind(); }
    void release(object& o) { o.reset_contexts(); }
};

std::unique_ptr<gl::gl_context> make_context() { return gl::gl_context::create_shared(gl::rgba8); }

/// The multi-context scheme: 12 checks.
template <class Kind>
void run_gl_scheme(const char* title)
{
    checks c(title);
    Kind kind;
    using object = typename Kind::object;
    auto make_current = [](gl::gl_context* ctx) {
        if (ctx)
            ctx->make_current();
    };
    for (int order = 0; order < 2; ++order) {
        auto ctx = make_context();
        auto obj = std::make_unique<object>();
        c.check(ctx != nullptr);
        c.check(obj != nullptr);
        make_current(ctx.get());
        if (ctx)
            kind.use(*obj);
        if (order == 0) {
            obj.reset();
            ctx.reset();
        } else {
            ctx.reset();
            obj.reset();
        }
    }
    std::array<std::unique_ptr<gl::gl_context>, 3> ctx;
    std::array<std::unique_ptr<object>, 3> obj;
    for (auto& x : ctx) {
        x = make_context();
        c.check(x != nullptr);
    }
    for (auto& o : obj) {
        o = std::make_unique<object>();
        c.check(o != nullptr);
    }
    for (auto& x : ctx) {
        if (!x)
            continue;
        x->make_current();
        for (auto& o : obj)
            kind.use(*o);
    }
    make_current(ctx[0].get());
    obj[0].reset();
    ctx[0].reset();
    make_current(ctx[1].get());
    kind.release(*obj[1]);
    kind.release(*obj[2]);
    if (ctx[1])
        kind.use_partly(*obj[2]);
    c.check(ctx[1] && gl::gl_context::get_current_context() == ctx[1].get());
    ctx[2].reset();
    c.check(ctx[1] && gl::gl_context::get_current_context() == ctx[1].get());
    obj[1].reset();
    obj[2].reset();
    ctx[1].reset();
}

void primitive_types_test()
{
    checks c("Primitive types");
    const std::array<int, 4> kinds{sg::null_primitive_type, sg::object_type, sg::virtual_camera_type,
                                   sg::projector_type};
    auto check_types = [&](const sg::primitive& p, int type, std::initializer_list<int> of) {
        c.check(p.type() == type);
        for (int k : kinds)
            c.check(p.is_type_of(k) == (std::find(of.begin(), of.end(), k) != of.end()));
    };
    {
        sg::null_primitive null("null");
        sg::object obj("object");
        sg::virtual_camera camera("camera");
        sg::projector proj("projector");
        check_types(null, 7, {7});
        check_types(obj, 0, {0});
        check_types(camera, 1, {1});
        check_types(proj, 4, {1, 4});
    }
    struct made {
        const char* name;
        int type;
        std::initializer_list<int> of;
        bool extra_moving_light;
    };
    const made rows[] = {{"Null", 7, {7}, false},           {"Object", 0, {0}, false},
                         {"Virtual Camera", 1, {1}, false}, {"Projector", 4, {1, 4}, false},
                         {"Virtual Projector", 1, {1}, false}, {"Moving Light", 10, {1}, true}};
    for (const made& m : rows) {
        auto p = sg::scene_graph::create_primitive_by_type_name(m.name);
        c.check(p->type() == m.type);
        for (int k : kinds)
            c.check(p->is_type_of(k) == (std::find(m.of.begin(), m.of.end(), k) != m.of.end()));
        if (m.extra_moving_light)
            c.check(p->is_type_of(sg::moving_light_type));
    }
    const std::pair<const char*, std::array<double, 4>> colours[] = {{"Virtual Camera", {1, 1, 1, 1}},
                                                                      {"Projector", {0.2, 1, 0.2, 1}},
                                                                      {"Virtual Projector", {1, 1, 0.2, 1}},
                                                                      {"Moving Light", {1, 0.5, 0.2, 1}}};
    for (const auto& [name, rgba] : colours) {
        auto p = sg::scene_graph::create_primitive_by_type_name(name);
        const auto* camera = dynamic_cast<const sg::virtual_camera*>(p.get());
        const std::array<double, 4> got = camera ? camera->get_projection_color() : std::array<double, 4>{};
        c.check(got == rgba);
    }
}

void run_entry(const self_test_registry& registry, const std::string& name)
{
    if (name.empty())
        return;
    const auto it = registry.find(name);
    if (it == registry.end()) {
        std::cout << "Unknown self test: " << name << std::endl;
        return;
    }
    it->second();
}

void run_all(const self_test_registry& registry)
{
    for (const auto& [name, test] : registry)
        if (name != "all")
            test();
}

} // namespace

const self_test_registry& gl_test_registry()
{
    static const self_test_registry registry = {
        {"all", [] { run_all(gl_test_registry()); }},
        {"fbo_simple", [] { run_gl_scheme<fbo_kind>("FBO simple"); }},
        {"query_simple", [] { run_gl_scheme<query_kind>("Query simple"); }},
        {"vao_simple", [] { run_gl_scheme<vao_kind>("VAO simple"); }},
    };
    return registry;
}

const self_test_registry& test_registry()
{
    static const self_test_registry registry = {
        {"all", [] { run_all(test_registry()); }},
        {"primitive_types", primitive_types_test},
    };
    return registry;
}

void run_gl_self_test(const std::string& name) { run_entry(gl_test_registry(), name); }
void run_self_test(const std::string& name) { run_entry(test_registry(), name); }

} // namespace kesa
