// The effect stack a clip of kind "FX Stack" carries: effects in order, each
// with a base id for its parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesa::media::fx {

/// One effect of a stack (its name and parameter base id).
struct stack_entry {
    std::string fx_name;
    std::int32_t fx_base_id = 0;
    bool fx_active = true;
};

/// An effect stack: type name "stack_fx", display name "Stack".
class stack_fx {
public:
    stack_fx() = default;
    virtual ~stack_fx() = default;

    static constexpr const char* type_name = "stack_fx";
    static constexpr const char* display_name = "Stack";

    /// A new stack with copies of the effects.
    std::unique_ptr<stack_fx> clone() const { return std::unique_ptr<stack_fx>(new stack_fx(*this)); }

    std::vector<stack_entry> entries;
    std::int32_t selected_index = -1;
    std::int32_t next_fx_base_id = 0;
    bool is_volumetric = false;
    /// How many input layers the stack's effects read (1 or 2).
    std::int32_t num_inputs = 1;

protected:
    stack_fx(const stack_fx&) = default;
    stack_fx& operator=(const stack_fx&) = default;
};

} // namespace kesa::media::fx
