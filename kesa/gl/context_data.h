// The per-context records of GL objects that GL does not share between
// contexts (framebuffer, query and vertex array objects): each shared
// object keeps one record per context it was used in, owned by that
// context's table and touched only where that context is current.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kesa::gl {

class gl_context;

namespace detail {
/// Guards every context's record tables and every shared object's set of
/// contexts. One lock for both sides: a context being destroyed and an
/// object being released on another thread meet without lock-order
/// inversion, and a context found in an object's set is alive while held.
std::recursive_mutex& context_data_mutex();
/// A new serial number for a shared object, so that a record left behind by
/// a destroyed object is never taken for one made later at the same address.
std::uint64_t next_object_serial();
} // namespace detail

/// One table of a context: records keyed by the shared object's address.
/// `Record` is made as `Record(context, object)` and registers the context
/// with the object; its destructor deletes its GL objects in the context
/// (which is current) and, unless orphaned, unregisters the context.
/// Every operation runs under `detail::context_data_mutex()`.
template <class Object, class Record>
class context_data_map {
public:
    Record* find(const Object* object) const
    {
        auto it = records_.find(object);
        return it == records_.end() ? nullptr : it->second.get();
    }

    Record* get_or_create(gl_context& context, Object& object)
    {
        auto it = records_.find(&object);
        if (it != records_.end()) {
            if (!it->second->orphaned && it->second->serial == object.serial())
                return it->second.get();
            // Left behind by an earlier object at this address whose release
            // has not run here yet.
            records_.erase(it);
        }
        auto record = std::make_unique<Record>(context, object);
        Record* raw = record.get();
        records_[&object] = std::move(record);
        return raw;
    }

    /// Removes the record of `object`; with a serial, only the record made
    /// for that object. Null when there is none.
    std::unique_ptr<Record> take(const Object* object, std::uint64_t serial = 0)
    {
        auto it = records_.find(object);
        if (it == records_.end() || (serial != 0 && it->second->serial != serial))
            return nullptr;
        auto record = std::move(it->second);
        records_.erase(it);
        return record;
    }

    /// Calls `visit` on every record.
    template <class Visit>
    void for_each(Visit visit)
    {
        for (auto& [object, record] : records_)
            visit(*record);
    }

    /// Destroys every record (in the context, which is current).
    void clear()
    {
        auto records = std::move(records_);
        records_.clear();
        records.clear();
    }

    std::size_t size() const { return records_.size(); }

private:
    std::unordered_map<const Object*, std::unique_ptr<Record>> records_;
};

} // namespace kesa::gl
