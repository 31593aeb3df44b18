// The GL manager: the process-wide owner of the layer's shared program
// state, created during the GL start-up and deleted at shutdown.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kesa/gl/cg/cg_runtime.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

class program;

class manager : public singleton<manager>, public noncopyable {
public:
    /// Guards the shared program state.
    std::recursive_mutex& get_mutex() { return mutex_; }

    /// The shared Cg context and stage profiles of the general programs.
    const cg_runtime& get_cg_runtime() const { return *cg_runtime_; }

    /// The named program shared by the renderers, made empty on first
    /// request; the reference stays valid until the manager is deleted
    /// (which needs a GL context current when programs were built).
    program& get_program(const std::string& name);

private:
    friend class singleton<manager>;
    manager();
    virtual ~manager();

    std::recursive_mutex mutex_;
    cg_runtime_ptr cg_runtime_;
    std::unordered_map<std::string, std::unique_ptr<program>> programs_;
};

} // namespace kesa::gl
