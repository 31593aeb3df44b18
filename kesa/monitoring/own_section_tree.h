// The calling thread's section tree in a store that keeps one tree per OS
// thread, each under a lock of its own. A thread remembers the tree it used
// last, so a begin or an end locks only that tree and never waits for
// another thread; the store's own lock is taken only on a miss (a thread's
// first section, another store, a tree the store let go).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kesa::monitoring::detail {

/// A number no other store of the process has had: a thread's remembered
/// tree is only used with the store that made it, even when a new store
/// lives at the address of an old one.
inline std::uint64_t next_store_serial()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

/// Locks `lock` on the calling thread's tree of the store `serial` and
/// returns the tree: the one the thread used last when it belongs to that
/// store and is still kept, else the one `find` gives (called without any
/// tree lock; it takes the store's lock, may add a tree and may give none).
/// `Tree` has a `std::mutex mutex` and a `bool dropped`, which the store
/// sets under `mutex` when it lets the tree go. Null, with `lock` empty,
/// when the thread has no tree there.
template <class Tree, class Find>
std::shared_ptr<Tree> lock_own_tree(std::uint64_t serial, std::unique_lock<std::mutex>& lock, Find&& find)
{
    // The store owns the trees: the memory does not keep a dropped one alive.
    struct remembered_tree {
        std::uint64_t store = 0;
        std::weak_ptr<Tree> tree;
    };
    thread_local remembered_tree last;

    if (last.store == serial) {
        if (std::shared_ptr<Tree> tree = last.tree.lock()) {
            lock = std::unique_lock<std::mutex>(tree->mutex);
            if (!tree->dropped)
                return tree;
            lock.unlock();
        }
    }
    std::shared_ptr<Tree> tree = find();
    if (!tree)
        return nullptr;
    last.store = serial;
    last.tree = tree;
    lock = std::unique_lock<std::mutex>(tree->mutex);
    if (!tree->dropped)
        return tree;
    // The store let the tree go between `find` and the lock: the call is
    // lost like one made while the store was dropping it.
    lock.unlock();
    return nullptr;
}

} // namespace kesa::monitoring::detail
