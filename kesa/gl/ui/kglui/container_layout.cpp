// The container's layout pass (content size, automatic size, scroll bars,
// placement of the children), scrolling, and the states that change the
// layout: visibility, minimising and folding.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

namespace {
constexpr int scroll_bar_thickness = 10;

bool bar_wanted(int mode, int viewport, int content)
{
    return mode == 2 || (mode == 0 && viewport < content);
}
} // namespace

void container::update_size()
{
    if (update_locked_)
        return;
    update_locked_ = true;
    compute_layout();
    apply_scroll_offsets();
    fit_text();
    if (parent_)
        parent_->update_size();
    update_locked_ = false;
}

void container::update_title_width()
{
    if (!title_bar_visible_)
        return;
    title_bar_size_.x = std::max(0, text_size_.x + 40);
}

slider* container::ensure_scroll_bar(bool vertical)
{
    auto& bar = vertical ? vertical_scroll_bar_ : horizontal_scroll_bar_;
    if (bar)
        return bar.get();
    bar = std::make_unique<slider>("", invalid_id, 0.0, 0.0, 1.0);
    bar->wheel_input_ = true;
    bar->style_ = 6;
    bar->vertical_ = vertical;
    bar->show_value_ = false;
    bar->editable_ = false;
    bar->set_size(bar->size_.x, scroll_bar_thickness);
    bar->parent_ = this;
    bar->value_callback_ = [this](double) { on_scroll_bar_changed(); };
    return bar.get();
}

void container::compute_layout()
{
    update_title_width();
    const int m = edge_offset_;
    const int s = item_spacing_;
    const int t = title_bar_visible_ ? title_bar_size_.y : 0;
    int menu_part = 0;
    int cw = m;
    int ch = m;
    if (menu_bar_) {
        menu_bar_->auto_size_ = true;
        menu_part = menu_bar_->get_height() + 4;
        cw = std::max(cw, menu_bar_->get_width());
    }
    const int top = t + menu_part + m;

    std::vector<item*> laid_out;
    for (item* child : children_) {
        if (!child->visible_)
            continue;
        const point cs = child->get_size();
        if (child->placement_ == 1) {
            laid_out.push_back(child);
        } else if (child->placement_ == 0) {
            cw = std::max(cw, child->position_.x + cs.x);
            ch = std::max(ch, child->position_.y + cs.y);
        } else {
            cw = std::max(cw, cs.x + m);
            ch = std::max(ch, top + cs.y);
        }
    }
    const int n = static_cast<int>(laid_out.size());
    if (layout_mode_ == 0) {
        int stack = top;
        for (item* child : laid_out) {
            const point cs = child->get_size();
            cw = std::max(cw, cs.x + m);
            stack += cs.y;
        }
        if (n > 1)
            stack += (n - 1) * s;
        cw += m;
        ch = std::max(ch, stack) + m;
    } else if (layout_mode_ == 1) {
        int run = m;
        for (item* child : laid_out) {
            const point cs = child->get_size();
            run += cs.x;
            ch = std::max(ch, top + cs.y);
        }
        if (n > 1)
            run += (n - 1) * s;
        cw = std::max(cw, run) + m;
        ch += m;
    } else if (layout_mode_ == 2) {
        int cell_w = 1;
        int cell_h = 1;
        for (item* child : laid_out) {
            cell_w = std::max(cell_w, child->get_size().x);
            cell_h = std::max(cell_h, child->get_size().y);
        }
        if (n > 0) {
            int available = (auto_size_ ? max_size_.x : size_.x) - 2 * m;
            if (vertical_scroll_shown_ && vertical_scroll_bar_)
                available -= vertical_scroll_bar_->get_size().x + 2;
            int cols = std::max(1, available / cell_w);
            while (cols > 1 && static_cast<long long>(cols) * cell_w + (cols - 1LL) * s > available)
                --cols;
            cols = std::min(cols, n);
            const int rows = n / cols + (n % cols != 0 ? 1 : 0);
            cw = std::max(cw, cols * cell_w + (cols - 1) * s + m) + m;
            ch = std::max(ch, rows * cell_h + menu_part + (rows - 1) * s + 2 * m + t) + m;
            int x = m;
            int y = menu_part + t + m;
            int col = 0;
            for (item* child : laid_out) {
                child->position_ = {x, y};
                x += s + cell_w;
                if (++col == cols) {
                    col = 0;
                    x = m;
                    y += s + cell_h;
                }
            }
        }
    }

    if (auto_size_) {
        size_.x = std::min(std::max(cw, min_size_.x), max_size_.x);
        size_.y = std::min(std::max(ch, min_size_.y), max_size_.y);
    }
    int& w = size_.x;
    int& h = size_.y;
    horizontal_scroll_shown_ = false;
    vertical_scroll_shown_ = false;
    auto horizontal_check = [&] {
        if (!bar_wanted(horizontal_scroll_mode_, w, cw))
            return;
        const int grow = ensure_scroll_bar(false)->get_size().y + 2;
        ch += grow;
        if (auto_size_)
            h = std::min(h + grow, max_size_.y);
        horizontal_scroll_shown_ = true;
    };
    horizontal_check();
    if (bar_wanted(vertical_scroll_mode_, h, ch)) {
        const int grow = ensure_scroll_bar(true)->get_size().x + 2;
        cw += grow;
        if (auto_size_)
            w = std::min(w + grow, max_size_.x);
        vertical_scroll_shown_ = true;
    }
    if (!horizontal_scroll_shown_)
        horizontal_check();
    if (horizontal_scroll_shown_) {
        slider* bar = horizontal_scroll_bar_.get();
        const int g = resizable_ || vertical_scroll_shown_ ? grip_size_.x : 0;
        const int length = w - g - 4;
        if (length > 0)
            bar->size_.x = length;
        bar->set_position(2, h - bar->get_size().y);
    }
    if (vertical_scroll_shown_) {
        slider* bar = vertical_scroll_bar_.get();
        const int g = resizable_ || horizontal_scroll_shown_ ? grip_size_.y : 0;
        const int length = h - menu_part - g - t - 4;
        if (length > 0)
            bar->size_.x = length; // a vertical slider keeps its length in its width
        bar->set_position(w - bar->get_size().x, menu_part + 2 + t);
    }
    if (!auto_size_) {
        cw = std::max(cw, w);
        ch = std::max(ch, h);
    }
    content_size_ = {cw, ch};
    title_bar_size_.x = w;
    if (menu_bar_) {
        menu_bar_->size_ = {w, menu_bar_->get_height()};
        menu_bar_->set_position(0, t);
    }
    place_children();
}

void container::place_children()
{
    const int m = edge_offset_;
    const int s = item_spacing_;
    const int t = title_bar_visible_ ? title_bar_size_.y : 0;
    const int menu_part = menu_bar_ ? menu_bar_->get_height() + 4 : 0;
    const int top = t + menu_part + m;
    const int w = size_.x;
    const int big_w = std::max(content_size_.x, size_.x);
    const int big_h = std::max(content_size_.y, size_.y);
    const int vb = vertical_scroll_shown_ && vertical_scroll_bar_ ? vertical_scroll_bar_->get_size().x + 2 : 0;
    const int hb = horizontal_scroll_shown_ && horizontal_scroll_bar_ ? horizontal_scroll_bar_->get_size().y + 2 : 0;

    for (item* child : children_) {
        if (!child->visible_ || child->placement_ < 2)
            continue;
        const point cs = child->get_size();
        const int code = child->placement_ > 10 ? 2 : child->placement_;
        const int column = (code - 2) % 3;
        const int row = (code - 2) / 3;
        const int xs[] = {m, (big_w - 2 * m - vb) / 2 - cs.x / 2 + m, big_w - m - vb - cs.x};
        const int ys[] = {top, (big_h - m - top - hb) / 2 - cs.y / 2 + top, big_h - m - hb - cs.y};
        child->position_ = {xs[column], ys[row]};
    }
    if (layout_mode_ == 0) {
        int y = top;
        for (item* child : children_) {
            if (!child->visible_ || child->placement_ != 1)
                continue;
            const point cs = child->get_size();
            int x = m;
            if (child_alignment_ == 0)
                x = std::max(m, (w - cs.x) / 2 - (vb != 0 ? vb / 2 : 0));
            else if (child_alignment_ == 2)
                x = std::max(m, w - cs.x - m - vb);
            child->position_ = {x, y};
            y += cs.y + s;
        }
    } else if (layout_mode_ == 1) {
        int x = m;
        for (item* child : children_) {
            if (!child->visible_ || child->placement_ != 1)
                continue;
            child->position_ = {x, top};
            x += child->get_size().x + s;
        }
    }
}

// ---- scrolling ----

void container::on_scroll_bar_changed()
{
    apply_scroll_offsets();
}

void container::apply_scroll_offsets()
{
    const point s = get_size();
    int dx = 0;
    int dy = 0;
    if (horizontal_scroll_shown_ && horizontal_scroll_bar_)
        dx = static_cast<int>(-(content_size_.x - s.x) * horizontal_scroll_bar_->value_);
    if (vertical_scroll_shown_ && vertical_scroll_bar_)
        dy = static_cast<int>(-(content_size_.y - s.y) * vertical_scroll_bar_->value_);
    for (item* child : children_)
        child->offset_ = {dx, dy};
}

namespace {
// A value from outside (a replayed event, a peer): NaN is refused, the rest clamped.
void store_bar_value(slider& bar, double v)
{
    if (v == bar.value_ || std::isnan(v))
        return;
    bar.set_value_silent(std::clamp(v, bar.minimum_, bar.maximum_));
}
} // namespace

void container::set_scroll_value(double v)
{
    if (!vertical_scroll_shown_ || !vertical_scroll_bar_)
        return;
    store_bar_value(*vertical_scroll_bar_, v);
    apply_scroll_offsets();
}

void container::set_horizontal_scroll_value(double v)
{
    if (!horizontal_scroll_shown_ || !horizontal_scroll_bar_)
        return;
    store_bar_value(*horizontal_scroll_bar_, v);
    apply_scroll_offsets();
}

void container::scroll_to_index(container* c, int index, int count)
{
    if (c && count != 1)
        c->set_scroll_value(static_cast<double>(index) / (count - 1));
}

int container::vertical_scroll_offset() const
{
    if (!vertical_scroll_shown_ || !vertical_scroll_bar_)
        return 0;
    return static_cast<int>(-(content_size_.y - get_size().y) * vertical_scroll_bar_->value_);
}

double container::horizontal_scroll_fraction() const
{
    // An empty content has nothing to scroll (and no fraction to divide out).
    if (!horizontal_scroll_shown_ || content_size_.x <= 0)
        return 0.0;
    return static_cast<double>(content_size_.x - get_size().x) / content_size_.x;
}

bool container::scroll_by_wheel(int state)
{
    if (!vertical_scroll_shown_ || !vertical_scroll_bar_ || content_size_.y <= 0)
        return false;
    slider& bar = *vertical_scroll_bar_;
    const double ch = content_size_.y;
    const double step = (1.0 - (ch - get_size().y) / ch) * 0.3;
    double next = bar.value_;
    if (state == 5 && bar.value_ > 0)
        next = bar.value_ - step;
    else if (state == 6 && bar.value_ < 1)
        next = bar.value_ + step;
    if (next == bar.value_ || std::isnan(next))
        return false;
    bar.set_value_silent(std::clamp(next, bar.minimum_, bar.maximum_));
    apply_scroll_offsets();
    return true;
}

// ---- visibility, minimising, folding ----

void container::set_visible(bool on)
{
    if (on != visible_) {
        item::set_visible(on);
    }
    if (on) {
        if (!parent_ && kglui_interface::has_instance())
            kglui_interface::instance().set_foreground_container(this);
        restore();
    } else {
        fade_ = 0.0f;
    }
}

void container::minimize()
{
    if (minimized_)
        return;
    minimized_ = true;
    if (parent_)
        parent_->update_size();
}

void container::restore()
{
    if (!minimized_)
        return;
    minimized_ = false;
    if (parent_)
        parent_->update_size();
}

void container::set_fold_items(bool on, const std::vector<item*>& items)
{
    if (!on) {
        fold_items_.clear();
        foldable_ = false;
        return;
    }
    for (item* it : items)
        if (it && contains(it))
            fold_items_.push_back(it);
    foldable_ = !fold_items_.empty();
}

void container::toggle_fold()
{
    if (!foldable_)
        return;
    if (fold_items_.empty()) {
        foldable_ = false;
        return;
    }
    const bool was_folded = folded_;
    folded_ = !folded_;
    for (item* it : fold_items_) {
        if (it->get_kind() != 2)
            continue;
        if (was_folded)
            static_cast<container*>(it)->show();
        else
            static_cast<container*>(it)->hide();
    }
    if (parent_)
        parent_->update_size();
}

} // namespace kesa::kglui
