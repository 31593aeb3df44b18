// The toolkit items that show the show model: one row per layer, one box
// per clip, and the curve view of the keyframe editor. What construction
// settles is here; drawing and events belong to the show editor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/item.h"
#include "kesa/timing/time.h"

namespace kesa::kglui {

/// One layer row of the time line: 20 pixels high, no layer until set.
class layer_widget : public container {
public:
    layer_widget(std::string name, int id);
    int get_type() const override { return 50; }
    std::ostream& write_xml(std::ostream& os) const override;

    std::int64_t sd = 0;
    std::int32_t li = -1;
    std::int32_t hovered_clip_ = 0;
    bool dragging_ = false;
};

/// The box of one clip on a layer row.
class layer_clip_item : public item {
public:
    layer_clip_item(std::string name, int id, bool va);
    int get_type() const override { return 51; }
    std::ostream& write_xml(std::ostream& os) const override;

    std::int64_t sd = 0;
    std::int64_t it = 0;
    std::int64_t ot = 0;
    std::int64_t ncit = 0;
    bool va = false;
    bool selected_ = false;
    bool moving_ = false;
    void* clip_ = nullptr;
    std::string media_text_;
};

/// The curve view of the keyframe editor.
class keyframe_editor_widget : public item {
public:
    keyframe_editor_widget(std::string name, int id);
    int get_type() const override { return 52; }
    std::ostream& write_xml(std::ostream& os) const override;

    timing::time view_start;
    timing::time view_end;
    double value_offset = 0.0;
    double value_scale = -1.0;
    std::int32_t zoom = 1;
    std::int32_t handle_size = 10;
    std::int32_t hovered_key = -1;
    std::map<std::int64_t, std::int32_t> selected_keys;

    /// Shares the menu (releasing the one held before).
    void set_context_menu(std::shared_ptr<contextual_menu> menu) { context_menu_ = std::move(menu); }
    const std::shared_ptr<contextual_menu>& context_menu() const { return context_menu_; }

private:
    std::shared_ptr<contextual_menu> context_menu_;
};

} // namespace kesa::kglui
