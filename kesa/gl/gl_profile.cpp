#include "kesa/gl/gl_profile.h"

#include "kesa/config_singleton.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::gl {

gl_profile_scope::gl_profile_scope(const char* name)
{
    if (!name || !config_singleton::get_toggle(menu_cs_gl_profilers))
        return;
    auto& profiler = monitoring::profiler_manager::instance();
    if (!profiler.is_enabled())
        return;
    name_ = name;
    profiler.begin(name_, true);
}

gl_profile_scope::~gl_profile_scope()
{
    if (name_)
        monitoring::profiler_manager::instance().end(name_);
}

} // namespace kesa::gl
