// The OpenGL debug and context options kept with the advanced options.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::gl {

/// Debug-context request, debug-output filters and the GL version asked for.
/// The application shell sets it from its command line; the advanced options
/// hold it and show it.
class gl_debug_options {
public:
    bool get_debug_context() const { return debug_context_; }
    bool get_debug_output() const { return debug_output_; }
    bool get_verbose_messages() const { return verbose_messages_; }
    bool get_core_paths() const { return core_paths_; }
    bool get_debug_groups() const { return debug_groups_; }
    bool get_skip_fonts() const { return skip_fonts_; }
    std::uint32_t get_source_mask() const { return source_mask_; }
    std::uint32_t get_type_mask() const { return type_mask_; }
    std::uint32_t get_severity_mask() const { return severity_mask_; }
    std::int32_t get_major_version() const { return major_version_; }
    std::int32_t get_minor_version() const { return minor_version_; }

    void set_debug_context(bool on) { debug_context_ = on; }
    void set_verbose_messages(bool on) { verbose_messages_ = on; }
    void set_core_paths(bool on) { core_paths_ = on; }
    void set_debug_groups(bool on) { debug_groups_ = on; }
    void set_skip_fonts(bool on) { skip_fonts_ = on; }
    void set_version(std::int32_t major, std::int32_t minor)
    {
        major_version_ = major;
        minor_version_ = minor;
    }

    /// Sets debug output, then applies the filters.
    void set_debug_output(bool on);
    /// Set or clear one bit of a mask, then apply the filters.
    void set_source_bit(std::uint32_t bit, bool on);
    void set_type_bit(std::uint32_t bit, bool on);
    void set_severity_bit(std::uint32_t bit, bool on);

    /// Hands the filters to the current GL context; does nothing unless a
    /// debug context was requested and the debug-control entry point is loaded.
    void apply() const;

    /// "OpenGL (4.6)" or "OpenGL (4.6 debug)".
    std::string title() const;

private:
    bool debug_context_ = false;
    bool debug_output_ = false;
    bool verbose_messages_ = false;
    bool core_paths_ = false;
    bool debug_groups_ = false;
    bool skip_fonts_ = false;
    std::uint32_t source_mask_ = 63;
    std::uint32_t type_mask_ = 0x13F;
    std::uint32_t severity_mask_ = 3;
    std::int32_t major_version_ = 4;
    std::int32_t minor_version_ = 6;
};

} // namespace kesa::gl
