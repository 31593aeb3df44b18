// A primitive kind for the scene tests: answers is_type_of for a chosen set
// of type ids and may apply the object axis swap.
#pragma once

#include <set>
#include <string>

#include "kesa/sg/primitive.h"

namespace kesa::sg::test {

class test_kind : public primitive {
public:
    explicit test_kind(std::int32_t type_id = object_type, std::set<int> types = {}, const std::string& name = "m")
        : primitive(name), type_(type_id), types_(std::move(types))
    {
        types_.insert(type_id);
    }

    std::int32_t type() const override { return type_; }
    bool is_type_of(int t) const override { return types_.count(t) != 0; }
    void render(const kesa::sg::render_params*) override {}
    bool casts_shadow() const override { return false; }
    bool swaps_zy() const override { return swap_; }

    bool swap_ = false;

private:
    std::int32_t type_;
    std::set<int> types_;
};

} // namespace kesa::sg::test
