// The application controller: the toolkit callbacks, shortcuts and menus of
// the application. The application model issue fills in its panels.
#pragma once

#include <cstdint>

namespace kesa {

class sivrel_model;

class sivrel_controller {
public:
    void set_model(sivrel_model* model) { model_ = model; }
    sivrel_model* get_model() const { return model_; }
    void set_owner(void* owner) { owner_ = owner; }

    /// Builds the controller's panels, menus and services.
    void build() { built_ = true; }
    bool is_built() const { return built_; }
    void set_ui_visible(bool visible);
    bool is_ui_visible() const { return ui_visible_; }
    /// Refreshes every menu; the last refresh's result.
    bool refresh_all_menus() { return true; }

    /// A key message of an output window (the toolkit still gets keys
    /// through the window class until the controller routes them itself).
    void on_key(std::uint32_t message, std::uint64_t wparam)
    {
        last_key_message_ = message;
        last_key_ = wparam;
        ++input_count_;
    }
    /// A mouse message of an output window, with its client size and the
    /// window's top-left corner on the screen.
    void on_mouse(std::uint32_t message, std::uint64_t /*wparam*/, std::int64_t /*lparam*/, int /*client_width*/,
                  int /*client_height*/, int /*left*/, int /*top*/)
    {
        last_mouse_message_ = message;
        ++input_count_;
    }
    std::uint32_t last_key_message() const { return last_key_message_; }
    std::uint64_t last_key() const { return last_key_; }
    std::uint32_t last_mouse_message() const { return last_mouse_message_; }
    std::uint64_t input_count() const { return input_count_; }

private:
    sivrel_model* model_ = nullptr;
    void* owner_ = nullptr;
    bool built_ = false;
    bool ui_visible_ = true;
    std::uint32_t last_key_message_ = 0;
    std::uint64_t last_key_ = 0;
    std::uint32_t last_mouse_message_ = 0;
    std::uint64_t input_count_ = 0;
};

} // namespace kesa
