// The CUDA back end of a machine without a CUDA device. Device and context
// calls fail as the driver fails without a device. Device memory, graphics
// registrations and the histogram kernel are kept in the current GL context
// instead: device memory is a GL buffer (its name is the device pointer), a
// registered buffer maps to its own name, and the kernel is a GLSL compute
// shader with the same inputs and outputs.
#include <GL/glew.h>

#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kesa/gl/cuda/cuda_backend.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/log_stream.h"

namespace kesa::gl::cuda {

namespace {

const char* status_text(std::int32_t code)
{
    switch (code) {
    case cuda_success: return "no error";
    case cuda_error_invalid_value: return "invalid argument";
    case cuda_error_memory_allocation: return "out of memory";
    case cuda_error_not_initialized: return "initialization error";
    case cuda_error_no_device: return "no CUDA-capable device is detected";
    case cuda_error_invalid_device: return "invalid device ordinal";
    case cuda_error_invalid_context: return "invalid device context";
    case cuda_error_already_mapped: return "resource already mapped";
    case cuda_error_not_mapped: return "resource not mapped";
    case cuda_error_invalid_handle: return "invalid resource handle";
    case cuda_error_not_supported: return "operation not supported";
    case cuda_error_unknown: return "unknown error";
    default: return nullptr;
    }
}

// The counting kernel: one invocation per pixel of 16 x 16 groups; pixels are
// RGBA bytes, so the red byte is the lowest of each 32-bit word.
//
// The luminance bin is trunc(0.59 G, + 0.3 R, + 0.11 B) evaluated in double
// with fused multiply-adds. Drivers differ in how they evaluate double fma
// (some do not fuse), so the shader works on the exact value
// (30 R + 59 G + 11 B) / 100 in integers: away from whole numbers the double
// evaluation truncates to the same bin, and where the exact value is whole
// it lands on that number or just below it. Which one is a fixed property
// of the colour, looked up in the edge table: for each (R, G), bit j tells
// whether the j-th B (B / 100) with a whole luminance rounds down.
constexpr const char* histogram_source = R"(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(std430, binding = 0) readonly buffer pixel_buffer { uint pixels[]; };
layout(std430, binding = 1) buffer luminance_buffer { int luminance[]; };
layout(std430, binding = 2) buffer red_buffer { int red[]; };
layout(std430, binding = 3) buffer green_buffer { int green[]; };
layout(std430, binding = 4) buffer blue_buffer { int blue[]; };
layout(std430, binding = 5) readonly buffer edge_buffer { uint edges[]; };
layout(location = 0) uniform int width;
layout(location = 1) uniform int height;

void main()
{
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= uint(width) || y >= uint(height))
        return;
    uint rgba = pixels[y * uint(width) + x];
    uint r = rgba & 255u;
    uint g = (rgba >> 8) & 255u;
    uint b = (rgba >> 16) & 255u;
    uint n = 30u * r + 59u * g + 11u * b;
    uint bin = n / 100u;
    if (n % 100u == 0u) {
        uint rg = r * 256u + g;
        uint bits = (edges[rg >> 2] >> ((rg & 3u) * 8u)) & 255u;
        bin -= (bits >> (b / 100u)) & 1u;
    }
    atomicAdd(luminance[bin & 255u], 1);
    atomicAdd(red[r], 1);
    atomicAdd(green[g], 1);
    atomicAdd(blue[b], 1);
}
)";

// The edge table of the kernel: one byte per (R, G).
const std::vector<std::uint8_t>& luminance_edges()
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(256 * 256, 0);
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    const int n = 30 * r + 59 * g + 11 * b;
                    if (n % 100 != 0)
                        continue;
                    double l = 0.59 * g;
                    l = std::fma(0.3, r, l);
                    l = std::fma(0.11, b, l);
                    if (static_cast<int>(l) < n / 100)
                        t[static_cast<std::size_t>(r * 256 + g)] |= static_cast<std::uint8_t>(1u << (b / 100));
                }
        return t;
    }();
    return table;
}

class standin_backend final : public cuda_backend {
public:
    standin_backend()
    {
        // A context about to release its objects takes its kernel program along.
        release_hook_ = gl_hooks::instance().add_hook(gl_hooks::context_release, [this](gl_hooks::gl_event) {
            gl_context* context = gl_context::get_current_context();
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = kernels_.find(context);
            if (it == kernels_.end())
                return;
            it->second.release();
            kernels_.erase(it);
        });
    }
    ~standin_backend() override { gl_hooks::instance().remove_hook(release_hook_); }

    // No device.
    std::int32_t init(std::uint32_t) override { return cuda_error_no_device; }
    bool get_error_string(std::int32_t code, std::string& text) override
    {
        const char* s = status_text(code);
        if (!s)
            return false;
        text = s;
        return true;
    }
    std::int32_t device_get(device_handle&, std::int32_t) override { return cuda_error_not_initialized; }
    std::int32_t primary_ctx_retain(context_handle&, device_handle) override { return cuda_error_not_initialized; }
    std::int32_t primary_ctx_release(device_handle) override { return cuda_error_not_initialized; }
    std::int32_t ctx_get_current(context_handle& context) override
    {
        context = 0;
        return cuda_error_not_initialized;
    }
    std::int32_t ctx_push_current(context_handle) override { return cuda_error_not_initialized; }
    std::int32_t get_device_count(std::int32_t& count) override
    {
        count = 0;
        return cuda_error_no_device;
    }
    std::int32_t get_device_properties(device_properties&, std::int32_t) override { return cuda_error_no_device; }
    std::int32_t set_device(std::int32_t) override { return cuda_error_no_device; }
    std::int32_t device_reset() override { return cuda_error_no_device; }
    std::string get_runtime_error_string(std::int32_t code) override
    {
        const char* s = status_text(code);
        return s ? s : "unrecognized error code";
    }
    std::int32_t get_last_error() override { return cuda_success; }

    // Graphics registrations of GL objects of the current context.
    std::int32_t graphics_gl_register_image(graphics_resource& resource, std::uint32_t gl_name, std::uint32_t target,
                                            std::uint32_t) override
    {
        return add_registration(resource, {gl_name, target, false, false});
    }
    std::int32_t graphics_gl_register_buffer(graphics_resource& resource, std::uint32_t gl_buffer,
                                             std::uint32_t) override
    {
        return add_registration(resource, {gl_buffer, GL_ARRAY_BUFFER, true, false});
    }
    std::int32_t graphics_unregister_resource(graphics_resource resource) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return registrations_.erase(resource) != 0 ? cuda_success : cuda_error_invalid_handle;
    }
    std::int32_t graphics_map_resources(graphics_resource resource, stream_handle) override
    {
        return set_mapped(resource, true);
    }
    std::int32_t graphics_unmap_resources(graphics_resource resource, stream_handle) override
    {
        return set_mapped(resource, false);
    }
    std::int32_t graphics_sub_resource_get_mapped_array(array_handle& array, graphics_resource resource,
                                                        std::uint32_t array_index, std::uint32_t mip_level) override
    {
        std::uint32_t name = 0;
        const std::int32_t status = mapped_name(resource, false, name);
        if (status != cuda_success)
            return status;
        if (array_index != 0 || mip_level != 0)
            return cuda_error_invalid_value;
        array = name; // level 0 of the texture
        return cuda_success;
    }
    std::int32_t graphics_resource_get_mapped_pointer(device_ptr& pointer, std::size_t& size,
                                                      graphics_resource resource) override
    {
        std::uint32_t name = 0;
        const std::int32_t status = mapped_name(resource, true, name);
        if (status != cuda_success)
            return status;
        if (!has_context())
            return cuda_error_invalid_context;
        GLint64 bytes = 0;
        glGetNamedBufferParameteri64v(name, GL_BUFFER_SIZE, &bytes);
        pointer = name;
        size = static_cast<std::size_t>(bytes);
        return cuda_success;
    }
    std::int32_t destroy_surface_object(surface_object) override { return cuda_success; }

    // Device memory: GL buffers of the current context.
    std::int32_t malloc(device_ptr& pointer, std::size_t bytes) override
    {
        if (!has_context())
            return cuda_error_invalid_context;
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferData(buffer, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_COPY);
        if (buffer == 0 || glGetError() == GL_OUT_OF_MEMORY) {
            glDeleteBuffers(1, &buffer);
            return cuda_error_memory_allocation;
        }
        pointer = buffer;
        return cuda_success;
    }
    std::int32_t free(device_ptr pointer) override
    {
        const GLuint buffer = buffer_of(pointer);
        if (buffer == 0)
            return pointer == 0 ? cuda_success : cuda_error_invalid_value;
        glDeleteBuffers(1, &buffer);
        return cuda_success;
    }
    std::int32_t memset(device_ptr pointer, std::int32_t value, std::size_t bytes) override
    {
        const GLuint buffer = buffer_of(pointer);
        if (buffer == 0 || !fits(buffer, bytes))
            return cuda_error_invalid_value;
        const auto byte = static_cast<std::uint8_t>(value);
        glClearNamedBufferSubData(buffer, GL_R8UI, 0, static_cast<GLsizeiptr>(bytes), GL_RED_INTEGER,
                                  GL_UNSIGNED_BYTE, &byte);
        return cuda_success;
    }
    std::int32_t memcpy_to_host(void* destination, device_ptr source, std::size_t bytes) override
    {
        const GLuint buffer = buffer_of(source);
        if (buffer == 0 || destination == nullptr || !fits(buffer, bytes))
            return cuda_error_invalid_value;
        // Like a copy on the default stream, this waits for the kernels before it.
        glGetNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(bytes), destination);
        return cuda_success;
    }

    // The histogram kernel.
    std::int32_t push_call_configuration(const launch_config& config) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_configs_[std::this_thread::get_id()] = config;
        return cuda_success;
    }
    std::int32_t launch_color_correction_histogram(device_ptr pixels, std::int32_t width, std::int32_t height,
                                                   const color_correction_histogram& record) override
    {
        launch_config config;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pending_configs_.find(std::this_thread::get_id());
            if (it == pending_configs_.end())
                return cuda_error_invalid_value; // no configuration pushed
            config = it->second;
            pending_configs_.erase(it);
        }
        if (config.block.x != 16 || config.block.y != 16 || config.block.z != 1)
            return cuda_error_invalid_value; // the shader's group size is fixed
        const GLuint source = buffer_of(pixels);
        if (source == 0 || width <= 0 || height <= 0 ||
            !fits(source, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4))
            return cuda_error_invalid_value;
        GLuint counts[4] = {};
        for (int i = 0; i < 4; ++i) {
            counts[i] = buffer_of(record.counts[i]);
            if (counts[i] == 0 || !fits(counts[i], 256 * sizeof(std::int32_t)))
                return cuda_error_invalid_value;
        }
        bool temporary = false;
        const kernel k = histogram_kernel(temporary);
        if (k.program == 0)
            return cuda_error_unknown;

        GLint previous_program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous_program);
        glUseProgram(k.program);
        glUniform1i(0, width);
        glUniform1i(1, height);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, source);
        for (GLuint i = 0; i < 4; ++i)
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i + 1, counts[i]);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, k.edges);
        glDispatchCompute(config.grid.x, config.grid.y, config.grid.z);
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
        for (GLuint i = 0; i < 6; ++i)
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i, 0);
        glUseProgram(static_cast<GLuint>(previous_program));
        if (temporary)
            k.release();
        return cuda_success;
    }

private:
    // The kernel's GL objects in one context.
    struct kernel {
        GLuint program = 0;
        GLuint edges = 0;
        void release() const
        {
            glDeleteProgram(program);
            glDeleteBuffers(1, &edges);
        }
    };

    struct registration {
        std::uint32_t name;
        std::uint32_t target;
        bool buffer;
        bool mapped;
    };

    static bool has_context() { return platform::gl_platform::current_context() != nullptr; }

    // The GL buffer a device pointer names, or 0 (also without a context).
    static GLuint buffer_of(device_ptr pointer)
    {
        if (pointer == 0 || pointer > 0xFFFFFFFFu || !has_context())
            return 0;
        const auto buffer = static_cast<GLuint>(pointer);
        return glIsBuffer(buffer) ? buffer : 0;
    }

    static bool fits(GLuint buffer, std::size_t bytes)
    {
        GLint64 size = 0;
        glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
        return size >= 0 && bytes <= static_cast<std::uint64_t>(size);
    }

    // Registers a texture or buffer of the current context.
    std::int32_t add_registration(graphics_resource& resource, const registration& r)
    {
        if (!has_context())
            return cuda_error_invalid_context;
        if (r.name == 0 || !(r.buffer ? glIsBuffer(r.name) : glIsTexture(r.name)))
            return cuda_error_invalid_value;
        std::lock_guard<std::mutex> lock(mutex_);
        resource = ++last_resource_;
        registrations_[resource] = r;
        return cuda_success;
    }

    std::int32_t set_mapped(graphics_resource resource, bool mapped)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registration* r = find(resource);
        if (!r)
            return cuda_error_invalid_handle;
        if (r->mapped == mapped)
            return mapped ? cuda_error_already_mapped : cuda_error_not_mapped;
        r->mapped = mapped;
        return cuda_success;
    }

    // The GL name of a mapped registration of the given kind.
    std::int32_t mapped_name(graphics_resource resource, bool buffer, std::uint32_t& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registration* r = find(resource);
        if (!r)
            return cuda_error_invalid_handle;
        if (!r->mapped)
            return cuda_error_not_mapped;
        if (r->buffer != buffer)
            return cuda_error_invalid_value;
        name = r->name;
        return cuda_success;
    }

    registration* find(graphics_resource resource)
    {
        auto it = registrations_.find(resource);
        return it == registrations_.end() ? nullptr : &it->second;
    }

    // The kernel of the current context, made on first use and kept until
    // the context releases its objects. A context that was not made current
    // through the layer cannot be followed: its kernel is `temporary`, for
    // one launch.
    kernel histogram_kernel(bool& temporary)
    {
        gl_context* context = gl_context::get_current_context();
        temporary = context == nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = kernels_.find(context);
        if (!temporary && it != kernels_.end())
            return it->second;

        const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
        glShaderSource(shader, 1, &histogram_source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char text[1024] = {};
            glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
            log_error("cuda") << "color_correction_histogram_compute : compilation failed : " << text;
            glDeleteShader(shader);
            return {};
        }
        kernel k;
        k.program = glCreateProgram();
        glAttachShader(k.program, shader);
        glLinkProgram(k.program);
        glDeleteShader(shader);
        glGetProgramiv(k.program, GL_LINK_STATUS, &ok);
        if (!ok) {
            log_error("cuda") << "color_correction_histogram_compute : link failed";
            glDeleteProgram(k.program);
            return {};
        }
        const auto& edges = luminance_edges();
        glCreateBuffers(1, &k.edges);
        glNamedBufferData(k.edges, static_cast<GLsizeiptr>(edges.size()), edges.data(), GL_STATIC_DRAW);
        if (!temporary)
            kernels_[context] = k;
        return k;
    }

    std::mutex mutex_;
    std::map<graphics_resource, registration> registrations_;
    graphics_resource last_resource_ = 0;
    std::unordered_map<gl_context*, kernel> kernels_;
    // A launch takes the configuration its thread pushed last.
    std::map<std::thread::id, launch_config> pending_configs_;
    std::uint64_t release_hook_ = 0;
};

} // namespace

std::shared_ptr<cuda_backend> make_standin_backend()
{
    return std::make_shared<standin_backend>();
}

} // namespace kesa::gl::cuda
