// The info logs of GL shader and program objects, as text.
#pragma once

#include <string>

namespace kesa::gl {

/// The compiler's log of a shader object; empty when there is none.
std::string shader_info_log(unsigned shader);
/// The linker's log of a program object; empty when there is none.
std::string program_info_log(unsigned program);

} // namespace kesa::gl
