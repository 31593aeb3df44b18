// The GL side of the profiler's GPU timing: its timestamp queries, the GPU
// clock, debug groups and the swap hooks, served by this layer.
#pragma once

namespace kesa::gl {

/// Hands the GL layer's operations to the profiler's GPU timing (done once,
/// when the first GL context is made).
void install_gpu_timing();

} // namespace kesa::gl
