// GL contexts: creation on a window with a chosen pixel format and GL
// version, making current per thread with retries, buffer swaps with the GL
// hooks around them, shared object namespaces, commands posted to a context
// by other threads, and the per-context records of the GL objects that GL
// does not share between contexts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kesa/gl/context_data.h"
#include "kesa/gl/swap_group.h"

namespace kesa::gl {

namespace platform {
class native_window;
class native_context;
struct pixel_format_request;
} // namespace platform

class query;
struct query_context_data;
class framebuffer;
class framebuffer_context_data;
class vertex_array;
class vertex_array_context_data;

/// The pixel format a window's context asks for; other values act as 0.
enum context_type : std::int32_t {
    rgba8 = 0,       ///< 8 bits per channel RGBA (the system's own choice)
    rgba8_msaa4 = 1, ///< as 0 with 4 samples
    rgba16f = 2,     ///< floating-point RGBA, 16 bits per channel
    rgb10_a2 = 3,    ///< 10 bits per colour channel, 2 bits alpha
};

/// A native window, as the GL windows and contexts pass it around.
using window_handle = platform::native_window*;

/// The operations every GL context offers.
class gl_context_base {
public:
    virtual ~gl_context_base() = 0;
    /// Creates the context on `window` (a null window only applies the swap
    /// interval); `pixel_format` < 0 lets the window system choose.
    virtual void init(window_handle window, bool vsync, int pixel_format, bool make_current) = 0;
    /// Remembers `window` as this context's drawable; the format index of
    /// `type` on it, or -1.
    virtual int find_pixel_format(window_handle window, std::int32_t type) = 0;
    /// True when `other` shares this context's objects (sharing is chosen
    /// when a context is made); false when either context is missing.
    virtual bool share_lists(gl_context_base& other) = 0;
    /// Releases the GL context; the object can be initialised again.
    virtual void destroy_context() = 0;
    virtual bool join_swap_group(std::uint32_t group) = 0;
    virtual bool query_swap_group(std::uint32_t& group, std::uint32_t& barrier) = 0;
    virtual bool query_frame_count(std::uint32_t& count) = 0;
    virtual bool bind_swap_barrier(std::uint32_t group, std::uint32_t barrier) = 0;
    virtual bool reset_frame_count() = 0;
    virtual bool is_in_swap_group() const = 0;
    virtual bool is_bound_to_swap_barrier() const = 0;
    virtual bool make_current() = 0;
    virtual bool release_current() = 0;
    virtual bool swap_buffers() = 0;
    virtual bool get_swap_interval() = 0;
    virtual void set_swap_interval(bool vsync) = 0;
    virtual window_handle get_display_context() const = 0;
    virtual platform::native_context* get_render_context() const = 0;
};

/// One GL context on one window's drawable, current on at most one thread.
class gl_context : public gl_context_base {
public:
    gl_context();
    ~gl_context() override;
    gl_context(const gl_context&) = delete;
    gl_context& operator=(const gl_context&) = delete;

    void init(window_handle window, bool vsync, int pixel_format, bool make_current) override;
    int find_pixel_format(window_handle window, std::int32_t type) override;
    bool share_lists(gl_context_base& other) override;
    void destroy_context() override;
    bool join_swap_group(std::uint32_t group) override;
    bool query_swap_group(std::uint32_t& group, std::uint32_t& barrier) override;
    bool query_frame_count(std::uint32_t& count) override;
    bool bind_swap_barrier(std::uint32_t group, std::uint32_t barrier) override;
    bool reset_frame_count() override;
    bool is_in_swap_group() const override { return swap_group_.is_in_swap_group(); }
    bool is_bound_to_swap_barrier() const override { return swap_group_.is_bound_to_swap_barrier(); }
    /// The highest swap group and barrier the driver offers; 0 without the extension.
    static std::uint32_t s_max_swap_group() { return swap_group::get_max_swap_group(); }
    static std::uint32_t s_max_swap_barrier() { return swap_group::get_max_swap_barrier(); }
    /// Up to 10 immediate attempts; on success the context is the calling
    /// thread's and its posted commands run.
    bool make_current() override;
    /// Runs the posted commands, then releases the calling thread's context.
    bool release_current() override;
    /// Runs the posted commands and swaps, raising `before_swap`, then
    /// `after_swap` and `after_swap_last` (also when the swap fails).
    bool swap_buffers() override;
    bool get_swap_interval() override;
    void set_swap_interval(bool vsync) override;
    window_handle get_display_context() const override { return display_context_.get(); }
    platform::native_context* get_render_context() const override { return render_context_.get(); }

    /// The context made current on the calling thread through `make_current`.
    static gl_context* get_current_context();
    /// True when the calling thread's GL context is the one that swapped last.
    static bool is_current_context_main();
    /// False with "Force LDR timeline" on; else whether the calling thread's
    /// context has a deep-colour pixel format.
    static bool is_deep_color_usable();
    /// A new context of `type` on the first GL window (or, with no window, on
    /// the drawable of the calling thread's context), sharing the first
    /// window's objects; not current on the calling thread's map afterwards.
    /// Null when there is no window and no current context.
    static std::unique_ptr<gl_context> create_shared(std::int32_t type);
    /// Number of constructed, not yet destroyed contexts.
    static int live_context_count();

    /// Queues `command` to run on a thread where this context is current
    /// (at its next swap, release or make-current). Dropped, with an error
    /// logged, when the context has no GL context.
    void post_command(std::function<void()> command);
    /// Runs the queued commands in posting order; commands they post wait
    /// for the next call.
    void run_commands();

    /// This context's record of `q`, made on first use.
    query_context_data* get_query_data(query& q);
    /// Drops this context's record of `q` (deleting its GL object here);
    /// false, with an assertion report, when there is none.
    bool release_query_data(query& q);

    /// This context's record of `fb`, made on first use.
    framebuffer_context_data* get_framebuffer_data(framebuffer& fb);
    /// This context's record of `fb`, or null.
    framebuffer_context_data* find_framebuffer_data(const framebuffer* fb) const;
    /// Drops this context's record of `fb` (deleting its GL objects here,
    /// where this context is current); false, with an assertion report,
    /// when there is none.
    bool release_framebuffer_data(framebuffer& fb);
    /// Drops the record made for the framebuffer of that address and serial,
    /// when it is still here (a later framebuffer at the address keeps its own).
    bool release_posted_framebuffer_data(const framebuffer* fb, std::uint64_t serial);
    /// Deletes the GL objects of this context's framebuffer records (only
    /// those of managed framebuffers with `only_managed`); the records stay
    /// and make new objects at their next bind. This context is current.
    void release_framebuffers(bool only_managed);

    /// This context's record of `va`, made on first use.
    vertex_array_context_data* get_vertex_array_data(vertex_array& va);
    /// This context's record of `va`, or null.
    vertex_array_context_data* find_vertex_array_data(const vertex_array* va) const;
    /// Drops this context's record of `va` (deleting its VAO here, where
    /// this context is current); false, with an assertion report, when
    /// there is none.
    bool release_vertex_array_data(vertex_array& va);
    /// Drops the record made for the vertex array of that address and
    /// serial, when it is still here.
    bool release_posted_vertex_array_data(const vertex_array* va, std::uint64_t serial);

    /// The innermost managed framebuffer bound in this context (kept by the
    /// framebuffers).
    framebuffer_context_data* bound_framebuffer() const { return bound_framebuffer_; }
    void set_bound_framebuffer(framebuffer_context_data* record) { bound_framebuffer_ = record; }

    bool is_deep_color() const { return deep_color_.load(); }
    void set_deep_color(bool on) { deep_color_.store(on); }

private:
    friend class query;
    void release_gl();
    bool release_posted_query_data(const query* q, std::uint64_t serial);
    bool create_full_context(window_handle window);
    /// Resolves the swap-group entry points for this context's drawable.
    void load_swap_group_extension();

    std::shared_ptr<platform::native_window> display_context_;
    std::unique_ptr<platform::native_context> render_context_;
    swap_group swap_group_;
    std::atomic<bool> deep_color_{false};
    std::recursive_mutex commands_mutex_;
    std::vector<std::function<void()>> commands_;
    framebuffer_context_data* bound_framebuffer_ = nullptr;
    context_data_map<framebuffer, framebuffer_context_data> context_data_fb_;
    context_data_map<query, query_context_data> context_data_query_;
    context_data_map<vertex_array, vertex_array_context_data> context_data_va_;
    bool swap_control_ = false;
};

/// The pixel-format attributes a context type asks for.
platform::pixel_format_request pixel_format_attributes(std::int32_t type);

/// The format index of `type` found through a temporary hidden window;
/// -1 for type 0 (the window system chooses) or when none fits.
int pixel_format_for_type(std::int32_t type);

/// Runs `step` on the record of `object` in each of `contexts`: at once in
/// the calling thread's context, elsewhere by a command posted to that
/// context, which finds the record by the object's address and serial (an
/// object made later at the address is never touched).
template <class Object, class Record, class Step>
void visit_object_records(const Object& object, const std::set<gl_context*>& contexts,
                          Record* (gl_context::*find)(const Object*) const, Step step)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    gl_context* current = gl_context::get_current_context();
    for (gl_context* context : contexts) {
        if (context == current) {
            if (Record* record = (context->*find)(&object))
                step(*record);
            continue;
        }
        const Object* address = &object;
        const std::uint64_t serial = object.serial();
        context->post_command([address, serial, find, step] {
            gl_context* here = gl_context::get_current_context();
            if (!here)
                return;
            std::lock_guard<std::recursive_mutex> data_lock(detail::context_data_mutex());
            if (Record* record = (here->*find)(address); record && record->serial == serial)
                step(*record);
        });
    }
}

/// Gives up the records of `object` in every context of `contexts` (emptied):
/// released at once in the calling thread's context; elsewhere marked
/// orphaned and released by a command posted to that context.
template <class Object, class Record>
void release_object_records(Object& object, std::set<gl_context*>& contexts,
                            Record* (gl_context::*find)(const Object*) const, bool (gl_context::*release)(Object&),
                            bool (gl_context::*release_posted)(const Object*, std::uint64_t))
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    gl_context* current = gl_context::get_current_context();
    while (!contexts.empty()) {
        gl_context* context = *contexts.begin();
        if (context == current) {
            (context->*release)(object);
        } else {
            if (Record* record = (context->*find)(&object); record && record->serial == object.serial())
                record->orphaned = true;
            object.remove_context(context);
            const Object* address = &object;
            const std::uint64_t serial = object.serial();
            context->post_command(
                [context, address, serial, release_posted] { (context->*release_posted)(address, serial); });
        }
        contexts.erase(context); // whatever happened above, never visit it again
    }
}

namespace gl_context_window_system {
/// The format index of `type` on the window system, or -1 (logged).
int check_format(window_handle window, std::int32_t type);
} // namespace gl_context_window_system

} // namespace kesa::gl
