// GPU timing sections of the GL layer. They cost a toggle read when unused,
// so they are opened only while the advanced option "GL Profilers" is on and
// the profiler records.
#pragma once

namespace kesa::gl {

/// Opens the GPU section `name` for the lifetime of the scope when toggle 51
/// ("GL Profilers") is on and the profiler is enabled; a section it opened is
/// always closed. `name` must outlive the scope (a string literal).
class gl_profile_scope {
public:
    explicit gl_profile_scope(const char* name);
    ~gl_profile_scope();
    gl_profile_scope(const gl_profile_scope&) = delete;
    gl_profile_scope& operator=(const gl_profile_scope&) = delete;

private:
    const char* name_ = nullptr; ///< set when the section was opened
};

} // namespace kesa::gl
