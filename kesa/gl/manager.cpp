#include "kesa/gl/manager.h"

#include "kesa/log_stream.h"

namespace kesa::gl {

manager::manager()
{
    log_debug() << "gl::manager::manager()";
}

manager::~manager()
{
    log_debug() << "gl::manager::~manager()";
    std::lock_guard<std::recursive_mutex> lock(mutex_);
}

} // namespace kesa::gl
