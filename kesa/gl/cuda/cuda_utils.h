// The process-wide CUDA manager (device choice and per-thread binding of the
// device's primary context) and the owner of one GL image registered with CUDA.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kesa/gl/cuda/cuda_backend.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {
class texture;
}

namespace kesa::gl::cuda {

/// Chooses the CUDA device at construction and binds its primary context to
/// each thread that asks. Created by the first GL context (or the first
/// hardware decoder), destroyed with the last GL context.
class cuda_manager : public singleton<cuda_manager>, private noncopyable {
public:
    /// Initialises CUDA, logs every device, chooses one and binds the calling
    /// thread; false (after a log line) when no usable device exists.
    bool init();
    /// Makes the chosen device's primary context current on the calling
    /// thread unless a context is current there already; the status of the
    /// first failing call, or 0.
    std::int32_t push_thread_context();
    /// The primary context retained for the calling thread, retained on the
    /// thread's first call.
    bool retain_primary_context(context_handle& context);
    /// The driver handle of the chosen device.
    bool get_device(device_handle& device);

    /// The chosen device, -1 before one was chosen.
    std::int32_t get_device_id() const { return device_id_; }
    const device_properties& get_device_properties() const { return properties_; }

private:
    friend class singleton<cuda_manager>;
    cuda_manager();
    ~cuda_manager();

    std::int32_t retain_primary_context_status(context_handle& context);
    std::string driver_error_text(std::int32_t code) const;

    std::shared_ptr<cuda_backend> backend_;
    std::int32_t device_id_ = -1;
    device_properties properties_;
    // Threads bind themselves concurrently (render, upload and decoder threads).
    std::mutex thread_map_mutex_;
    std::unordered_map<std::uint32_t, context_handle> thread_map_;
};

/// Logs "<name> failed with error: <text>(<code>)" at ERROR when `code` is not 0.
void check_cuda_error(cuda_backend& backend, std::int32_t code, const char* name);

/// One GL image registered with CUDA for surface load and store. Not locked:
/// its user serialises map, unmap and destruction, and registers and destroys
/// it with a GL context current.
class cuda_gl_resource : private noncopyable {
public:
    cuda_gl_resource();
    /// Registers the texture at once (see `register_texture`).
    explicit cuda_gl_resource(const texture& tex);
    /// Registers the image at once (see `register_image`).
    cuda_gl_resource(bool valid, std::uint32_t gl_name, std::uint32_t target);
    ~cuda_gl_resource();

    /// Registers the texture's GL image; the texture must outlive the
    /// registration. An invalid texture changes nothing (after the assertion
    /// report).
    void register_texture(const texture& tex);
    /// Registers a GL image (`valid` false: the texture handle holds none, and
    /// nothing changes after the assertion report). The same name again while
    /// registered does nothing; another name unregisters the previous one first.
    void register_image(bool valid, std::uint32_t gl_name, std::uint32_t target);
    /// Maps the resource and gives array 0, level 0; with nothing registered,
    /// true and a null array. A resource already mapped is not a failure.
    bool map(array_handle& array);
    /// Unmaps (destroying a held surface object first); not mapped is not a failure.
    void unmap();
    /// Unmaps and unregisters; the resource is null afterwards, also after a failure.
    void unregister();

    graphics_resource get_resource() const { return resource_; }
    std::uint32_t get_texture_name() const { return texture_name_; }
    surface_object get_surface_object() const { return surface_; }
    /// Hands a surface object to the resource, which destroys it at the next unmap.
    void set_surface_object(surface_object surface) { surface_ = surface; }

private:
    std::shared_ptr<cuda_backend> backend_;
    graphics_resource resource_ = 0;
    surface_object surface_ = 0;
    std::uint32_t texture_name_ = 0;
};

} // namespace kesa::gl::cuda
