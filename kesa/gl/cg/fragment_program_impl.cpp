#include "kesa/gl/cg/fragment_program.h"

#include <cstdio>
#include <iostream>

#include "kesa/gl/cg/cg_program_support.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

fragment_program::fragment_program() = default;

fragment_program::~fragment_program()
{
    if (ready_ && program_)
        unload();
    // A context made by a load that never produced a program is ours too.
    if (ready_ && owns_context_ && cg::is_context(context_))
        cg::destroy_context(context_);
}

void fragment_program::init()
{
    KESA_ASSERT(cg::is_profile_supported(fragment_profile_) != 0, "cgGLIsProfileSupported( fragment_profile_ ) != 0");
    if (cg::is_context(context_)) {
        ready_ = true; // borrowed: not ours to destroy
        return;
    }
    context_ = cg::create_context();
    KESA_ASSERT(context_ != 0, "context_ != 0");
    ready_ = true;
    owns_context_ = true;
}

bool fragment_program::holds_program() const { return program_ != 0 && cg::is_program(program_); }

void fragment_program::load_program(const std::string& source, const std::string& entry_point)
{
    if (!ready_)
        init();
    KESA_ASSERT(cg::is_context(context_) != 0, "cgIsContext( context_ ) != 0");
    parameters_.clear();
    parameter_names_.clear();

    cg::program_handle created = cg::create_program(context_, source, fragment_profile_, entry_point);
    if (created) {
        if (holds_program())
            cg::destroy_program(program_);
        program_ = created;
    } else {
        log_error() << "Fragment shader compilation error:";
        log_error() << detail::listing_text(context_);
        // Only a program that still exists counts: after `unload` the old
        // handle names a destroyed program.
        if (!holds_program()) {
            // Program texts are kept as plain text here: there is no stored
            // form to unscramble and try again, so the failure is final.
            const cg::error e = cg::get_error();
            log_error() << "unable to create fragment program:\n"
                        << entry_point << "\n"
                        << "Cg Error # :" << static_cast<int>(e) << " : " << cg::error_string(e) << "\n"
                        << "Compiler Error:" << detail::listing_text(context_) << "\n";
            return;
        }
    }

    cg::load_program(program_);
    if (!cg::is_program_loaded(program_)) {
        const cg::error e = cg::get_error();
        log_error() << "unable to load fragment program:\n"
                    << entry_point << "\n"
                    << "Cg Error # : " << static_cast<int>(e) << " : " << cg::error_string(e);
        unload();
        return;
    }
    source_name_ = "[inlined program code]";
    entry_point_ = entry_point;

    for (cg::parameter_handle p = cg::first_parameter(program_); p; p = cg::next_parameter(p)) {
        if (!cg::is_parameter(p)) {
            char handle[32];
            std::snprintf(handle, sizeof handle, "%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(p)));
            log_error() << "load_program( ) aborting. Parameter " << handle << " is invalid\n"
                        << "entry_point : " << entry_point;
            if (!parameter_names_.empty())
                log_info() << "Here are the names of the parameters I was able to find. ";
            for (const auto& [name, handle_of_name] : parameter_names_)
                log_info() << "\t" << name << "\n";
            unload();
            return;
        }
        const std::string name = cg::parameter_name(p);
        if (name.empty() || cg::parameter_variability(p) == cg::variability_constant)
            continue;
        const cg::type t = cg::parameter_type(p);
        if (t == cg::type_struct)
            continue;
        if (!detail::is_recorded_type(t, true)) {
            std::cout << "using unsupported parameter type: " << name << " (type=" << static_cast<int>(t) << ")\n";
            continue;
        }
        parameters_.push_back(p);
        parameter_names_[name] = p;
    }
}

void fragment_program::unload()
{
    if (!ready_ || !program_)
        return;
    parameters_.clear();
    parameter_names_.clear();
    if (cg::is_program(program_))
        cg::destroy_program(program_);
    if (owns_context_ && cg::is_context(context_))
        cg::destroy_context(context_);
    ready_ = false;
}

void fragment_program::enable()
{
    cg::enable_profile(fragment_profile_);
    cg::bind_program(program_);
}

void fragment_program::disable() { cg::disable_profile(fragment_profile_); }

bool fragment_program::is_valid() const { return ready_ && holds_program(); }

bool fragment_program::is_valid_parameter(int parameter_id) const
{
    return parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size());
}

cg::parameter_handle fragment_program::parameter(int parameter_id) const
{
    if (!KESA_ASSERT(parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size()),
                     "parameter_id >= 0 && parameter_id < static_cast< int >( parameters_.size() )"))
        return 0;
    return parameters_[static_cast<std::size_t>(parameter_id)];
}

cg::parameter_handle fragment_program::checked(int parameter_id, std::initializer_list<cg::type> allowed) const
{
    if (!KESA_ASSERT(is_valid_parameter(parameter_id), "is_valid_parameter( parameter_id )"))
        return 0;
    cg::parameter_handle p = parameter(parameter_id);
    if (allowed.size() == 0)
        return p;
    const cg::type t = cg::parameter_type(p);
    for (cg::type a : allowed) {
        if (a == t)
            return p;
    }
    log_error() << "unable to set fragment_program parameter in : " << entry_point_ << "\n";
    return 0;
}

void fragment_program::set_parameter(int parameter_id, float x)
{
    if (auto p = checked(parameter_id, {cg::type_float}))
        cg::set_parameter_1f(p, x);
}

void fragment_program::set_parameter2(int parameter_id, float x, float y)
{
    if (auto p = checked(parameter_id, {cg::type_float2}))
        cg::set_parameter_2f(p, x, y);
}

void fragment_program::set_parameter3(int parameter_id, float x, float y, float z)
{
    if (auto p = checked(parameter_id, {cg::type_float3}))
        cg::set_parameter_3f(p, x, y, z);
}

void fragment_program::set_parameter4(int parameter_id, float x, float y, float z, float w)
{
    if (auto p = checked(parameter_id, {cg::type_float4}))
        cg::set_parameter_4f(p, x, y, z, w);
}

void fragment_program::set_parameter_array3(int parameter_id, long offset, long count, const float* values)
{
    if (auto p = checked(parameter_id, {}))
        cg::set_parameter_array_3f(p, offset, count, values);
}

void fragment_program::set_parameter_array4(int parameter_id, long offset, long count, const float* values)
{
    if (auto p = checked(parameter_id, {}))
        cg::set_parameter_array_4f(p, offset, count, values);
}

void fragment_program::set_state_matrix(int parameter_id, cg::state_matrix matrix, cg::state_transform transform)
{
    if (auto p = checked(parameter_id, {cg::type_float4x4, cg::type_float3x3}))
        cg::set_state_matrix_parameter(p, matrix, transform);
}

void fragment_program::set_matrix(int parameter_id, const double* values)
{
    if (auto p = checked(parameter_id, {cg::type_float4x4, cg::type_float3x3}))
        cg::set_matrix_parameter_dr(p, values);
}

void fragment_program::set_matrix_array(int parameter_id, long offset, long count, const double* values)
{
    if (auto p = checked(parameter_id, {}))
        cg::set_matrix_parameter_array_dr(p, offset, count, values);
}

void fragment_program::set_texture(int parameter_id, unsigned texture)
{
    if (auto p = checked(parameter_id, {cg::type_sampler2d, cg::type_sampler_rect, cg::type_sampler3d})) {
        cg::set_texture_parameter(p, texture);
        cg::enable_texture_parameter(p);
    }
}

} // namespace kesa::gl
