// The effect stack a clip of kind "FX Stack" carries: effects in order, each
// with a base id for its parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/media/fx/light_fx.h"

namespace kesa::gl {
class texture;
}

namespace kesa::media::fx {

/// One effect of a stack (its name and parameter base id, and the effect
/// itself when the registry could create it).
struct stack_entry {
    std::string fx_name;
    std::int32_t fx_base_id = 0;
    bool fx_active = true;
    std::shared_ptr<light_fx> fx = nullptr;
};

/// What the stack knows of one global parameter id: the effect's
/// parameter and its index in the effect (-1 when no effect covers the id).
struct fx_parameter_description : fx_parameter {
    std::int32_t index = -1;
};

/// An effect stack: type name "stack_fx", display name "Stack".
class stack_fx {
public:
    static constexpr std::int32_t first_base_id = 520;
    static constexpr std::int32_t base_id_step = 100;

    /// A stack is listed among the registry's live "stack_fx" instances for
    /// its whole life (copies too).
    stack_fx();
    virtual ~stack_fx();

    static constexpr const char* type_name = "stack_fx";
    static constexpr const char* display_name = "Stack";

    /// A new stack with copies of the effects.
    std::unique_ptr<stack_fx> clone() const { return std::unique_ptr<stack_fx>(new stack_fx(*this)); }

    /// Creates the effect by name through the registry and appends it with
    /// the next base id; null (nothing added) for an unknown name.
    stack_entry* add_fx(const std::string& name);
    /// The largest input count of the stack's effects (0 without effects).
    std::int32_t get_num_inputs() const;
    /// The description of a global parameter id (index -1 when no effect has it).
    fx_parameter_description describe(std::int64_t global_id) const;
    /// Sets an effect parameter by global id; ids outside every entry do nothing.
    void set_parameter(std::int64_t global_id, double value);
    void activate();
    void deactivate();
    /// Removes and destroys one effect (an index out of range does nothing);
    /// the selection stays on its effect and the input count follows.
    void remove_fx(std::int32_t index);

    /// Binds a texture to input 0 (the chain's source) or 1 (the side source
    /// of every effect); the texture must outlive the next `render`.
    void set_input_texture(std::size_t slot, gl::texture* texture);
    /// Draws the active effects one after another at width x height, each
    /// one's output feeding the next one's input 0, the last one's ending in
    /// the result; with none active, input 0 is copied through. Needs a GL
    /// context current; a size below 1 draws nothing.
    void render(std::int32_t width, std::int32_t height);
    /// The result of the last render: the pooled target's colour texture
    /// while "Render Target Recycler" is on, else the stack's own; null
    /// before the first render.
    const gl::texture* get_output_texture() const;
    /// Gives the render targets back (GL context current).
    void release_targets();

    std::vector<stack_entry> entries;
    std::int32_t selected_index = -1;
    std::int32_t next_fx_base_id = first_base_id;
    std::int32_t num_inputs = 0;
    bool is_volumetric = false;
    /// How a volumetric model draws the result over the view (the layer
    /// blend modes of the GL layer); not persisted.
    std::int32_t blend_mode_ = 0;
    float opacity_ = 1.0f;

protected:
    /// Effects are deep-copied: two clips never share an effect.
    stack_fx(const stack_fx& o);
    stack_fx& operator=(const stack_fx&) = delete;

private:
    const stack_entry* entry_of(std::int64_t global_id) const;

    struct render_targets;
    std::unique_ptr<render_targets> targets_;
};

} // namespace kesa::media::fx
