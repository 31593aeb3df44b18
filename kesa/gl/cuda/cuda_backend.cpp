#include "kesa/gl/cuda/cuda_backend.h"

#include "kesa/platform/backend_slot.h"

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

// No CUDA device on this machine: every device call fails the way the driver
// fails without one.
class standin_backend final : public cuda_backend {
public:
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

    std::int32_t graphics_gl_register_image(graphics_resource&, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return cuda_error_not_supported;
    }
    std::int32_t graphics_gl_register_buffer(graphics_resource&, std::uint32_t, std::uint32_t) override
    {
        return cuda_error_not_supported;
    }
    std::int32_t graphics_unregister_resource(graphics_resource) override { return cuda_error_invalid_handle; }
    std::int32_t graphics_map_resources(graphics_resource, stream_handle) override { return cuda_error_invalid_handle; }
    std::int32_t graphics_unmap_resources(graphics_resource, stream_handle) override
    {
        return cuda_error_invalid_handle;
    }
    std::int32_t graphics_sub_resource_get_mapped_array(array_handle&, graphics_resource, std::uint32_t,
                                                        std::uint32_t) override
    {
        return cuda_error_invalid_handle;
    }
    std::int32_t graphics_resource_get_mapped_pointer(device_ptr&, std::size_t&, graphics_resource) override
    {
        return cuda_error_invalid_handle;
    }
    std::int32_t destroy_surface_object(surface_object) override { return cuda_error_invalid_handle; }

    std::int32_t malloc(device_ptr&, std::size_t) override { return cuda_error_not_supported; }
    std::int32_t free(device_ptr) override { return cuda_error_invalid_value; }
    std::int32_t memset(device_ptr, std::int32_t, std::size_t) override { return cuda_error_invalid_value; }
    std::int32_t memcpy_to_host(void*, device_ptr, std::size_t) override { return cuda_error_invalid_value; }

    std::int32_t push_call_configuration(const launch_config&) override { return cuda_error_not_supported; }
    std::int32_t launch_color_correction_histogram(device_ptr, std::int32_t, std::int32_t,
                                                   const color_correction_histogram&) override
    {
        return cuda_error_not_supported;
    }
};

platform::backend_slot<cuda_backend, standin_backend> slot;

} // namespace

std::shared_ptr<cuda_backend> make_standin_backend()
{
    return std::make_shared<standin_backend>();
}

std::shared_ptr<cuda_backend> get_backend()
{
    return slot.get();
}

void set_backend(std::shared_ptr<cuda_backend> backend)
{
    slot.set(std::move(backend));
}

} // namespace kesa::gl::cuda
