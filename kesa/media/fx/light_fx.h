// The base of every media effect: its parameters, input textures, base
// parameter id and active state. The effect kinds themselves (and their
// drawing) belong to the effects; the show sees them through this class.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace kesa::gl {
class texture;
}

namespace kesa::media::fx {

/// How a parameter's value is handed over: 0 boolean, 1 discrete, 2 continuous.
struct fx_parameter {
    std::string name;
    std::int32_t kind = 2;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    double default_value = 0.0;
};

/// One effect. Not locked: created, changed and drawn on the render thread.
class light_fx {
public:
    explicit light_fx(std::string type_name, std::int32_t num_inputs = 1);
    virtual ~light_fx();
    /// A copy starts inactive.
    light_fx(const light_fx& o);
    light_fx& operator=(const light_fx&) = delete;
    /// A new effect with the same kind, parameters and inputs (inactive).
    virtual std::unique_ptr<light_fx> clone() const;

    const std::string& type_name() const { return type_name_; }
    void set_base_id(std::int32_t id) { base_id_ = id; }
    std::int32_t get_base_id() const { return base_id_; }
    std::int32_t get_num_inputs() const { return num_inputs_; }

    /// Starts the effect and lists it among the active effects (once).
    void activate();
    /// Stops the effect and removes it from that list (once).
    void deactivate();
    bool is_active() const { return active_; }
    /// The number of effects active in the process.
    static std::size_t active_count();

    /// Binds a texture to an input slot (the slot list grows as needed).
    void set_input_texture(std::size_t slot, gl::texture* texture);
    gl::texture* input_texture(std::size_t slot) const;

    /// Draws input 0 into the current target with that geometry. The base
    /// class draws nothing.
    virtual void draw_quad(double width, double height, double x, double y, double z, double center_x,
                           double center_y, double size_x, double size_y, double angle, void* unused);

    /// One-time GPU set-up, run by `ensure_initialised`. The base has none.
    virtual void init() {}
    /// Draws the effect into the bound target at that size. The base draws
    /// nothing.
    virtual void render(std::int32_t width, std::int32_t height);
    /// Runs right after each `render`. The base does nothing.
    virtual void post_render() {}
    /// Runs `init` once (until the effect is released by its owner).
    void ensure_initialised();
    bool is_initialised() const { return initialised_; }
    /// `render` with an identity model-view matrix (restored after).
    void render_identity(std::int32_t width, std::int32_t height);
    /// The entry of the effect's owners: `ensure_initialised`, `render` and
    /// `post_render` inside a debug group named after the type name.
    void render_profiled(std::int32_t width, std::int32_t height);

    /// The effect's settings: an element named by the type name holding one
    /// "<parameter>" (its index as "<id>" and its "<value>") per record.
    virtual void write_xml(std::ostream& os) const;
    /// Reads that element into the records whose ids it names; others keep
    /// their values. False when the next token does not open the element
    /// (the stream is put back) or when the element is damaged (reported;
    /// no record changes).
    virtual bool read_xml(std::istream& is);

    std::vector<fx_parameter> parameters_;

private:
    std::string type_name_;
    std::int32_t base_id_ = 0;
    std::int32_t num_inputs_ = 1;
    bool active_ = false;
    bool initialised_ = false;
    std::vector<gl::texture*> inputs_;
};

} // namespace kesa::media::fx
