// A GL 4.5 vertex array object described once in direct-state-access terms
// (element buffer, vertex-buffer bindings, attribute formats) and realised
// as one VAO per GL context it is bound in: VAOs are not shared between
// contexts, so each context keeps its own record, made at the first bind
// there and brought up to date when the description has changed since.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "kesa/noncopyable.h"

namespace kesa::gl {

class gl_context;
class vertex_array;

/// One vertex array's VAO in one context; owned by that context's table.
class vertex_array_context_data {
public:
    /// Registers `context` with the array.
    vertex_array_context_data(gl_context& context, vertex_array& owner);
    /// Deletes the VAO (in its context, which is current) and, unless
    /// orphaned, unregisters the context from the array.
    ~vertex_array_context_data();
    vertex_array_context_data(const vertex_array_context_data&) = delete;
    vertex_array_context_data& operator=(const vertex_array_context_data&) = delete;

    gl_context* context_;
    vertex_array* owner_;
    std::uint64_t serial;  ///< the array's serial when the record was made
    bool orphaned = false; ///< given up by the array: never touches it
    std::int32_t revision; ///< the description last applied here
    std::uint32_t vao_ = 0;
    std::int32_t highest_binding_ = -1;
    std::int32_t highest_attribute_ = -1;
};

/// Edited and bound by one thread at a time; its records live in the
/// contexts and are only touched where their context is current.
class vertex_array : private noncopyable {
public:
    using context_data = vertex_array_context_data;

    struct buffer_binding {
        std::uint32_t buffer = 0;
        std::uint32_t offset = 0;
        std::int32_t stride = 0;
    };
    struct attribute_format {
        std::uint32_t binding = 0;
        std::int32_t count = 0;
        std::uint32_t type = 0;
        bool normalized = false;
        std::uint32_t relative_offset = 0;
    };

    vertex_array();
    /// Releases the record of every context: here at once where current,
    /// elsewhere by a command posted to that context.
    ~vertex_array();

    /// No element buffer, no bindings, no attributes.
    void clear();
    /// Each accessor counts as a change of the description.
    std::uint32_t& element_buffer();
    buffer_binding& vertex_buffer(std::uint32_t binding_index);
    attribute_format& attribute(std::uint32_t attribute_index);

    /// Binds this array's VAO of the current context (made or brought up to
    /// date first); reported and ignored without a context.
    void bind();
    /// Binds VAO 0.
    void unbind();
    /// Deletes the VAO of every context (here, or by a posted command); each
    /// is made again at its next bind there.
    void reset_contexts();

    /// At shutdown: a WARNING and an assertion report when arrays remain.
    static void report_leaks();
    static std::size_t live_count();

    std::int32_t revision() const { return revision_.load(); }
    std::uint64_t serial() const { return serial_; }
    /// Registers and forgets a context holding a record (under the
    /// context-data lock).
    void add_context(gl_context* context);
    void remove_context(gl_context* context);
    /// Applies the description to `record`'s VAO (its context is current).
    void apply(context_data& record) const;
    /// Deletes a record's VAO (its context is current).
    static void delete_vao(context_data& record);

private:
    /// The current context's record, up to date; null without a context.
    context_data* current_record();
    void release_contexts();

    std::atomic<std::int32_t> revision_{0};
    std::set<gl_context*> contexts_; // under the context-data lock
    std::uint32_t element_buffer_ = 0;
    std::map<std::uint32_t, buffer_binding> bindings_;
    std::map<std::uint32_t, attribute_format> attributes_;
    std::uint64_t serial_;
};

} // namespace kesa::gl
