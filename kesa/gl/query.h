// GPU timestamp queries. GL query objects are not shared between contexts,
// so a query keeps one record (with its own GL name) per context it is used
// in, and releases them across threads through commands posted to those
// contexts.
#pragma once

#include <cstdint>
#include <set>

namespace kesa::gl {

class gl_context;
class query;

/// One query's GL object in one context; owned by that context's table.
struct query_context_data {
    query_context_data(gl_context& context, query& q);
    /// Deletes the GL object (in its context, which is current) and, unless
    /// orphaned, removes the context from the query's set.
    ~query_context_data();
    query_context_data(const query_context_data&) = delete;
    query_context_data& operator=(const query_context_data&) = delete;

    /// glDeleteQueries on the GL name, which is then 0 and not issued.
    void delete_gl_object();

    gl_context* context_;
    query* query_;
    std::uint64_t serial;  ///< the query's serial when the record was made
    bool orphaned = false; ///< the query gave the record up from another thread
    bool issued = false;   ///< a timestamp was issued into the GL name
    std::uint32_t name = 0;
};

/// A GL query used for GPU timestamps, in any number of contexts; held by
/// its users through shared pointers and usable only on a thread where one
/// of the layer's contexts is current.
class query {
public:
    query();
    /// Releases the records of every context (at once where current, by a
    /// posted command elsewhere).
    ~query();
    query(const query&) = delete;
    query& operator=(const query&) = delete;

    /// The record of the calling thread's context, made on first use; null
    /// (with an assertion report at most once a second) without a context.
    query_context_data* context_data();
    /// glQueryCounter(target) into the current context's GL name (made on
    /// first use); callers pass GL_TIMESTAMP.
    void timestamp(std::uint32_t target);
    /// glGetQueryObjectui64v(parameter) of the current context's GL name;
    /// GL_QUERY_RESULT waits for the result, GL_QUERY_RESULT_NO_WAIT leaves
    /// `out` as it was while the result is not available.
    void get_result(std::uint32_t parameter, std::uint64_t& out);
    /// glIsQuery of the current context's GL name; false without a context.
    bool is_valid();
    /// Deletes the GL object in every context (here at once, elsewhere by a
    /// posted command); the records stay and name themselves again on use.
    void delete_gl_objects();
    /// Gives up the records of every context.
    void release_contexts();
    /// Forgets `context` (asserting it was known).
    void remove_context(gl_context* context);
    /// Registers `context` as holding a record (asserting it was not known).
    void add_context(gl_context* context);

    std::uint64_t serial() const { return serial_; }

private:
    /// The current context's record with its GL name made; null without one.
    query_context_data* named_record();

    std::set<gl_context*> contexts_; // under the context-data lock
    std::uint64_t serial_;
};

/// At shutdown: logs and reports the queries still alive.
void check_leftover_queries();

} // namespace kesa::gl
