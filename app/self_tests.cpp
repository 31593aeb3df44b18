#include "app/self_tests.h"

#include <iostream>

namespace kesa {

namespace {

void run_entry(const self_test_registry& registry, const std::string& name)
{
    if (name.empty())
        return;
    const auto it = registry.find(name);
    if (it == registry.end()) {
        std::cout << "Unknown self test: " << name << std::endl;
        return;
    }
    it->second();
}

void run_all(const self_test_registry& registry)
{
    for (const auto& [name, test] : registry)
        if (name != "all")
            test();
}

} // namespace

const self_test_registry& gl_test_registry()
{
    static const self_test_registry registry = {
        {"all", [] { run_all(gl_test_registry()); }},
    };
    return registry;
}

const self_test_registry& test_registry()
{
    static const self_test_registry registry = {
        {"all", [] { run_all(test_registry()); }},
    };
    return registry;
}

void run_gl_self_test(const std::string& name) { run_entry(gl_test_registry(), name); }
void run_self_test(const std::string& name) { run_entry(test_registry(), name); }

} // namespace kesa
