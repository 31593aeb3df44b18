// The program's built-in self tests: the GL layer's multi-context objects
// and the scene's primitive types, by name ("all" runs every entry).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kesa {

using self_test_registry = std::map<std::string, std::function<void()>>;

/// "all", "fbo_simple", "query_simple", "vao_simple".
const self_test_registry& gl_test_registry();
/// "all", "primitive_types".
const self_test_registry& test_registry();

/// Runs the named entry; an empty name runs nothing, an unknown one is
/// reported on the console.
void run_gl_self_test(const std::string& name);
void run_self_test(const std::string& name);

} // namespace kesa
