#include "kesa/gl/manager.h"

#include "kesa/gl/program.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

manager::manager() : cg_runtime_(new cg_runtime())
{
    log_debug() << "gl::manager::manager()";
}

manager::~manager()
{
    log_debug() << "gl::manager::~manager()";
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    programs_.clear(); // before the Cg context their Cg stages live in
}

program& manager::get_program(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& slot = programs_[name];
    if (!slot)
        slot = std::make_unique<program>();
    return *slot;
}

} // namespace kesa::gl
