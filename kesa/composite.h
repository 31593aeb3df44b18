// The tree template of the scene: a node owns its children through shared
// pointers and knows its parent through a plain pointer. Two caches (the
// flattened descendants and the descendants found by id) make the frequent
// lookups cheap; every structural change empties them up the ancestor chain.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kesa/kesa_utils.h"

namespace kesa {

/// Base of a node type T (T derives from composite<T>). Not synchronised:
/// one thread changes and reads a tree. Copying a node copies none of the
/// tree: the copy is detached, has id -1, no children and empty caches.
template <class T>
class composite {
public:
    using node_ptr = std::shared_ptr<T>;

    composite() = default;
    composite(const composite&) {}
    composite& operator=(const composite&) { return *this; }

    /// Reports a node that is destroyed while still attached, then takes the
    /// subtree apart.
    virtual ~composite()
    {
        if (!KESA_ASSERT(parent_ == 0, "composite : child has been deleted without being removed from its parent."))
            leave_parent();
        clear_children();
    }

    /// Appends `child`, moving it from its old parent. Null, a node already
    /// in the subtree, this node and its ancestors are silently refused.
    void add_child(node_ptr child) { insert_child(-1, std::move(child)); }

    /// As add_child, but before the child at `index`; an index below 0 or
    /// not below the number of children appends.
    void insert_child(std::int32_t index, node_ptr child)
    {
        if (!child || refuses(child.get()))
            return;
        if (child->parent_)
            child->parent_->remove_descendant(child.get());
        if (index < 0 || index >= static_cast<std::int32_t>(children_.size()))
            children_.push_back(child);
        else
            children_.insert(children_.begin() + index, child);
        child->parent_ = self();
        invalidate_caches();
    }

    /// Detaches `node` from wherever it hangs in the subtree; false when it is
    /// not there. The node may be destroyed by this call.
    bool remove_descendant(T* node)
    {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (children_[i].get() == node) {
                detach_child(i);
                return true;
            }
            if (children_[i]->remove_descendant(node))
                return true;
        }
        return false;
    }

    /// Detaches the first node in depth-first order (a child before its
    /// subtree) that carries `id`; false when none does.
    bool remove_descendant_by_id(std::int32_t id)
    {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (children_[i]->id_ == id) {
                detach_child(i);
                return true;
            }
            if (children_[i]->remove_descendant_by_id(id))
                return true;
        }
        return false;
    }

    /// Takes the whole subtree apart: every former descendant ends without
    /// parent and without children.
    void clear_children()
    {
        // Moved out first so that a node destroyed on the way finds this
        // node's list in a consistent (empty) state.
        std::vector<node_ptr> children;
        children.swap(children_);
        for (auto& child : children) {
            child->clear_children();
            child->parent_ = nullptr;
        }
        invalidate_caches();
        children.clear();
    }

    /// Whether `node` is somewhere below this node.
    bool contains(const T* node) const
    {
        if (!node)
            return false;
        for (const auto& child : children_)
            if (child.get() == node || child->contains(node))
                return true;
        return false;
    }

    /// The first descendant carrying `id` in depth-first order, or null;
    /// hits are cached at every level passed. This node is not compared.
    /// The pointer is not owning: it is valid until the node leaves the tree.
    T* find_descendant(std::int32_t id)
    {
        node_ptr found;
        return find_descendant_shared(id, found) ? found.get() : nullptr;
    }

    bool find_descendant_shared(std::int32_t id, node_ptr& out)
    {
        if (auto it = id_cache_.find(id); it != id_cache_.end()) {
            out = it->second;
            return true;
        }
        for (auto& child : children_) {
            if (child->id_ == id) {
                out = child;
            } else if (!child->find_descendant_shared(id, out)) {
                continue;
            }
            id_cache_[id] = out;
            return true;
        }
        return false;
    }

    /// Appends every descendant in pre-order.
    void collect_all(std::vector<T*>& out) const
    {
        for (const auto& child : children_) {
            out.push_back(child.get());
            child->collect_all(out);
        }
    }

    /// The number of nodes below this one.
    std::int32_t count_descendants() const
    {
        auto count = static_cast<std::int32_t>(children_.size());
        for (const auto& child : children_)
            count += child->count_descendants();
        return count;
    }

    std::vector<T*> get_children() const
    {
        std::vector<T*> out;
        out.reserve(children_.size());
        for (const auto& child : children_)
            out.push_back(child.get());
        return out;
    }

    /// The cached pre-order list of descendants, refilled when empty. The
    /// reference is emptied by the next structural change: callers that
    /// change the tree while walking must walk a copy.
    const std::vector<T*>& get_descendants()
    {
        if (descendants_.empty())
            collect_all(descendants_);
        return descendants_;
    }

    /// Empties both caches and sets `tree_changed_`, here and on every
    /// ancestor.
    void invalidate_caches()
    {
        for (composite* node = this; node; node = node->parent_) {
            node->descendants_.clear();
            node->tree_changed_ = true;
            // The cache may hold the last reference to a removed node: clear
            // it through a local so that a destructor running here sees an
            // empty map.
            std::map<std::int32_t, node_ptr> old;
            old.swap(node->id_cache_);
        }
    }

    T* get_parent() const { return parent_; }
    std::int32_t get_id() const { return id_; }
    void set_id(std::int32_t id) { id_ = id; }
    bool get_tree_changed() const { return tree_changed_; }
    void set_tree_changed(bool changed) { tree_changed_ = changed; }
    bool get_children_collapsed() const { return children_collapsed_; }
    void set_children_collapsed(bool collapsed) { children_collapsed_ = collapsed; }
    std::size_t child_count() const { return children_.size(); }
    /// The owning references of the children, in order.
    const std::vector<node_ptr>& children() const { return children_; }

protected:
    std::int32_t id_ = -1;
    bool children_collapsed_ = false;
    bool tree_changed_ = false;
    T* parent_ = nullptr;
    std::vector<T*> descendants_;
    std::map<std::int32_t, node_ptr> id_cache_;
    std::vector<node_ptr> children_;

private:
    T* self() { return static_cast<T*>(this); }

    bool refuses(const T* child) const
    {
        if (child == static_cast<const T*>(this) || contains(child))
            return true;
        for (const T* a = parent_; a; a = a->parent_)
            if (a == child)
                return true;
        return false;
    }

    // Only for a node destroyed while attached (held by a reference that does
    // not own it): the parent must not keep a pointer to freed memory.
    void leave_parent()
    {
        composite* parent = parent_;
        parent_ = nullptr;
        for (std::size_t i = 0; i < parent->children_.size(); ++i)
            if (static_cast<composite*>(parent->children_[i].get()) == this) {
                parent->children_.erase(parent->children_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        parent->invalidate_caches();
    }

    void detach_child(std::size_t i)
    {
        node_ptr child = std::move(children_[i]);
        child->parent_ = nullptr;
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        invalidate_caches();
    }
};

} // namespace kesa
