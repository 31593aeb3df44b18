// The Cg shader runtime as this platform provides it: a small layer of our
// own with the operations the program classes expect of the runtime
// (contexts, programs from source and entry point, parameters walked in
// declaration order, profiles bound per stage, values, matrices and textures
// set on parameters). A Cg program is compiled from the GLSL 4.50 translation
// registered for its source and entry point (kesa/gl/cg/cg_translation.h);
// a source without a translation fails to compile with a listing that says so.
//
// Handles are plain numbers that are never reused, so that asking about a
// destroyed context, program or parameter is always safe and answers false.
// Every operation that touches GL needs a current GL context; the active
// programs are tracked per thread, as a context is current on one thread.
// A program's GL objects belong to the share group of the context it was
// created in, as a loaded Cg program belongs to its GL context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesa::gl::cg {

using context_handle = std::uint32_t;   ///< 0 = none
using program_handle = std::uint32_t;   ///< 0 = none
using parameter_handle = std::uint64_t; ///< 0 = none

/// Program profiles: the stage a program runs in.
enum profile : std::int32_t {
    profile_unknown = 0,
    profile_gp4vp = 7011,
    profile_gp5fp = 7017,
    profile_gp5vp = 7018,
    profile_gp5gp = 7019,
};

/// Parameter types (the values programs and logs use).
enum type : std::int32_t {
    type_unknown = 0,
    type_struct = 1,
    type_array = 2,
    type_half = 1025,
    type_half2 = 1026,
    type_half3 = 1027,
    type_half4 = 1028,
    type_float = 1045,
    type_float2 = 1046,
    type_float3 = 1047,
    type_float4 = 1048,
    type_float2x2 = 1054,
    type_float3x3 = 1059,
    type_float4x4 = 1064,
    type_sampler1d = 1065,
    type_sampler2d = 1066,
    type_sampler3d = 1067,
    type_sampler_rect = 1068,
    type_sampler_cube = 1069,
    type_int = 1093,
    type_bool = 1114,
};

/// How a parameter's value varies.
enum variability : std::int32_t {
    variability_unknown = 0,
    variability_varying = 4101,
    variability_uniform = 4102,
    variability_constant = 4103,
};

/// Errors kept per thread until `get_error` reads them.
enum error : std::int32_t {
    error_none = 0,
    error_compile = 1,
    error_invalid_context = 2,
    error_invalid_program = 3,
    error_invalid_parameter = 4,
    error_invalid_profile = 5,
    error_program_load = 6,
    error_program_bind = 7,
    error_parameter_type = 8,
    error_not_loaded = 9,
};

/// The fixed-function matrices `set_state_matrix_parameter` reads.
enum state_matrix : std::int32_t {
    state_matrix_modelview = 4,
    state_matrix_projection = 5,
    state_matrix_texture = 6,
    state_matrix_modelview_projection = 7,
};

/// What is done to a state matrix before it is set.
enum state_transform : std::int32_t {
    state_transform_identity = 12,
    state_transform_transpose = 13,
    state_transform_inverse = 14,
    state_transform_inverse_transpose = 15,
};

/// True for the sampler and texture types.
bool is_sampler_type(std::int32_t t);

context_handle create_context();
/// Destroys the context and every program made in it.
void destroy_context(context_handle c);
bool is_context(context_handle c);
/// The compiler's (or linker's) messages of the context's last compile or
/// load; empty when there were none.
std::string last_listing(context_handle c);

/// Compiles the program's GLSL translation for the profile's stage. 0 on
/// failure (error_compile; the listing tells why).
program_handle create_program(context_handle c, std::string_view source, profile p, std::string_view entry_point);
void destroy_program(program_handle p);
bool is_program(program_handle p);
/// Links the program on its own; on failure error_program_load is raised.
void load_program(program_handle p);
bool is_program_loaded(program_handle p);

/// Reads and clears the calling thread's last error.
error get_error();
const char* error_string(error e);

/// The program's parameters in declaration order; 0 after the last.
parameter_handle first_parameter(program_handle p);
parameter_handle next_parameter(parameter_handle prm);
bool is_parameter(parameter_handle prm);
std::string parameter_name(parameter_handle prm);
type parameter_type(parameter_handle prm);
variability parameter_variability(parameter_handle prm);

bool is_profile_supported(profile p);
void enable_profile(profile p);
void disable_profile(profile p);
/// Makes the program its stage's bound program; it runs while its profile
/// is enabled.
void bind_program(program_handle p);
void unbind_program(profile p);

void set_parameter_1f(parameter_handle prm, float x);
void set_parameter_2f(parameter_handle prm, float x, float y);
void set_parameter_3f(parameter_handle prm, float x, float y, float z);
void set_parameter_4f(parameter_handle prm, float x, float y, float z, float w);
/// `count` elements of an array parameter from element `offset`, 3 or 4
/// floats each.
void set_parameter_array_3f(parameter_handle prm, long offset, long count, const float* values);
void set_parameter_array_4f(parameter_handle prm, long offset, long count, const float* values);
/// A whole matrix, row-major (`_fr`, `_dr`) or column-major (`_fc`).
void set_matrix_parameter_fr(parameter_handle prm, const float* values);
void set_matrix_parameter_fc(parameter_handle prm, const float* values);
void set_matrix_parameter_dr(parameter_handle prm, const double* values);
void set_matrix_parameter_array_dr(parameter_handle prm, long offset, long count, const double* values);
/// One of the current fixed-function matrices, transformed.
void set_state_matrix_parameter(parameter_handle prm, state_matrix m, state_transform t);

/// The GL texture name a sampler parameter reads while enabled.
void set_texture_parameter(parameter_handle prm, unsigned texture);
void enable_texture_parameter(parameter_handle prm);
void disable_texture_parameter(parameter_handle prm);

} // namespace kesa::gl::cg
