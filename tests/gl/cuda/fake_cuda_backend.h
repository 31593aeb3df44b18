// A CUDA back end with devices, for driving the managers' logic in tests:
// per-thread current contexts, retain and release counts, graphics resources
// that remember their mapping, and failures injected per call.
#pragma once

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kesa/gl/cuda/cuda_backend.h"

namespace kesa::test {

class fake_cuda_backend : public gl::cuda::cuda_backend {
public:
    using status = std::int32_t;

    // Devices and injected failures.
    std::vector<gl::cuda::device_properties> devices;
    status init_status = 0;
    status count_status = 0;
    status set_device_status = 0;
    status device_get_status = 0;
    status retain_status = 0;
    status push_status = 0;
    status register_status = 0;
    status map_status = 0;
    status mapped_array_status = 0;
    status mapped_pointer_status = 0;
    status unmap_status = 0;
    status config_status = 0;

    // What happened.
    int retains = 0;
    int releases = 0;
    int pushes = 0;
    int device_resets = 0;
    int registrations = 0;
    int unregistrations = 0;
    int maps = 0;
    int unmaps = 0;
    int surfaces_destroyed = 0;
    int launches = 0;
    gl::cuda::launch_config last_config;
    std::vector<std::uint32_t> unregistered_names;

    status init(std::uint32_t) override { return init_status; }
    bool get_error_string(std::int32_t code, std::string& text) override
    {
        if (code == 999)
            return false; // a code the driver has no text for
        text = "error text " + std::to_string(code);
        return true;
    }
    status device_get(gl::cuda::device_handle& device, std::int32_t ordinal) override
    {
        if (device_get_status != 0)
            return device_get_status;
        if (ordinal < 0 || ordinal >= static_cast<std::int32_t>(devices.size()))
            return gl::cuda::cuda_error_invalid_device;
        device = ordinal + 100;
        return 0;
    }
    status primary_ctx_retain(gl::cuda::context_handle& context, gl::cuda::device_handle device) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (retain_status != 0)
            return retain_status;
        ++retains;
        context = static_cast<gl::cuda::context_handle>(device) * 1000;
        return 0;
    }
    status primary_ctx_release(gl::cuda::device_handle) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++releases;
        return 0;
    }
    status ctx_get_current(gl::cuda::context_handle& context) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = current_.find(std::this_thread::get_id());
        context = it == current_.end() ? 0 : it->second;
        return 0;
    }
    status ctx_push_current(gl::cuda::context_handle context) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (push_status != 0)
            return push_status;
        ++pushes;
        current_[std::this_thread::get_id()] = context;
        return 0;
    }

    status get_device_count(std::int32_t& count) override
    {
        count = static_cast<std::int32_t>(devices.size());
        return count_status;
    }
    status get_device_properties(gl::cuda::device_properties& properties, std::int32_t device) override
    {
        properties = devices.at(static_cast<std::size_t>(device));
        return 0;
    }
    status set_device(std::int32_t) override { return set_device_status; }
    status device_reset() override
    {
        ++device_resets;
        return 0;
    }
    std::string get_runtime_error_string(std::int32_t code) override { return "runtime text " + std::to_string(code); }
    status get_last_error() override { return 0; }

    status graphics_gl_register_image(gl::cuda::graphics_resource& resource, std::uint32_t name, std::uint32_t,
                                      std::uint32_t flags) override
    {
        if (register_status != 0)
            return register_status;
        ++registrations;
        last_register_flags = flags;
        resource = next_resource_++;
        resources_[resource] = {name, false};
        return 0;
    }
    status graphics_gl_register_buffer(gl::cuda::graphics_resource& resource, std::uint32_t buffer,
                                       std::uint32_t) override
    {
        return graphics_gl_register_image(resource, buffer, 0, 0);
    }
    status graphics_unregister_resource(gl::cuda::graphics_resource resource) override
    {
        auto it = resources_.find(resource);
        if (it == resources_.end())
            return gl::cuda::cuda_error_invalid_handle;
        ++unregistrations;
        unregistered_names.push_back(it->second.name);
        resources_.erase(it);
        return 0;
    }
    status graphics_map_resources(gl::cuda::graphics_resource resource, gl::cuda::stream_handle) override
    {
        ++maps;
        if (map_status != 0)
            return map_status;
        auto it = resources_.find(resource);
        if (it == resources_.end())
            return gl::cuda::cuda_error_invalid_handle;
        if (it->second.mapped)
            return gl::cuda::cuda_error_already_mapped;
        it->second.mapped = true;
        return 0;
    }
    status graphics_unmap_resources(gl::cuda::graphics_resource resource, gl::cuda::stream_handle) override
    {
        ++unmaps;
        if (unmap_status != 0)
            return unmap_status;
        auto it = resources_.find(resource);
        if (it == resources_.end())
            return gl::cuda::cuda_error_invalid_handle;
        if (!it->second.mapped)
            return gl::cuda::cuda_error_not_mapped;
        it->second.mapped = false;
        return 0;
    }
    status graphics_sub_resource_get_mapped_array(gl::cuda::array_handle& array, gl::cuda::graphics_resource resource,
                                                  std::uint32_t, std::uint32_t) override
    {
        if (mapped_array_status != 0)
            return mapped_array_status;
        array = resource + 5000;
        return 0;
    }
    status graphics_resource_get_mapped_pointer(gl::cuda::device_ptr& pointer, std::size_t& size,
                                                gl::cuda::graphics_resource resource) override
    {
        if (mapped_pointer_status != 0)
            return mapped_pointer_status;
        pointer = resource + 7000;
        size = 0;
        return 0;
    }
    status destroy_surface_object(gl::cuda::surface_object) override
    {
        ++surfaces_destroyed;
        return 0;
    }

    status malloc(gl::cuda::device_ptr& pointer, std::size_t) override
    {
        pointer = next_resource_++;
        return 0;
    }
    status free(gl::cuda::device_ptr) override { return 0; }
    status memset(gl::cuda::device_ptr, std::int32_t, std::size_t) override { return 0; }
    status memcpy_to_host(void*, gl::cuda::device_ptr, std::size_t) override { return 0; }

    status push_call_configuration(const gl::cuda::launch_config& config) override
    {
        last_config = config;
        return config_status;
    }
    status launch_color_correction_histogram(gl::cuda::device_ptr, std::int32_t, std::int32_t,
                                             const gl::cuda::color_correction_histogram&) override
    {
        ++launches;
        return 0;
    }

    bool is_mapped(gl::cuda::graphics_resource resource) const
    {
        auto it = resources_.find(resource);
        return it != resources_.end() && it->second.mapped;
    }
    std::size_t registered_count() const { return resources_.size(); }

    std::uint32_t last_register_flags = 0;

private:
    struct registration {
        std::uint32_t name;
        bool mapped;
    };
    std::mutex mutex_;
    std::map<std::thread::id, gl::cuda::context_handle> current_;
    std::map<gl::cuda::graphics_resource, registration> resources_;
    gl::cuda::graphics_resource next_resource_ = 1;
};

/// A device with a compute capability, optionally running the TCC driver.
inline gl::cuda::device_properties fake_device(int major, int minor, bool tcc = false)
{
    gl::cuda::device_properties p;
    p.name = "Fake GPU " + std::to_string(major) + "." + std::to_string(minor);
    p.major = major;
    p.minor = minor;
    p.total_global_mem = 8ull << 30;
    p.shared_mem_per_block = 48 << 10;
    p.max_threads_per_block = 1024;
    p.tcc_driver = tcc;
    return p;
}

} // namespace kesa::test
