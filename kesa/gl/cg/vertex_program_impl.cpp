#include "kesa/gl/cg/vertex_program.h"

#include "kesa/gl/cg/cg_program_support.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

vertex_program::vertex_program() = default;

vertex_program::~vertex_program()
{
    if (!ready_)
        return;
    if (cg::is_program(program_))
        cg::destroy_program(program_);
    ready_ = false;
    if (owns_context_ && cg::is_context(context_))
        cg::destroy_context(context_);
}

void vertex_program::init()
{
    vertex_profile_ = cg::profile_gp4vp;
    KESA_ASSERT(cg::is_profile_supported(vertex_profile_) != 0, "cgGLIsProfileSupported( vertex_profile_ ) != 0");
    if (!cg::is_context(context_)) {
        context_ = cg::create_context();
        KESA_ASSERT(context_ != 0, "context_ != 0");
        owns_context_ = true;
    }
    ready_ = true;
}

void vertex_program::load(const std::string& source, const std::string& entry_point)
{
    if (!ready_)
        init();
    KESA_ASSERT(cg::is_context(context_) != 0, "cgIsContext( context_ ) != 0");
    parameters_.clear();
    parameter_names_.clear();

    cg::program_handle created = cg::create_program(context_, source, vertex_profile_, entry_point);
    if (created) {
        if (cg::is_program(program_))
            cg::destroy_program(program_);
        program_ = created;
    } else {
        log_error() << "Vertex shader compilation error:";
        log_error() << detail::listing_text(context_);
        KESA_ASSERT(false);
    }

    cg::load_program(program_);
    source_name_ = "[inlined program code]";
    entry_point_ = entry_point;
    for (cg::parameter_handle p = cg::first_parameter(program_); p; p = cg::next_parameter(p)) {
        const std::string name = cg::parameter_name(p);
        if (name.empty() || cg::parameter_variability(p) == cg::variability_constant)
            continue;
        const cg::type t = cg::parameter_type(p);
        if (t == cg::type_struct)
            continue;
        if (!detail::is_recorded_type(t, false)) {
            log_error() << "using unsupported parameter type: " << name;
            KESA_ASSERT(0);
            continue;
        }
        parameters_.push_back(p);
        parameter_names_[name] = p;
    }
    cg::get_error(); // a load of no program leaves an error nobody reads
}

void vertex_program::enable()
{
    cg::enable_profile(vertex_profile_);
    cg::bind_program(program_);
}

void vertex_program::disable() { cg::disable_profile(vertex_profile_); }

bool vertex_program::is_valid_parameter(int parameter_id) const
{
    return parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size());
}

cg::parameter_handle vertex_program::parameter(int parameter_id) const
{
    if (!KESA_ASSERT(is_valid_parameter(parameter_id), "is_valid_parameter( parameter_id )"))
        return 0;
    if (!KESA_ASSERT(parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size()),
                     "parameter_id >= 0 && parameter_id < static_cast< int >( parameters_.size() )"))
        return 0;
    return parameters_[static_cast<std::size_t>(parameter_id)];
}

void vertex_program::set_parameter(int parameter_id, float x)
{
    if (auto p = parameter(parameter_id))
        cg::set_parameter_1f(p, x);
}

void vertex_program::set_parameter2(int parameter_id, float x, float y)
{
    if (auto p = parameter(parameter_id))
        cg::set_parameter_2f(p, x, y);
}

void vertex_program::set_parameter4(int parameter_id, float x, float y, float z, float w)
{
    if (auto p = parameter(parameter_id))
        cg::set_parameter_4f(p, x, y, z, w);
}

void vertex_program::set_state_matrix(int parameter_id, cg::state_matrix matrix, cg::state_transform transform)
{
    if (auto p = parameter(parameter_id))
        cg::set_state_matrix_parameter(p, matrix, transform);
}

void vertex_program::set_matrix(int parameter_id, const double* values)
{
    if (auto p = parameter(parameter_id))
        cg::set_matrix_parameter_dr(p, values);
}

} // namespace kesa::gl
