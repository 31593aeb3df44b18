// GL diagnostics: the driver's debug messages, pending GL errors as text, a
// dump of the GL state, the one-time loading of the GL entry points, debug
// groups around drawing and the video-memory figures.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::gl {

/// The handler of the driver's debug messages (installed on debug contexts):
/// "GL> " and the message, at VERBOSE for performance, low-severity and
/// notification messages, at ERROR for the rest; with prompt-on-error set
/// an error also stops the calling thread on a message box until dismissed.
void gl_debug_callback(std::uint32_t source, std::uint32_t type, std::uint32_t id, std::uint32_t severity,
                       std::int32_t length, const char* message, const void* user_data);

namespace gl_tools {

/// Appends each pending GL error as "<code>=<name>" (space separated) to
/// `text`; stops at GL_NO_ERROR or when a code repeats. True when any was
/// appended.
bool append_errors(std::string& text);

/// Writes the current GL state (texture units, fixed-function arrays, bound
/// buffers and vertex bindings) to the standard output; leaves the state and
/// the active texture unit 0 as they were.
void dump_state();

/// Loads the GL entry points, once per process, with a context current.
/// True on that first success; later calls do nothing and return false.
bool init_glew();

/// Opens and closes a GL debug group when the GL options ask for them.
void push_debug_group(const char* name, std::uint32_t id);
void pop_debug_group();

/// Free and total video memory in KiB; 0 when the driver does not say.
double get_available_video_memory();
double get_total_video_memory();

/// Stall and prompt on a GL error (shown and persisted by the advanced options).
bool set_prompt_on_error(bool on); ///< returns the previous value
bool get_prompt_on_error();
/// Stored and persisted only: no handler acts on it.
bool set_break_on_error(bool on); ///< returns the previous value
bool get_break_on_error();

} // namespace gl_tools

/// A debug group for the lifetime of the scope (when the GL options ask for them).
class debug_group_guard {
public:
    debug_group_guard(const debug_group_guard&) = delete;
    debug_group_guard& operator=(const debug_group_guard&) = delete;
    ~debug_group_guard() { gl_tools::pop_debug_group(); }

private:
    friend debug_group_guard push_debug_group(const std::string& name, std::uint32_t id);
    debug_group_guard() = default;
};

/// Pushes a debug group named `name`; the returned guard pops it.
[[nodiscard]] debug_group_guard push_debug_group(const std::string& name, std::uint32_t id);

} // namespace kesa::gl
