// The CUDA driver, runtime and GL interop calls the GPU layer makes, behind
// one interface. A machine without a CUDA device gets the stand-in back end:
// it finds no device, and it keeps device memory, graphics resources and the
// one kernel the system launches in GL buffers and a GL compute shader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kesa::gl::cuda {

/// Status codes of the driver and runtime calls (0 is success); the values
/// are the ones the layer logs and tests.
enum cuda_status : std::int32_t {
    cuda_success = 0,
    cuda_error_invalid_value = 1,
    cuda_error_memory_allocation = 2,
    cuda_error_not_initialized = 3,
    cuda_error_no_device = 100,
    cuda_error_invalid_device = 101,
    cuda_error_invalid_context = 201,
    cuda_error_already_mapped = 208,
    cuda_error_not_mapped = 211,
    cuda_error_invalid_handle = 400,
    cuda_error_not_supported = 801,
    cuda_error_unknown = 999,
};

/// Handles of the driver's objects; 0 is none.
using context_handle = std::uint64_t;
using device_handle = std::int32_t;
using graphics_resource = std::uint64_t;
using array_handle = std::uint64_t;
using device_ptr = std::uint64_t;
using surface_object = std::uint64_t;
using stream_handle = std::uint64_t;

/// Registration flag asking for surface load and store on a GL image.
inline constexpr std::uint32_t graphics_register_surface_load_store = 4;

/// What the layer reads of a device's properties.
struct device_properties {
    std::string name;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::uint64_t total_global_mem = 0;
    std::uint64_t shared_mem_per_block = 0;
    std::int32_t max_threads_per_block = 0;
    std::array<std::int32_t, 3> max_threads_dim{};
    std::array<std::int32_t, 3> max_grid_size{};
    bool tcc_driver = false;
};

struct dim3 {
    std::uint32_t x = 1;
    std::uint32_t y = 1;
    std::uint32_t z = 1;
};

/// A kernel launch's configuration.
struct launch_config {
    dim3 grid;
    dim3 block;
    std::size_t shared_bytes = 0;
    stream_handle stream = 0;
};

/// The record of the colour-correction histogram kernel: four device arrays
/// of 256 signed 32-bit counters (luminance, red, green, blue) and the image size.
struct color_correction_histogram {
    std::array<device_ptr, 4> counts{};
    std::uint64_t reserved_0 = 0;
    std::uint64_t reserved_1 = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The CUDA calls of the GPU layer. Results are driver or runtime statuses.
class cuda_backend {
public:
    virtual ~cuda_backend() = default;

    // Driver interface.
    virtual std::int32_t init(std::uint32_t flags) = 0;
    /// The driver's text for a code; false (and `text` untouched) when it has none.
    virtual bool get_error_string(std::int32_t code, std::string& text) = 0;
    virtual std::int32_t device_get(device_handle& device, std::int32_t ordinal) = 0;
    virtual std::int32_t primary_ctx_retain(context_handle& context, device_handle device) = 0;
    virtual std::int32_t primary_ctx_release(device_handle device) = 0;
    /// The context current on the calling thread (0 when none).
    virtual std::int32_t ctx_get_current(context_handle& context) = 0;
    virtual std::int32_t ctx_push_current(context_handle context) = 0;

    // Runtime interface.
    virtual std::int32_t get_device_count(std::int32_t& count) = 0;
    virtual std::int32_t get_device_properties(device_properties& properties, std::int32_t device) = 0;
    virtual std::int32_t set_device(std::int32_t device) = 0;
    virtual std::int32_t device_reset() = 0;
    virtual std::string get_runtime_error_string(std::int32_t code) = 0;
    /// Returns and clears the runtime's last error.
    virtual std::int32_t get_last_error() = 0;

    // GL interop.
    virtual std::int32_t graphics_gl_register_image(graphics_resource& resource, std::uint32_t gl_name,
                                                    std::uint32_t target, std::uint32_t flags) = 0;
    virtual std::int32_t graphics_gl_register_buffer(graphics_resource& resource, std::uint32_t gl_buffer,
                                                     std::uint32_t flags) = 0;
    virtual std::int32_t graphics_unregister_resource(graphics_resource resource) = 0;
    virtual std::int32_t graphics_map_resources(graphics_resource resource, stream_handle stream) = 0;
    virtual std::int32_t graphics_unmap_resources(graphics_resource resource, stream_handle stream) = 0;
    virtual std::int32_t graphics_sub_resource_get_mapped_array(array_handle& array, graphics_resource resource,
                                                                std::uint32_t array_index, std::uint32_t mip_level) = 0;
    virtual std::int32_t graphics_resource_get_mapped_pointer(device_ptr& pointer, std::size_t& size,
                                                              graphics_resource resource) = 0;
    virtual std::int32_t destroy_surface_object(surface_object surface) = 0;

    // Device memory.
    virtual std::int32_t malloc(device_ptr& pointer, std::size_t bytes) = 0;
    virtual std::int32_t free(device_ptr pointer) = 0;
    virtual std::int32_t memset(device_ptr pointer, std::int32_t value, std::size_t bytes) = 0;
    virtual std::int32_t memcpy_to_host(void* destination, device_ptr source, std::size_t bytes) = 0;

    // Kernels: a launch first pushes its configuration, then the launch takes it.
    virtual std::int32_t push_call_configuration(const launch_config& config) = 0;
    virtual std::int32_t launch_color_correction_histogram(device_ptr pixels, std::int32_t width, std::int32_t height,
                                                           const color_correction_histogram& record) = 0;
};

/// The back end every CUDA user of the process talks to; the stand-in until
/// another is installed.
std::shared_ptr<cuda_backend> get_backend();
/// Installs a back end (null: the stand-in again). Objects made earlier keep
/// the back end they were made with.
void set_backend(std::shared_ptr<cuda_backend> backend);
/// A new stand-in back end.
std::shared_ptr<cuda_backend> make_standin_backend();

} // namespace kesa::gl::cuda
