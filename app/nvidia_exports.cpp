// Variables the NVIDIA driver looks up in the executable: on hybrid-graphics
// machines it then runs the program's CUDA work on the NVIDIA device.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"), used)) std::int32_t NvOptimusEnablementCuda = 1;
}
