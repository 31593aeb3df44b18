// A parameter that a subsystem exposes for animation and mapping: a named
// value of one to three components, or a choice, with its ranges. The
// colour correction exposes its settings this way; a clip animates them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesa {

class color_correction_data;

/// One exposed parameter. `read` and `write` reach the value a component
/// has in a colour-correction look (either may be empty).
class auto_parameter {
public:
    struct component {
        std::string name;
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 1.0;
        std::function<double(const color_correction_data&)> read;
        std::function<void(color_correction_data&, double)> write;
    };

    virtual ~auto_parameter() = default;
    /// "auto_parameter_bool", "auto_parameter_float", "auto_parameter_float2",
    /// "auto_parameter_float3", "auto_parameter_selection".
    virtual const char* type_name() const = 0;
    bool is_bool() const;
    /// The ids [id, id + component count) belong to this parameter.
    std::int32_t component_count() const { return static_cast<std::int32_t>(components.size()); }

    std::string name;
    std::int32_t id = 0;
    std::vector<component> components;
};

#define KESA_AUTO_PARAMETER_KIND(kind, components_n)                             \
    class auto_parameter_##kind : public auto_parameter {                        \
    public:                                                                      \
        auto_parameter_##kind() { components.resize(components_n); }             \
        const char* type_name() const override { return "auto_parameter_" #kind; } \
    };
KESA_AUTO_PARAMETER_KIND(bool, 1)
KESA_AUTO_PARAMETER_KIND(float, 1)
KESA_AUTO_PARAMETER_KIND(float2, 2)
KESA_AUTO_PARAMETER_KIND(float3, 3)
KESA_AUTO_PARAMETER_KIND(selection, 1)
#undef KESA_AUTO_PARAMETER_KIND

inline bool auto_parameter::is_bool() const
{
    return std::string_view(type_name()) == "auto_parameter_bool";
}

} // namespace kesa
