// The per-primitive set of named state keys with one current key. A key
// records the part of a primitive's state that differs between presets:
// transform and opacity here; projector and LED processor keys add theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class projector_animation_key;

/// The base key: transform and opacity of a primitive.
class primitive_animation_key {
public:
    primitive_animation_key(std::string name, std::int32_t id) : name_(std::move(name)), id_(id) {}
    primitive_animation_key(const primitive_animation_key&) = default;
    primitive_animation_key& operator=(const primitive_animation_key&) = default;
    virtual ~primitive_animation_key() = default;

    /// 0 base, 1 projector key, 2 LED processor key.
    virtual std::int32_t type() const { return 0; }
    /// A copy of the same class.
    virtual std::unique_ptr<primitive_animation_key> clone() const
    {
        return std::make_unique<primitive_animation_key>(*this);
    }

    std::string name_;
    std::int32_t id_;
    vec3 translate_{0.0, 0.0, 0.0};
    vec3 scale_{1.0, 1.0, 1.0};
    vec3 rotate_{0.0, 0.0, 0.0};
    double axis_rotate_angle_ = 0.0;
    double opacity_ = 1.0;
    double opacity_dur_ = 2.0;
};

/// Owns its keys; lookups by id tolerate duplicate ids (the last match wins
/// unless said otherwise).
class primitive_state_keys {
public:
    primitive_state_keys() = default;
    /// Clones every key by its class.
    primitive_state_keys(const primitive_state_keys& other);
    primitive_state_keys& operator=(const primitive_state_keys& other);
    primitive_state_keys(primitive_state_keys&&) = default;
    primitive_state_keys& operator=(primitive_state_keys&&) = default;

    /// Adds a key with the first free id from 1 (named "Preset <id>" when the
    /// name is empty), starting as a copy of the current key of the same
    /// class; it becomes current. Returns its id.
    std::int32_t add_key(const std::string& name);
    /// Deletes every key; the current id stays.
    void clear() { keys_.clear(); }
    /// A changed class clears the set and adds one key of the new class.
    void set_key_type(std::int32_t key_type);
    /// Drops what the projector keys hold of a deleted primitive: the views
    /// calibrated on it (at least one stays) and its visibility entries.
    void remove_primitive_references(std::int32_t primitive_id);

    std::size_t size() const { return keys_.size(); }
    primitive_animation_key* get_key(int index) const;
    primitive_animation_key* find_key(int id) const;
    primitive_animation_key* get_current_key() const { return find_key(current_id_); }
    int get_current_index() const;
    /// The key at `index` becomes current; an index outside the list (or an
    /// empty slot) changes nothing.
    void select_key_at(int index);

    std::vector<std::unique_ptr<primitive_animation_key>> keys_;
    std::int32_t current_id_ = -1;
    std::int32_t key_type_ = 0;
    bool auto_save_locked_ = false;
};

} // namespace kesa::sg
