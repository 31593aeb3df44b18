#include "kesa/gl/ui/kglui/container.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::kglui {

namespace {

bool registrable(const item* it)
{
    return it->get_id() != invalid_id || !it->get_string_id().empty();
}

bool type_matches(const item* it, int type)
{
    return type == 0 || it->get_type() == type;
}

} // namespace

container::container(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                     point position)
    : item(name, id), title_bar_visible_(title_bar_visible), fixed_(fixed), closable_(!fixed), minimizable_(!fixed)
{
    title_bar_size_.y = default_item_height;
    color_ = {1, 1, 1, 1};
    pressed_color_ = {1, 1, 1, 1};
    use_theme_colors_ = false;
    position_ = position;
    // The item starts visible: store the wanted state through the override.
    visible_ = !visible;
    set_visible(visible);
    border_color_ = kglui_interface::instance().theme_color();
    border_color_[3] = 0.25;
}

container::~container()
{
    life_.reset();
    clear_children(false);
    if (horizontal_scroll_bar_)
        horizontal_scroll_bar_->parent_ = nullptr;
    if (vertical_scroll_bar_)
        vertical_scroll_bar_->parent_ = nullptr;
    if (menu_bar_ && menu_bar_->parent_ == this)
        menu_bar_->parent_ = nullptr;
    menu_bar_.reset();
    if (label_editor_w_) {
        label_editor_w_->parent_ = nullptr;
        label_editor_w_.reset();
    }
    horizontal_scroll_bar_.reset();
    vertical_scroll_bar_.reset();
}

int container::get_type() const
{
    report_assertion(false, "Call to unimplemented function", "kesa/gl/ui/kglui/container", 68);
    return 0;
}

point container::get_size() const
{
    return minimized_ ? title_bar_size_ : size_;
}

point container::get_title_bar_size() const
{
    return title_bar_visible_ ? title_bar_size_ : point{0, 0};
}

void container::set_string_id(const std::string& text, bool recurse, bool force)
{
    // A menu bar names itself, its titles and its drop-downs whatever they held.
    const std::vector<container*> drop_downs = drop_downs_of(*this);
    if (get_type() == 24)
        force = true;
    if (force || str_id_.empty())
        str_id_ = text;
    if (!recurse)
        return;
    for (item* child : children_) {
        if (child->get_kind() == 2)
            static_cast<container*>(child)->set_string_id(text, recurse, force);
        else if (force || child->str_id_.empty())
            child->str_id_ = text;
    }
    for (container* d : drop_downs)
        d->set_string_id(text, recurse, true);
}

void container::set_zoomable(bool on, bool extra)
{
    zoomable_ = on;
    for (item* child : children_) {
        if (child->get_kind() == 2)
            static_cast<container*>(child)->set_zoomable(on, extra);
        else
            child->zoomable_ = on;
    }
    for (container* d : drop_downs_of(*this))
        d->set_zoomable(on, extra);
}

// ---- registration ----

void container::register_item(container* c, item* it)
{
    if (registrable(it))
        c->item_index_.emplace(it->get_id(), it);
    if (it->get_kind() == 2)
        for (item* child : static_cast<container*>(it)->children_)
            register_item(c, child);
}

void container::register_in_ancestors(container* c, item* it)
{
    for (; c; c = c->parent_)
        register_item(c, it);
}

void container::unregister_item(container* c, item* it)
{
    if (it->get_kind() == 2) {
        const auto& kids = static_cast<container*>(it)->children_;
        for (auto k = kids.rbegin(); k != kids.rend(); ++k)
            unregister_item(c, *k);
    }
    if (registrable(it))
        c->item_index_.erase({it->get_id(), it});
}

void container::unregister_in_ancestors(container* c, item* it)
{
    for (; c; c = c->parent_)
        unregister_item(c, it);
}

// ---- adding and removing ----

void container::add_item(item* it)
{
    if (!KESA_ASSERT(it != 0))
        return;
    it->set_parent(this);
    children_.push_back(it);
    register_item(this, it);
    if (parent_)
        register_in_ancestors(parent_, it);
    update_size();
}

void container::insert_item(int index, item* it)
{
    if (!KESA_ASSERT(it != 0))
        return;
    it->set_parent(this);
    if (index < 0 || index >= static_cast<int>(children_.size()))
        children_.push_back(it);
    else
        children_.insert(children_.begin() + index, it);
    register_item(this, it);
    if (parent_)
        register_in_ancestors(parent_, it);
    update_size();
}

void container::add_items(std::vector<item*>& items)
{
    for (item* it : items) {
        if (!it)
            continue;
        it->set_parent(this);
        children_.push_back(it);
        register_item(this, it);
        if (parent_)
            register_in_ancestors(parent_, it);
    }
    update_size();
    std::vector<item*>().swap(items);
}

void container::detach_child(item* child, bool destroy)
{
    if (!child)
        return;
    if (parent_)
        unregister_in_ancestors(parent_, child);
    unregister_item(this, child);
    fold_items_.erase(std::remove(fold_items_.begin(), fold_items_.end(), child), fold_items_.end());
    child->parent_ = nullptr;
    if (destroy)
        delete child;
}

void container::clear_children(bool relayout)
{
    // Taken out first: a dying child must not find itself in the list.
    std::vector<item*> old;
    old.swap(children_);
    for (item* child : old)
        detach_child(child, true);
    if (relayout)
        update_size();
}

void container::remove_child(item* it, bool destroy)
{
    auto pos = std::find(children_.begin(), children_.end(), it);
    if (pos != children_.end()) {
        children_.erase(pos);
        detach_child(it, destroy);
    }
    update_size();
}

void container::remove_child_at(int index, bool destroy)
{
    if (index < 0 || index >= static_cast<int>(children_.size()))
        return;
    item* child = children_[static_cast<std::size_t>(index)];
    children_.erase(children_.begin() + index);
    detach_child(child, destroy);
    update_size();
}

void container::remove_children_range(int start, int count)
{
    if (start < 0)
        return;
    const int n = std::min(count, static_cast<int>(children_.size()) - start);
    if (n <= 0)
        return;
    std::vector<item*> taken(children_.begin() + start, children_.begin() + start + n);
    children_.erase(children_.begin() + start, children_.begin() + start + n);
    for (item* child : taken)
        detach_child(child, true);
    update_size();
}

void container::remove_children(const std::vector<item*>& items, bool destroy)
{
    update_locked_ = true;
    for (item* it : items) {
        auto pos = std::find(children_.begin(), children_.end(), it);
        if (pos == children_.end())
            continue;
        children_.erase(pos);
        detach_child(it, destroy);
    }
    update_locked_ = false;
    update_size();
}

void container::remove_children_at(const std::vector<int>& indices, bool destroy)
{
    std::vector<item*> items;
    for (int i : indices)
        if (i >= 0 && i < static_cast<int>(children_.size()))
            items.push_back(children_[static_cast<std::size_t>(i)]);
    remove_children(items, destroy);
}

void container::remove_child_by_id(int id, bool destroy)
{
    remove_child(find_by_id(id, 0), destroy);
}

void container::set_menu_bar(std::shared_ptr<contextual_menu> m)
{
    if (m != menu_bar_) {
        if (menu_bar_ && menu_bar_->parent_ == this)
            menu_bar_->parent_ = nullptr;
        menu_bar_ = m;
        if (menu_bar_)
            menu_bar_->parent_ = this;
    }
    update_size();
}

// ---- lookups ----

item* container::find_by_id(int id, int type)
{
    if (id == invalid_id)
        return nullptr;
    if (id == id_)
        return this;
    for (auto it = item_index_.lower_bound({id, nullptr}); it != item_index_.end() && it->first == id; ++it)
        if (it->second && type_matches(it->second, type))
            return it->second;
    for (container* d : drop_downs_of(*this))
        if (item* found = d->find_by_id(id, type))
            return found;
    return nullptr;
}

item* container::find_by_id_and_name(int id, const std::string& name, int type)
{
    if (id == invalid_id && name.empty())
        return nullptr;
    if (id == id_ && str_id_ == name)
        return this;
    for (auto it = item_index_.lower_bound({id, nullptr}); it != item_index_.end() && it->first == id; ++it)
        if (it->second && it->second->str_id_ == name && type_matches(it->second, type))
            return it->second;
    for (container* d : drop_downs_of(*this))
        if (item* found = d->find_by_id_and_name(id, name, type))
            return found;
    return nullptr;
}

std::vector<item*> container::find_all_by_id(int id, int type)
{
    std::vector<item*> out;
    if (id == invalid_id)
        return out;
    if (id == id_)
        out.push_back(this);
    for (auto it = item_index_.lower_bound({id, nullptr}); it != item_index_.end() && it->first == id; ++it)
        if (it->second && type_matches(it->second, type))
            out.push_back(it->second);
    for (container* d : drop_downs_of(*this)) {
        const std::vector<item*> inside = d->find_all_by_id(id, type);
        out.insert(out.end(), inside.begin(), inside.end());
    }
    return out;
}

std::vector<item*> container::collect_by_type(int type)
{
    std::vector<item*> out;
    if (type == 0 || get_type() == type)
        out.push_back(this);
    for (item* child : children_) {
        if (child->get_kind() == 2) {
            auto sub = static_cast<container*>(child)->collect_by_type(type);
            out.insert(out.end(), sub.begin(), sub.end());
        } else if (type_matches(child, type)) {
            out.push_back(child);
        }
    }
    return out;
}

item* container::child_at(int index) const
{
    if (index < 0 || index >= static_cast<int>(children_.size()))
        return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

item* container::child_at_of_type(int index, int type) const
{
    item* child = child_at(index);
    if (child && type != 0 && !kglui_interface::instance().check_item_type(child, type))
        return nullptr;
    return child;
}

item* container::find_first_of_type(int type)
{
    auto all = collect_by_type(type);
    return all.empty() ? nullptr : all.front();
}

bool container::contains(const item* it) const
{
    if (!it)
        return false;
    if (it == this || it == horizontal_scroll_bar_.get() || it == vertical_scroll_bar_.get())
        return true;
    if (menu_bar_ && menu_bar_->contains(it))
        return true;
    for (const item* child : children_) {
        if (child == it)
            return true;
        if (child->get_kind() == 2 && static_cast<const container*>(child)->contains(it))
            return true;
    }
    return false;
}

void container::set_children_enabled(bool on)
{
    for (item* child : children_)
        child->set_enabled(on);
}

void container::set_children_visible(bool on)
{
    for (item* child : children_)
        child->set_visible(on);
}

// ---- by-id values ----

double container::get_slider_value(int id)
{
    auto all = find_all_by_id(id, 4);
    return all.empty() ? -1.0 : static_cast<slider*>(all.front())->value_;
}

std::pair<double, double> container::get_slider_2d_value(int id)
{
    auto all = find_all_by_id(id, 15);
    return all.empty() ? std::pair{-1.0, -1.0} : static_cast<slider_2d*>(all.front())->value_;
}

bool container::get_toggle_state(int id)
{
    auto all = find_all_by_id(id, 3);
    return !all.empty() && static_cast<toggle*>(all.front())->state_;
}

int container::get_combo_index(int id)
{
    auto all = find_all_by_id(id, 12);
    return all.empty() ? -1 : static_cast<combo*>(all.front())->valid_index();
}

std::vector<item*> container::targets(int id, int type, bool direct_only, bool& found)
{
    std::vector<item*> out;
    if (direct_only) {
        auto it = std::find_if(children_.begin(), children_.end(), [id](const item* c) { return c->id_ == id; });
        found = it != children_.end();
        if (found && type_matches(*it, type))
            out.push_back(*it);
        return out;
    }
    out = find_all_by_id(id, type);
    found = !out.empty();
    return out;
}

bool container::set_slider_value(int id, double value, bool direct_only)
{
    if (direct_only) {
        bool found = false;
        for (item* it : targets(id, 4, true, found))
            if (static_cast<slider*>(it)->value_ != value)
                static_cast<slider*>(it)->set_value_silent(value);
        return found;
    }
    if (id == invalid_id)
        return true;
    for (auto it = item_index_.lower_bound({id, nullptr}); it != item_index_.end() && it->first == id; ++it) {
        if (it->second && it->second->get_type() == 4) {
            auto* s = static_cast<slider*>(it->second);
            if (s->value_ != value)
                s->set_value_silent(value);
        }
    }
    return true;
}

bool container::set_slider_ltc_value(int id, double value, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 5, direct_only, found))
        if (static_cast<slider*>(it)->value_ != value)
            static_cast<slider*>(it)->set_value_silent(value);
    return found;
}

bool container::set_slider_2d_value(int id, std::pair<double, double> value, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 15, direct_only, found))
        static_cast<slider_2d*>(it)->value_ = value;
    return found;
}

bool container::set_toggle_state(int id, bool value, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 3, direct_only, found))
        static_cast<toggle*>(it)->state_ = value;
    return found;
}

bool container::set_check_box_state(int id, bool value, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 40, direct_only, found))
        static_cast<toggle*>(it)->state_ = value;
    return found;
}

bool container::set_combo_index(int id, int index, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 12, direct_only, found))
        static_cast<combo*>(it)->set_current_index(index);
    return found;
}

bool container::set_combo_value(int id, int value, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 12, direct_only, found))
        static_cast<combo*>(it)->select_value(value);
    return found;
}

bool container::set_item_text(int id, const std::string& text, bool direct_only)
{
    bool found = false;
    for (item* it : targets(id, 0, direct_only, found))
        it->set_text(text);
    return found;
}

void container::set_edge_offset(int n)
{
    edge_offset_ = n;
    update_size();
}

void container::set_item_spacing(int n)
{
    item_spacing_ = n;
    update_size();
}

// ---- events ----

void container::emit_event(int code)
{
    event e;
    e.id = id_;
    e.string_id = str_id_;
    e.type = get_type();
    e.event_type = code;
    e.event_name = text_;
    e.a_data = get_width();
    e.b_data = get_height();
    fill_event(std::move(e));
}

namespace {
// A size from an event: NaN is refused, everything else saturates into int.
bool event_size(double v, int& out)
{
    if (std::isnan(v))
        return false;
    constexpr double hi = std::numeric_limits<int>::max();
    constexpr double lo = std::numeric_limits<int>::min();
    out = static_cast<int>(std::clamp(v, lo, hi));
    return true;
}
} // namespace

void container::apply_event(const event& e)
{
    if (e.id != id_)
        return;
    switch (e.event_type) {
    case 7:
        set_text(e.s_value);
        break;
    case event_types::resized: {
        int w = 0;
        int h = 0;
        if (!event_size(e.a_data, w) || !event_size(e.b_data, h)) {
            log_warning("kglui") << "kglui container : resize event for id " << id_
                                 << " refused, its size is not a number";
            return;
        }
        set_size(w, h);
        container* top = this;
        while (top->parent_)
            top = top->parent_;
        top->maximized_ = false;
        break;
    }
    case event_types::closed:
        hide();
        break;
    case event_types::minimized:
        minimize();
        break;
    case event_types::restored:
        restore();
        break;
    default:
        break;
    }
}

container* container::find_scroll_container()
{
    for (container* c = this; c; c = c->parent_)
        if (c->vertical_scroll_shown_)
            return c;
    return nullptr;
}

// ---- hit search ----

bool container::grip_hit(const point& p) const
{
    if (!resizable_)
        return false;
    const int gw = grip_size_.x;
    const int gh = grip_size_.y;
    const point s = get_size();
    const int w = s.x;
    const int h = s.y;
    switch (grip_corner_) {
    case 10: return w - gw <= p.x && p.x <= w && h - gh <= p.y && p.y <= h;
    case 8: return 0 <= p.x && p.x <= gw && h - gh <= p.y && p.y <= h;
    case 2: return 0 <= p.x && p.x <= gw && 0 <= p.y && p.y <= gh;
    case 4: return w - gw <= p.x && p.x <= w && 0 <= p.y && p.y <= gh;
    default: return false;
    }
}

item* container::item_at(const point& p, const hit_options& o)
{
    if (!visible_ || !enabled_)
        return nullptr;
    const bool allowed = !o.pointer_targets_only || pointer_target_;
    const point s = get_size();
    if (!unclipped_ && (p.x < 0 || p.y < 0 || p.x > s.x || p.y > s.y))
        return nullptr;
    if (title_bar_visible_ && allowed && p.y <= get_title_bar_size().y)
        return this;
    if (allowed && grip_hit(p))
        return this;
    if (!o.containers_only && allowed) {
        if (menu_bar_) {
            const point mp = menu_bar_->get_position();
            if (item* hit = menu_bar_->item_at({p.x - mp.x, p.y - mp.y}, o))
                return hit;
        }
        auto bar_hit = [&p](const std::unique_ptr<slider>& bar, bool shown) {
            if (!bar || !shown)
                return false;
            const point bp = bar->get_position();
            const point bs = bar->get_size();
            return p.x >= bp.x && p.x <= bp.x + bs.x && p.y >= bp.y && p.y <= bp.y + bs.y;
        };
        if (bar_hit(horizontal_scroll_bar_, horizontal_scroll_shown_))
            return horizontal_scroll_bar_.get();
        if (bar_hit(vertical_scroll_bar_, vertical_scroll_shown_))
            return vertical_scroll_bar_.get();
    }
    const point shift = scroll_shift();
    for (auto c = children_.rbegin(); c != children_.rend(); ++c) {
        item* child = *c;
        if (!child->visible_)
            continue;
        const point cp = child->position_;
        const point local{p.x - cp.x + shift.x, p.y - cp.y + shift.y};
        if (child->get_kind() == 2 && o.descend) {
            if (item* hit = static_cast<container*>(child)->item_at(local, o))
                return hit;
            continue;
        }
        if (o.containers_only || !(!o.pointer_targets_only || child->pointer_target_))
            continue;
        const point cs = child->get_size();
        if (local.x >= 0 && local.x <= cs.x && local.y >= 0 && local.y <= cs.y && child->hit_test(local))
            return child;
    }
    return hit_test(p) && allowed ? this : nullptr;
}

point container::scroll_shift() const
{
    point shift;
    const point s = get_size();
    if (horizontal_scroll_bar_ && horizontal_scroll_shown_)
        shift.x = static_cast<int>((content_size_.x - s.x) * horizontal_scroll_bar_->value_);
    if (vertical_scroll_bar_ && vertical_scroll_shown_)
        shift.y = static_cast<int>((content_size_.y - s.y) * vertical_scroll_bar_->value_);
    return shift;
}

} // namespace kesa::kglui
