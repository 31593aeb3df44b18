// The base of the show's editor modules: the show data they edit and the
// callback through which they tell the show of changes.
#pragma once

#include <cstdint>
#include <functional>

#include "kesa/show/show_types.h"

namespace kesa::show {

class show_data;

/// An editor module of the show.
class show_controller_module {
public:
    using update_callback = std::function<void(type::show_update_event&)>;

    show_controller_module() = default;
    show_controller_module(const show_controller_module&) = delete;
    show_controller_module& operator=(const show_controller_module&) = delete;
    virtual ~show_controller_module() = default;

    /// The module's kind number.
    virtual std::int32_t get_module_type() const = 0;
    virtual void set_show_data(show_data* data) { show_data_ = data; }
    show_data* get_show_data() const { return show_data_; }

    /// Tells the show: the value with the bit of the module's kind. Without
    /// a callback it reports and does nothing.
    void call_update_callback(std::int64_t value);
    /// Hands the event to the callback (reported and dropped without one).
    void call_update_callback(type::show_update_event& e);
    /// An event of that kind from the given senders, without payload.
    void call_update_callback(std::int64_t kind, std::uint32_t sender_bits);
    /// Tells the show that one clip changed: an event of `kind` (8 unless
    /// told otherwise) with the module's bit and the clip id as payload,
    /// which the receiver uses to refresh that clip from its media. A name
    /// of its own because the plain form above already takes an integer.
    void call_clip_update_callback(std::int32_t clip_id, std::int64_t kind = 8);

    update_callback update_callback_func_;

protected:
    show_data* show_data_ = nullptr;
};

} // namespace kesa::show
