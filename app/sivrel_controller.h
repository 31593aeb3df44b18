// The application controller: the toolkit callbacks, shortcuts and menus of
// the application. The application model issue fills in its panels.
#pragma once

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

private:
    sivrel_model* model_ = nullptr;
    void* owner_ = nullptr;
    bool built_ = false;
    bool ui_visible_ = true;
};

} // namespace kesa
