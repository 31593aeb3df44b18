// A stand-alone Cg fragment program: compiled from a source text and an entry
// point in a Cg context of its own, with its parameters addressed by their
// position in declaration order. Effects, renderers and converters hold these
// by value, load them on first use and keep the last good program when a
// later load fails.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kesa/gl/cg/cg_layer.h"

namespace kesa::gl {

/// One compiled Cg fragment program. Every operation needs the drawing
/// thread's GL context current.
class fragment_program {
public:
    fragment_program();
    ~fragment_program();
    fragment_program(const fragment_program&) = delete;
    fragment_program& operator=(const fragment_program&) = delete;

    /// Compiles, loads and collects the parameters; test `is_valid` after.
    /// A failed compilation keeps the program loaded before, if any.
    void load_program(const std::string& source, const std::string& entry_point);
    /// Destroys the program and the context this object made; back to empty.
    void unload();

    void enable();
    /// Disables the profile; the program stays bound to it.
    void disable();

    bool is_valid() const;
    bool is_valid_parameter(int parameter_id) const;

    /// Setters by parameter id. A bad id is reported by an assertion; a value
    /// that does not fit the parameter's type is logged and not set.
    void set_parameter(int parameter_id, float x);
    void set_parameter2(int parameter_id, float x, float y);
    void set_parameter3(int parameter_id, float x, float y, float z);
    void set_parameter4(int parameter_id, float x, float y, float z, float w);
    void set_parameter_array3(int parameter_id, long offset, long count, const float* values);
    void set_parameter_array4(int parameter_id, long offset, long count, const float* values);
    void set_state_matrix(int parameter_id, cg::state_matrix matrix, cg::state_transform transform);
    /// Row-major values of a 4x4 or 3x3 matrix.
    void set_matrix(int parameter_id, const double* values);
    void set_matrix_array(int parameter_id, long offset, long count, const double* values);
    /// Binds the GL texture to a 2D, rectangle or 3D sampler.
    void set_texture(int parameter_id, unsigned texture);

    const std::string& get_entry_point() const { return entry_point_; }
    const std::string& get_source_name() const { return source_name_; }

private:
    void init();
    cg::parameter_handle parameter(int parameter_id) const;
    /// The parameter, when the id is valid and its type one of `allowed`.
    cg::parameter_handle checked(int parameter_id, std::initializer_list<cg::type> allowed) const;
    bool holds_program() const;

    cg::context_handle context_ = 0;
    cg::profile fragment_profile_ = cg::profile_gp5fp;
    cg::program_handle program_ = 0;
    std::map<std::string, cg::parameter_handle> parameter_names_;
    std::vector<cg::parameter_handle> parameters_;
    std::string source_name_;
    std::string entry_point_;
    bool ready_ = false;
    bool owns_context_ = false;
};

} // namespace kesa::gl
