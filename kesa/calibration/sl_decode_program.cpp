// The decoding program of the structured-light pass: the GLSL 4.50
// translation of the Cg fragment program, registered under its name. One
// fragment per camera pixel samples every slice of the stack, thresholds or
// compares pattern/inverse pairs, and turns the Gray codes into projector
// code positions.
#include "kesa/calibration/sl_decode_program.h"

#include "kesa/gl/cg/cg_translation.h"

namespace kesa::calibration {

namespace {

const char* const decode_glsl = R"glsl(#version 450 compatibility
layout(location = 0) out vec4 color_out;
uniform sampler3D input_tex_3d;
uniform vec3 input_tex_size;
uniform vec4 params;
uniform vec2 white_black_iteration;

float level(vec2 uv, int slice)
{
    vec3 c = texture(input_tex_3d, vec3(uv, (float(slice) + 0.5) / input_tex_size.z)).rgb;
    return (c.r + c.g + c.b) / 3.0;
}

uint gray_to_binary(uint c)
{
    c ^= c >> 1u;
    c ^= c >> 2u;
    c ^= c >> 4u;
    c ^= c >> 8u;
    c ^= c >> 16u;
    return c;
}

void main()
{
    vec2 uv = gl_FragCoord.xy / input_tex_size.xy;
    float r = params.x;
    float t = params.y;
    int n = int(floor(params.z + 0.5));
    int h = n / 2;
    int mode = int(floor(params.w + 0.5));
    int depth = int(floor(input_tex_size.z + 0.5));
    uint code_x = 0u;
    uint code_y = 0u;
    float z = 0.0;
    float m = 1.0;
    if (mode == 2 || mode == 3) {
        for (int i = 0; i < n; i += 2) {
            float a = level(uv, i);
            float b = level(uv, i + 1);
            if (mode == 2) {
                if ((i % h) > h / 2) {
                    if (t <= 0.0)
                        m = min(m, abs(b - a));
                    else if (abs(b - a) < t)
                        z = 1.0;
                }
                if (a > b) {
                    if (i < h)
                        code_x |= 1u << uint(i / 2);
                    else
                        code_y |= 1u << uint((i - h) / 2);
                }
            } else {
                z += abs(b - a) / float(n / 2);
                if (a > b)
                    code_x |= 1u << uint(i / 2);
                if (t <= 0.0)
                    m = z;
            }
        }
    } else {
        int white = int(floor(white_black_iteration.x + 0.5));
        int black = int(floor(white_black_iteration.y + 0.5));
        float high = level(uv, white);
        float low = level(uv, black);
        if (abs(high - low) < t) {
            z = 1.0;
        } else {
            float mid = 0.7 * high + 0.3 * low;
            for (int i = 0; i < n; ++i) {
                int frame = i;
                if (mode == 1 && i >= n / 2)
                    frame += (depth - n - 2) / 2;
                if (level(uv, frame) > mid) {
                    if (i < h)
                        code_x |= 1u << uint(i);
                    else
                        code_y |= 1u << uint(i - h);
                }
            }
        }
    }
    code_x = gray_to_binary(code_x);
    code_y = gray_to_binary(code_y);
    vec2 position = vec2(0.0);
    if (!(params.w < 2.5 && z == 1.0))
        position = (vec2(float(code_x), float(code_y)) + 0.5) / r;
    if (t <= 0.0)
        z = m;
    color_out = vec4(position, z, 1.0);
}
)glsl";

gl::cg_translation make_decode()
{
    using gl::cg_parameter_decl;
    const auto uniform = gl::cg::variability_uniform;
    return {decode_program_name,
            "",
            "main",
            decode_glsl,
            {cg_parameter_decl{"input_tex_3d", gl::cg::type_sampler3d, uniform},
             cg_parameter_decl{"input_tex_size", gl::cg::type_float3, uniform},
             cg_parameter_decl{"params", gl::cg::type_float4, uniform},
             cg_parameter_decl{"white_black_iteration", gl::cg::type_float2, uniform}}};
}

const gl::cg_translation_registrar registrar(make_decode);

} // namespace

} // namespace kesa::calibration
