#include "kesa/gl/cuda/cuda_utils.h"

#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/threading/thread.h"

namespace kesa::gl::cuda {

namespace {
constexpr const char* channel = "cuda";
}

cuda_manager::cuda_manager() : backend_(get_backend())
{
    if (!init())
        log_warning(channel) << "This computer doesn't have a valid cuda device.";
}

cuda_manager::~cuda_manager()
{
    std::lock_guard<std::mutex> lock(thread_map_mutex_);
    // Only bound threads hold retains to balance; asking for the device of a
    // machine that never had one would only log a failure.
    device_handle device = 0;
    if (!thread_map_.empty() && get_device(device)) {
        while (!thread_map_.empty()) {
            thread_map_.erase(thread_map_.begin());
            backend_->primary_ctx_release(device);
        }
    }
    backend_->device_reset();
    thread_map_.clear();
}

std::string cuda_manager::driver_error_text(std::int32_t code) const
{
    std::string text;
    if (!backend_->get_error_string(code, text))
        text.clear();
    return text;
}

bool cuda_manager::init()
{
    std::int32_t status = backend_->init(0);
    if (status != cuda_success) {
        log_error(channel) << "Failed to initialise cuda" << ". Cuda error was : " << driver_error_text(status) << ". ("
                           << status << ")";
        return false;
    }

    std::int32_t count = 0;
    status = backend_->get_device_count(count);
    if (status != cuda_success) {
        log_error(channel) << "Failed to obtain a device count" << ". Cuda error was : " << driver_error_text(status)
                           << ". (" << status << ")";
        return false;
    }
    if (count == 0) {
        log_error(channel) << "There are no cuda device on this system.";
        return false;
    }

    for (std::int32_t i = 0; i < count; ++i) {
        device_properties p;
        backend_->get_device_properties(p, i);
        log_debug(channel) << "\n"
                           << "Cuda device " << i << " properties :\n"
                           << "Name : " << p.name << "\n"
                           << "Version : " << p.major << "." << p.minor << "\n"
                           << "Global Mem : " << (p.total_global_mem >> 20) << "Mb" << "\n"
                           << "Shared Mem : " << (p.shared_mem_per_block >> 10) << "Kb" << "\n"
                           << "Max Threads Per Block : " << p.max_threads_per_block << "\n"
                           << "Max Threads Dim : " << p.max_threads_dim[0] << "," << p.max_threads_dim[1] << ","
                           << p.max_threads_dim[2] << "\n"
                           << "Max Grid Size : " << p.max_grid_size[0] << "," << p.max_grid_size[1] << ","
                           << p.max_grid_size[2] << "\n"
                           << "TCC device : " << (p.tcc_driver ? "True" : "False");

        const bool higher = p.major > properties_.major || (p.major == properties_.major && p.minor > properties_.minor);
        if (i == 0 || (!p.tcc_driver && higher)) {
            device_id_ = i;
            properties_ = p;
        }
    }

    if (properties_.tcc_driver) {
        log_error(channel) << "Unsupported device property 'tccDriver'";
        return false;
    }
    push_thread_context();
    return true;
}

std::int32_t cuda_manager::push_thread_context()
{
    context_handle current = 0;
    backend_->ctx_get_current(current);
    if (current != 0)
        return cuda_success;

    const std::uint32_t thread_id = threading::get_current_thread_id();
    std::int32_t status = backend_->set_device(device_id_);
    if (status != cuda_success) {
        log_error(channel) << "Failed to set cuda device(" << device_id_ << ") for thread : " << thread_id
                           << ". Cuda error was : " << driver_error_text(status) << ". (" << status << ")";
        return status;
    }

    context_handle context = 0;
    status = retain_primary_context_status(context);
    if (status != cuda_success)
        return status;

    status = backend_->ctx_push_current(context);
    if (status != cuda_success)
        log_error(channel) << "Failed to push context for thread : " << thread_id
                           << ". Cuda error was : " << driver_error_text(status) << ". (" << status << ")";
    return status;
}

bool cuda_manager::retain_primary_context(context_handle& context)
{
    return retain_primary_context_status(context) == cuda_success;
}

std::int32_t cuda_manager::retain_primary_context_status(context_handle& context)
{
    const std::uint32_t thread_id = threading::get_current_thread_id();
    {
        std::lock_guard<std::mutex> lock(thread_map_mutex_);
        auto it = thread_map_.find(thread_id);
        if (it != thread_map_.end()) {
            context = it->second;
            return cuda_success;
        }
    }

    device_handle device = 0;
    std::int32_t status = backend_->device_get(device, device_id_);
    if (status != cuda_success) {
        log_error(channel) << "Failed to obtain valid cuda device for id : " << device_id_
                           << ". Cuda error was : " << driver_error_text(status) << ". (" << status << ")";
        return status;
    }

    context_handle retained = 0;
    status = backend_->primary_ctx_retain(retained, device);
    if (status != cuda_success) {
        log_error(channel) << "Failed to retain primary cuda context for thread : " << thread_id
                           << ". Cuda error was : " << driver_error_text(status) << ". (" << status << ")";
        return status;
    }

    // Only the calling thread inserts its own id, so nobody raced this entry.
    std::lock_guard<std::mutex> lock(thread_map_mutex_);
    thread_map_.emplace(thread_id, retained);
    context = retained;
    return cuda_success;
}

bool cuda_manager::get_device(device_handle& device)
{
    const std::int32_t status = backend_->device_get(device, device_id_);
    if (status == cuda_success)
        return true;
    log_error(channel) << "Failed to obtain valid cuda device for id : " << device_id_
                       << ". Cuda error was : " << driver_error_text(status) << ". (" << status << ")";
    return false;
}

void check_cuda_error(cuda_backend& backend, std::int32_t code, const char* name)
{
    if (code == cuda_success)
        return;
    log_error() << name << " failed with error: " << backend.get_runtime_error_string(code) << "(" << code << ")";
}

cuda_gl_resource::cuda_gl_resource() : backend_(get_backend()) {}

cuda_gl_resource::cuda_gl_resource(const texture& tex) : cuda_gl_resource()
{
    register_texture(tex);
}

void cuda_gl_resource::register_texture(const texture& tex)
{
    const auto& shared = tex.get_shared();
    register_image(tex.is_valid(), shared ? shared->gl_id_ : 0, tex.get_target());
}

cuda_gl_resource::cuda_gl_resource(bool valid, std::uint32_t gl_name, std::uint32_t target) : cuda_gl_resource()
{
    register_image(valid, gl_name, target);
}

cuda_gl_resource::~cuda_gl_resource()
{
    unregister();
}

void cuda_gl_resource::register_image(bool valid, std::uint32_t gl_name, std::uint32_t target)
{
    if (!KESA_ASSERT(valid, "tex.is_valid()"))
        return;
    if (gl_name == texture_name_) {
        if (resource_ != 0)
            return;
    } else if (resource_ != 0) {
        unregister();
    }

    const std::int32_t status =
        backend_->graphics_gl_register_image(resource_, gl_name, target, graphics_register_surface_load_store);
    check_cuda_error(*backend_, status, "cudaGraphicsGLRegisterImage");
    backend_->get_last_error();
    if (status != cuda_success)
        resource_ = 0;
    texture_name_ = gl_name;
}

bool cuda_gl_resource::map(array_handle& array)
{
    array = 0;
    if (resource_ == 0)
        return true;

    std::int32_t status = backend_->graphics_map_resources(resource_, 0);
    if (status == cuda_error_already_mapped)
        status = cuda_success;
    check_cuda_error(*backend_, status, "cudaGraphicsMapResources");
    backend_->get_last_error();
    if (status != cuda_success)
        return false;

    status = backend_->graphics_sub_resource_get_mapped_array(array, resource_, 0, 0);
    check_cuda_error(*backend_, status, "cudaGraphisSubResourceGetMappedArray");
    backend_->get_last_error();
    return status == cuda_success;
}

void cuda_gl_resource::unmap()
{
    if (resource_ == 0)
        return;
    if (surface_ != 0) {
        check_cuda_error(*backend_, backend_->destroy_surface_object(surface_), "cudaDestroySurfaceObject");
        surface_ = 0;
        backend_->get_last_error();
    }
    std::int32_t status = backend_->graphics_unmap_resources(resource_, 0);
    if (status == cuda_error_not_mapped)
        status = cuda_success;
    check_cuda_error(*backend_, status, "cudaGraphicsUnmapResources");
    backend_->get_last_error();
}

void cuda_gl_resource::unregister()
{
    unmap();
    if (resource_ == 0)
        return;
    check_cuda_error(*backend_, backend_->graphics_unregister_resource(resource_), "cudaGraphicsUnregisterResource");
    backend_->get_last_error();
    resource_ = 0;
}

} // namespace kesa::gl::cuda
