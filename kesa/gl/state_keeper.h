// Saving one piece of GL state and putting it back: `state_keeper` for an
// enable bit, `value_keeper` for a parameter value, `graphic_state_guard`
// for either (chosen by the engine's graphic-state number) as a scope
// object; and the UI's scissor state. All act on the calling thread's
// current GL context.
#pragma once

#include <cstdint>
#include <memory>

#include "kesa/noncopyable.h"

namespace kesa::gl {

/// One enable bit and whether it was on.
struct state_keeper {
    std::uint32_t capability = 0; ///< 0: nothing held
    bool was_enabled = false;

    state_keeper() = default;
    state_keeper(std::uint32_t capability_, bool was_enabled_) : capability(capability_), was_enabled(was_enabled_) {}
    /// Holds `capability_` as it is now (glIsEnabled).
    static state_keeper save(std::uint32_t capability_);
    /// Sets the bit back when it differs, then holds nothing.
    void restore();
};

/// One parameter's values (colour, sizes, polygon mode, depth, blend,
/// viewport, matrices, colour mask, 2D texture filters).
class value_keeper : private noncopyable {
public:
    value_keeper();
    explicit value_keeper(std::uint32_t parameter);
    /// `release`.
    ~value_keeper();

    /// Saves the current values of `parameter` (first putting back whatever
    /// is held). An unsupported parameter is held without values, after an
    /// ERROR on "gl.value_keeper".
    void keep(std::uint32_t parameter);
    /// Puts the saved values back and holds nothing; a parameter held
    /// without values is reported and nothing is restored.
    void release();

    std::uint32_t get_parameter() const { return parameter_; }
    bool has_values() const { return parameter_values_ != nullptr; }

private:
    struct values;
    std::uint32_t parameter_ = 0;
    std::unique_ptr<values> parameter_values_;
};

/// Saves the setting of one engine graphic state (capabilities 2 to 14 as
/// an enable bit, the others as a parameter) and restores it when the scope
/// ends. It changes nothing itself.
class graphic_state_guard : private noncopyable {
public:
    explicit graphic_state_guard(std::uint32_t state);
    ~graphic_state_guard();

    std::uint32_t get_state() const { return state_; }

private:
    std::uint32_t state_;
    std::unique_ptr<state_keeper> state_keeper_;
    std::unique_ptr<value_keeper> value_keeper_;
};

/// The UI toolkit's scissor rectangle and switch, one per process, used by
/// the thread that draws the UI.
class scissor_state : private noncopyable {
public:
    struct rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 10;
        std::int32_t height = 10;
    };

    static scissor_state& instance();

    /// Stores the rectangle and sets it (glScissor).
    void set_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void get(rect& out, bool& enabled) const;
    /// Stores the switch; the scissor test is on only when it is set and
    /// scissoring is not suppressed.
    void set_enabled(bool enabled);
    /// Takes effect at the next `set_enabled` (whole-window screenshots).
    void set_suppressed(bool suppressed) { suppressed_ = suppressed; }
    bool is_suppressed() const { return suppressed_; }

private:
    scissor_state() = default;

    rect rect_;
    bool enabled_ = false;
    bool suppressed_ = false;
};

} // namespace kesa::gl
