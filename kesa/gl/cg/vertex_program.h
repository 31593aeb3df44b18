// A stand-alone Cg vertex program: compiled from a source text and an entry
// point in a Cg context of its own, with its parameters addressed by their
// position in declaration order. Users load it once (while `is_loaded` is
// false), then enable it, set parameters by id, draw and disable it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kesa/gl/cg/cg_layer.h"

namespace kesa::gl {

/// One compiled Cg vertex program. Every operation needs the drawing
/// thread's GL context current.
class vertex_program {
public:
    vertex_program();
    ~vertex_program();
    vertex_program(const vertex_program&) = delete;
    vertex_program& operator=(const vertex_program&) = delete;

    /// Compiles, loads and collects the parameters. After the first call the
    /// object counts as loaded, even when compilation failed.
    void load(const std::string& source, const std::string& entry_point);
    bool is_loaded() const { return ready_; }

    void enable();
    /// Disables the profile; the program stays bound to it.
    void disable();

    bool is_valid_parameter(int parameter_id) const;

    /// Setters by parameter id; a bad id is reported by an assertion.
    void set_parameter(int parameter_id, float x);
    void set_parameter2(int parameter_id, float x, float y);
    void set_parameter4(int parameter_id, float x, float y, float z, float w);
    void set_state_matrix(int parameter_id, cg::state_matrix matrix, cg::state_transform transform);
    /// Row-major values of a 4x4 or 3x3 matrix.
    void set_matrix(int parameter_id, const double* values);

    const std::string& get_entry_point() const { return entry_point_; }

private:
    void init();
    cg::parameter_handle parameter(int parameter_id) const;

    cg::context_handle context_ = 0;
    cg::profile vertex_profile_ = cg::profile_unknown;
    cg::program_handle program_ = 0;
    std::map<std::string, cg::parameter_handle> parameter_names_;
    std::vector<cg::parameter_handle> parameters_;
    std::string source_name_;
    std::string entry_point_;
    bool ready_ = false;
    bool owns_context_ = false;
};

} // namespace kesa::gl
