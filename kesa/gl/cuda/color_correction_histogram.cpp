#include "kesa/gl/cuda/color_correction_histogram.h"

#include <cstdio>

#include "kesa/config_singleton.h"

namespace kesa::gl::cuda {

namespace {

void print_error(const char* step, std::int32_t code)
{
    if (get_allow_console_output())
        std::printf("ERROR CUDA : color_correction_histogram_entry_point : %s : %i\n", step, code);
}

} // namespace

launch_config histogram_launch_config(std::uint32_t width, std::uint32_t height)
{
    launch_config config;
    config.grid = {(width + histogram_block_side - 1) / histogram_block_side,
                   (height + histogram_block_side - 1) / histogram_block_side, 1};
    config.block = {histogram_block_side, histogram_block_side, 1};
    return config;
}

void color_correction_histogram_entry_point(graphics_resource resource, std::uint32_t width, std::uint32_t height,
                                            const color_correction_histogram* record)
{
    if (resource == 0 || record == nullptr || width * height == 0)
        return;
    cuda_backend& backend = *get_backend();

    std::int32_t status = backend.graphics_map_resources(resource, 0);
    if (status != cuda_success) {
        print_error("cudaGraphicsMapResources", status);
        return;
    }

    device_ptr pixels = 0;
    std::size_t size = 0;
    status = backend.graphics_resource_get_mapped_pointer(pixels, size, resource);
    if (status != cuda_success) {
        print_error("cudaGraphicsResourceGetMappedPointer", status);
        backend.graphics_unmap_resources(resource, 0);
        return;
    }

    if (backend.push_call_configuration(histogram_launch_config(width, height)) == cuda_success)
        backend.launch_color_correction_histogram(pixels, static_cast<std::int32_t>(width),
                                                  static_cast<std::int32_t>(height), *record);

    status = backend.graphics_unmap_resources(resource, 0);
    if (status != cuda_success)
        print_error("cudaGraphicsUnmapResources", status);
}

} // namespace kesa::gl::cuda
