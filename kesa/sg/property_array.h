// Typed attribute arrays of mesh elements, grouped by element kind: every
// array of one kind holds exactly one value per element, so adding an
// element is one append per array and an attribute lookup is an index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"

namespace kesa::sg {

class property_array_base : public noncopyable {
public:
    virtual ~property_array_base() = default;
    /// An identity unique to the element type.
    virtual const void* type_tag() const = 0;
    /// Shrinks, or grows with copies of the default value.
    virtual void resize(std::size_t n) = 0;
    virtual void push_back() = 0;
    /// Element `to` becomes a copy of element `from`.
    virtual void copy(std::size_t from, std::size_t to) = 0;
};

template <class T>
class property_array : public property_array_base {
public:
    explicit property_array(T default_value) : default_(std::move(default_value)) {}

    static const void* tag()
    {
        static const char unique = 0;
        return &unique;
    }
    const void* type_tag() const override { return tag(); }
    void resize(std::size_t n) override { data_.resize(n, default_); }
    void push_back() override { data_.push_back(default_); }
    void copy(std::size_t from, std::size_t to) override { data_[to] = data_[from]; }

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::vector<T>& data() { return data_; }
    const std::vector<T>& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    T default_;
    std::vector<T> data_;
};

/// Owns the arrays of one element kind.
class property_arrays : public noncopyable {
public:
    virtual ~property_arrays() = default;

    /// Empties every array and sets the element count to 0.
    void clear_all()
    {
        for (auto& [id, array] : arrays_)
            array->resize(0);
        count_ = 0;
    }

    std::uint64_t count_ = 0;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::unique_ptr<property_array_base>> arrays_;
    std::map<std::string, std::uint64_t> names_;
};

/// A typed array, its manager and its id. Releasing it destroys the array.
template <class T>
struct property_handle {
    property_array<T>* array = nullptr;
    property_arrays* manager = nullptr;
    std::uint64_t id = 0;

    void release()
    {
        if (manager)
            manager->arrays_.erase(id);
        manager = nullptr;
        array = nullptr;
    }
    T& operator[](std::size_t i) const { return (*array)[i]; }
};

class property_manager : public property_arrays {
public:
    /// A new array of T under the next id, sized to the element count.
    template <class T>
    property_handle<T> add_property(T default_value)
    {
        const std::uint64_t id = next_id_++;
        auto array = std::make_unique<property_array<T>>(std::move(default_value));
        array->resize(count_);
        property_handle<T> handle{array.get(), this, id};
        arrays_[id] = std::move(array);
        return handle;
    }

    /// The array stored under `name` when it holds T, else a new one.
    template <class T>
    property_array<T>& get_or_add_property(const std::string& name, T default_value)
    {
        if (auto it = names_.find(name); it != names_.end())
            if (auto a = arrays_.find(it->second); a != arrays_.end() && a->second->type_tag() == property_array<T>::tag())
                return static_cast<property_array<T>&>(*a->second);
        const std::uint64_t id = next_id_++;
        names_[name] = id;
        auto array = std::make_unique<property_array<T>>(std::move(default_value));
        array->resize(count_);
        auto& out = *array;
        arrays_[id] = std::move(array);
        return out;
    }

    /// One more element in every array.
    void push_back()
    {
        for (auto& [id, array] : arrays_)
            array->push_back();
        ++count_;
    }

    /// Element `to` becomes a copy of element `from` in every array.
    void copy(std::size_t from, std::size_t to)
    {
        for (auto& [id, array] : arrays_)
            array->copy(from, to);
    }
};

} // namespace kesa::sg
