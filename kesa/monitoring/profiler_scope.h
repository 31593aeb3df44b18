// A profiler section open for the length of a scope.
#pragma once

#include "kesa/monitoring/profiler.h"

namespace kesa::monitoring {

/// Begins the section `name` (a string that outlives the scope) and ends it
/// when the scope closes.
class profiler_scope {
public:
    explicit profiler_scope(const char* name) : name_(name) { profiler_manager::instance().begin(name_); }
    ~profiler_scope() { profiler_manager::instance().end(name_); }
    profiler_scope(const profiler_scope&) = delete;
    profiler_scope& operator=(const profiler_scope&) = delete;

private:
    const char* name_;
};

} // namespace kesa::monitoring
