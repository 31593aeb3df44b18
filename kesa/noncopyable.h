// Base that forbids copying; derive privately or publicly as the owner prefers.
#pragma once

namespace kesa {

class noncopyable {
protected:
    noncopyable() = default;
    ~noncopyable() = default;

public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;
};

} // namespace kesa
