// Assertions that log and continue, and the checked allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#define KESA_STRINGIZE_DETAIL(x) #x
#define KESA_STRINGIZE(x) KESA_STRINGIZE_DETAIL(x)

/// States a condition that should hold. A failed check logs a report at ERROR
/// under "global" and yields false; the program never stops because of it.
/// The optional second argument is a C string message.
#define KESA_ASSERT(cond, ...) \
    ::kesa::report_assertion(static_cast<bool>(cond), #cond, KESA_STRINGIZE(__FILE__), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace kesa {

/// Returns `condition`; when it is false, logs the report first.
bool report_assertion(bool condition, const char* expression, const char* file, unsigned line,
                      const char* message = nullptr) noexcept;

/// Allocates `size` bytes with malloc; on failure reports and returns null.
void* kesa_malloc(std::uint32_t size) noexcept;

} // namespace kesa
