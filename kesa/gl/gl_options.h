// The GL options: debug context and debug output with its message filter,
// the GL version to ask for, and the switches the rest of the GL layer reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kesa::gl {

/// Held by the advanced options (`config_singleton::get_gl_debug_options`).
/// The command line sets it before any context exists; the advanced-options
/// panel changes it at run time. Every field is read and written whole, from
/// any thread. Debug context and version only affect contexts initialised
/// afterwards; the filter takes effect at once on the calling thread's
/// current context and on other contexts at their next initialisation.
class gl_options {
public:
    /// Bits of the source mask, in this order: API, window system, shader
    /// compiler, third party, application, other.
    static constexpr std::uint32_t source_count = 6;
    /// Bits of the type mask: error, deprecated behaviour, undefined
    /// behaviour, portability, performance, marker, push group, pop group, other.
    static constexpr std::uint32_t type_count = 9;
    /// Bits of the severity mask: high, medium, low, notification.
    static constexpr std::uint32_t severity_count = 4;

    /// Store the flag, then `apply_debug_filter`.
    void set_debug_context(bool on);
    void set_debug_output(bool on);
    /// Set or clear the given bits of a mask, then `apply_debug_filter`.
    void set_source(std::uint32_t bits, bool on);
    void set_type(std::uint32_t bits, bool on);
    void set_severity(std::uint32_t bits, bool on);
    /// True when all given bits are set.
    bool has_source(std::uint32_t bits) const { return (source_mask_.load() & bits) == bits; }
    bool has_type(std::uint32_t bits) const { return (type_mask_.load() & bits) == bits; }
    bool has_severity(std::uint32_t bits) const { return (severity_mask_.load() & bits) == bits; }

    void set_version(std::int32_t major, std::int32_t minor);
    void set_use_core_paths(bool on) { use_core_paths_.store(on); }
    void set_verbose(bool on) { verbose_.store(on); }
    void set_use_debug_groups(bool on) { use_debug_groups_.store(on); }
    void set_skip_fonts(bool on) { skip_fonts_.store(on); }

    bool get_debug_context() const { return debug_context_.load(); }
    bool get_debug_output() const { return debug_output_.load(); }
    std::uint32_t get_source_mask() const { return source_mask_.load(); }
    std::uint32_t get_type_mask() const { return type_mask_.load(); }
    std::uint32_t get_severity_mask() const { return severity_mask_.load(); }
    std::int32_t get_major_version() const { return major_version_.load(); }
    std::int32_t get_minor_version() const { return minor_version_.load(); }
    bool get_use_core_paths() const { return use_core_paths_.load(); }
    bool get_verbose() const { return verbose_.load(); }
    bool get_use_debug_groups() const { return use_debug_groups_.load(); }
    bool get_skip_fonts() const { return skip_fonts_.load(); }

    /// Hands the filter to the calling thread's current context: nothing
    /// unless a debug context is asked for and the debug-control entry point
    /// is loaded; everything off without debug output; otherwise everything
    /// on, then each source, type and severity whose bit is clear off.
    void apply_debug_filter() const;

    /// "OpenGL (4.6)", or "OpenGL (4.6 debug)" with a debug context.
    std::string describe() const;

private:
    std::atomic<bool> debug_context_{false};
    std::atomic<bool> debug_output_{false};
    std::atomic<std::uint32_t> source_mask_{63};
    std::atomic<std::uint32_t> type_mask_{319};
    std::atomic<std::uint32_t> severity_mask_{3};
    std::atomic<std::int32_t> major_version_{4};
    std::atomic<std::int32_t> minor_version_{6};
    std::atomic<bool> use_core_paths_{false};
    std::atomic<bool> verbose_{false};
    std::atomic<bool> use_debug_groups_{false};
    std::atomic<bool> skip_fonts_{false};
};

/// The process's GL options (those of the advanced options).
gl_options& get_gl_options();

} // namespace kesa::gl
