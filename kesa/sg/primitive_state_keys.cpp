#include "kesa/sg/primitive_state_keys.h"

#include "kesa/sg/animation_keys.h"

#include <algorithm>

namespace kesa::sg {

primitive_state_keys::primitive_state_keys(const primitive_state_keys& other)
    : current_id_(other.current_id_), key_type_(other.key_type_), auto_save_locked_(other.auto_save_locked_)
{
    keys_.reserve(other.keys_.size());
    for (const auto& key : other.keys_)
        keys_.push_back(key->clone());
}

primitive_state_keys& primitive_state_keys::operator=(const primitive_state_keys& other)
{
    if (this != &other)
        *this = primitive_state_keys(other);
    return *this;
}

std::int32_t primitive_state_keys::add_key(const std::string& name)
{
    std::vector<std::int32_t> ids;
    for (const auto& key : keys_)
        ids.push_back(key->id_);
    const std::int32_t id = first_free_id(ids, 1);
    const std::string key_name = name.empty() ? "Preset " + std::to_string(id) : name;
    // A new key starts as a copy of the current key of its class.
    std::unique_ptr<primitive_animation_key> key = make_animation_key(key_type_, key_name, id);
    if (const auto* current = get_current_key(); current && current->type() == key->type())
        key = current->clone();
    key->name_ = key_name;
    key->id_ = id;
    keys_.push_back(std::move(key));
    current_id_ = id;
    return id;
}

void primitive_state_keys::set_key_type(std::int32_t key_type)
{
    if (key_type == key_type_)
        return;
    key_type_ = key_type;
    clear();
    add_key("");
}

void primitive_state_keys::remove_primitive_references(std::int32_t primitive_id)
{
    for (const auto& key : keys_) {
        if (key->type() != 1)
            continue;
        static_cast<projector_animation_key&>(*key).remove_primitive_references(primitive_id);
    }
}

primitive_animation_key* primitive_state_keys::get_key(int index) const
{
    if (index < 0 || index >= static_cast<int>(keys_.size()))
        return nullptr;
    return keys_[static_cast<std::size_t>(index)].get();
}

primitive_animation_key* primitive_state_keys::find_key(int id) const
{
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
        if ((*it)->id_ == id)
            return it->get();
    return nullptr;
}

int primitive_state_keys::get_current_index() const
{
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]->id_ == current_id_)
            return static_cast<int>(i);
    return -1;
}

void primitive_state_keys::select_key_at(int index)
{
    if (index < 0 || index >= static_cast<int>(keys_.size()) || !keys_[static_cast<std::size_t>(index)])
        return;
    current_id_ = keys_[static_cast<std::size_t>(index)]->id_;
}

} // namespace kesa::sg
