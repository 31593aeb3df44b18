#include "kesa/gl/vertex_array.h"

#include <GL/glew.h>

#include <mutex>

#include "kesa/gl/context_data.h"
#include "kesa/gl/gl_context.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

struct live_arrays {
    std::recursive_mutex mutex;
    std::set<vertex_array*> all;
};

live_arrays& live()
{
    static auto* l = new live_arrays();
    return *l;
}

} // namespace

// ---------------------------------------------------------------------------
// vertex_array_context_data

vertex_array_context_data::vertex_array_context_data(gl_context& context, vertex_array& owner)
    : context_(&context), owner_(&owner), serial(owner.serial()), revision(owner.revision())
{
    owner.add_context(&context);
}

vertex_array_context_data::~vertex_array_context_data()
{
    vertex_array::delete_vao(*this);
    if (!orphaned)
        owner_->remove_context(context_);
}

// ---------------------------------------------------------------------------
// vertex_array

vertex_array::vertex_array() : serial_(detail::next_object_serial())
{
    auto& l = live();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    l.all.insert(this);
}

vertex_array::~vertex_array()
{
    release_contexts();
    auto& l = live();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    l.all.erase(this);
}

void vertex_array::clear()
{
    element_buffer_ = 0;
    bindings_.clear();
    attributes_.clear();
    revision_.fetch_add(1);
}

std::uint32_t& vertex_array::element_buffer()
{
    revision_.fetch_add(1);
    return element_buffer_;
}

vertex_array::buffer_binding& vertex_array::vertex_buffer(std::uint32_t binding_index)
{
    revision_.fetch_add(1);
    return bindings_[binding_index];
}

vertex_array::attribute_format& vertex_array::attribute(std::uint32_t attribute_index)
{
    revision_.fetch_add(1);
    return attributes_[attribute_index];
}

vertex_array::context_data* vertex_array::current_record()
{
    gl_context* context = gl_context::get_current_context();
    if (!KESA_ASSERT(context))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    context_data* record = context->get_vertex_array_data(*this);
    const std::int32_t revision = revision_.load();
    if (record->revision != revision) {
        apply(*record);
        record->revision = revision;
    }
    return record;
}

void vertex_array::apply(context_data& record) const
{
    KESA_ASSERT(record.context_ == gl_context::get_current_context());
    if (record.vao_ == 0) {
        glCreateVertexArrays(1, &record.vao_);
    } else {
        // Undo every index up to the highest applied, gaps included.
        for (std::int32_t i = 0; i <= record.highest_attribute_; ++i)
            glDisableVertexArrayAttrib(record.vao_, static_cast<GLuint>(i));
        for (std::int32_t i = 0; i <= record.highest_binding_; ++i)
            glVertexArrayVertexBuffer(record.vao_, static_cast<GLuint>(i), 0, 0, 0);
        glVertexArrayElementBuffer(record.vao_, 0);
    }
    if (element_buffer_ != 0)
        glVertexArrayElementBuffer(record.vao_, element_buffer_);
    record.highest_binding_ = -1;
    for (const auto& [index, binding] : bindings_) {
        glVertexArrayVertexBuffer(record.vao_, index, binding.buffer, static_cast<GLintptr>(binding.offset),
                                  binding.stride);
        record.highest_binding_ = static_cast<std::int32_t>(index);
    }
    record.highest_attribute_ = -1;
    for (const auto& [index, format] : attributes_) {
        glEnableVertexArrayAttrib(record.vao_, index);
        glVertexArrayAttribFormat(record.vao_, index, format.count, format.type,
                                  format.normalized ? GL_TRUE : GL_FALSE, format.relative_offset);
        glVertexArrayAttribBinding(record.vao_, index, format.binding);
        record.highest_attribute_ = static_cast<std::int32_t>(index);
    }
}

void vertex_array::bind()
{
    context_data* record = current_record();
    if (!record)
        return;
    if (record->vao_ == 0)
        apply(*record);
    KESA_ASSERT(record->context_ == gl_context::get_current_context());
    glBindVertexArray(record->vao_);
}

void vertex_array::unbind()
{
    if (current_record())
        glBindVertexArray(0);
}

void vertex_array::delete_vao(context_data& record)
{
    KESA_ASSERT(record.context_ == gl_context::get_current_context());
    if (record.vao_ != 0)
        glDeleteVertexArrays(1, &record.vao_);
    record.vao_ = 0;
}

void vertex_array::reset_contexts()
{
    visit_object_records(*this, contexts_, &gl_context::find_vertex_array_data, delete_vao);
}

void vertex_array::release_contexts()
{
    release_object_records(*this, contexts_, &gl_context::find_vertex_array_data,
                           &gl_context::release_vertex_array_data, &gl_context::release_posted_vertex_array_data);
}

void vertex_array::add_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void vertex_array::remove_context(gl_context* context)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    KESA_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

void vertex_array::report_leaks()
{
    auto& l = live();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (l.all.empty())
        return;
    log_warning() << "Left with " << l.all.size() << " vertex arrays.";
    KESA_ASSERT(false);
}

std::size_t vertex_array::live_count()
{
    auto& l = live();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    return l.all.size();
}

} // namespace kesa::gl
