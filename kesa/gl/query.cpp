#include "kesa/gl/query.h"

#include <GL/glew.h>

#include <atomic>
#include <mutex>

#include "kesa/gl/gl_context.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa::gl {

namespace detail {

std::recursive_mutex& context_data_mutex()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}

std::uint64_t next_object_serial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

} // namespace detail

namespace {

struct query_registry {
    std::recursive_mutex mutex;
    std::set<query*> queries;
};

query_registry& registry()
{
    static auto* r = new query_registry();
    return *r;
}

// The time of the last report of a query used without a context.
std::atomic<std::int64_t> no_context_report_ms{INT64_MIN};

} // namespace

query_context_data::query_context_data(gl_context& context, query& q)
    : context_(&context), query_(&q), serial(q.serial())
{
    q.add_context(&context);
}

query_context_data::~query_context_data()
{
    delete_gl_object();
    if (!orphaned)
        query_->remove_context(context_);
}

void query_context_data::delete_gl_object()
{
    // A GL name of this context means another object in any other context:
    // it is only deleted where this context is current.
    if (KESA_ASSERT(context_ == gl_context::get_current_context(),
                    "gl_context instance is not current when deleting a query") &&
        name != 0)
        glDeleteQueries(1, &name);
    name = 0;
    issued = false;
}

query::query() : serial_(detail::next_object_serial())
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.queries.insert(this);
}

query::~query()
{
    release_contexts();
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.queries.erase(this);
}

query_context_data* query::context_data()
{
    gl_context* context = gl_context::get_current_context();
    if (!context) {
        const std::int64_t now = timing::get_monotonic_ms();
        std::int64_t last = no_context_report_ms.load();
        if (last == INT64_MIN || now - last >= 1000) {
            if (no_context_report_ms.compare_exchange_strong(last, now))
                KESA_ASSERT(context, "Attempted to retrieve a query context data with no valid OpenGL context.");
        }
        return nullptr;
    }
    return context->get_query_data(*this);
}

query_context_data* query::named_record()
{
    query_context_data* data = context_data();
    if (!data)
        return nullptr;
    gl_context* context_ = data->context_;
    if (!KESA_ASSERT(context_ == gl_context::get_current_context(),
                     "gl_context instance is not current when generating a query"))
        return nullptr;
    if (data->name == 0)
        glGenQueries(1, &data->name);
    return data;
}

void query::timestamp(std::uint32_t target)
{
    if (query_context_data* data = named_record()) {
        glQueryCounter(data->name, target);
        data->issued = true;
    }
}

void query::get_result(std::uint32_t parameter, std::uint64_t& out)
{
    if (query_context_data* data = named_record()) {
        GLuint64 value = out; // a result not yet available leaves it as it was
        glGetQueryObjectui64v(data->name, parameter, &value);
        out = value;
    }
}

bool query::is_valid()
{
    if (!gl_context::get_current_context())
        return false;
    query_context_data* data = context_data();
    return data && glIsQuery(data->name) == GL_TRUE;
}

void query::delete_gl_objects()
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    gl_context* current = gl_context::get_current_context();
    for (gl_context* context : contexts_) {
        if (context == current) {
            if (auto* data = context->get_query_data(*this))
                data->delete_gl_object();
            continue;
        }
        const query* address = this;
        const std::uint64_t serial = serial_;
        context->post_command([address, serial] {
            gl_context* here = gl_context::get_current_context();
            if (!here)
                return;
            std::lock_guard<std::recursive_mutex> data_lock(detail::context_data_mutex());
            if (auto* data = here->context_data_query_.find(address); data && data->serial == serial)
                data->delete_gl_object();
        });
    }
}

void query::release_contexts()
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    gl_context* current = gl_context::get_current_context();
    while (!contexts_.empty()) {
        gl_context* context = *contexts_.begin();
        if (context == current) {
            context->release_query_data(*this);
        } else {
            context->get_query_data(*this)->orphaned = true;
            remove_context(context);
            const query* address = this;
            const std::uint64_t serial = serial_;
            context->post_command(
                [context, address, serial] { context->release_posted_query_data(address, serial); });
        }
        contexts_.erase(context); // whatever happened above, never visit it again
    }
}

void query::remove_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

void query::add_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void check_leftover_queries()
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (r.queries.empty())
        return;
    log_warning() << "Left with " << r.queries.size() << " queries.";
    KESA_ASSERT(false, "Unexpected left over gl::queries");
}

} // namespace kesa::gl
