// Primitives created by their type name.
#pragma once

#include <memory>
#include <string>

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class primitive_factory {
public:
    /// The type id of a type name ("Projector" 4, "Null" 7...); any other
    /// name is an object (0).
    static std::int32_t type_of(const std::string& type_name);
    /// A new primitive of that type, named after the type; kinds the scene
    /// cannot make yet give an object.
    static std::unique_ptr<primitive> create(const std::string& type_name);
};

} // namespace kesa::sg
