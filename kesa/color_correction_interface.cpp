#include "kesa/color_correction_interface.h"

#include "kesa/auto_parameter.h"
#include "kesa/gl/texture.h"

namespace kesa {

namespace {
constexpr std::int32_t clip_target = 1;
}

color_correction_interface::entry color_correction_interface::new_cc()
{
    auto e = std::make_shared<color_correction_data>(clip_target);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(e);
    return e;
}

color_correction_interface::entry color_correction_interface::create_cc(const entry& source)
{
    if (!source)
        return new_cc();
    auto e = std::make_shared<color_correction_data>(*source);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(e);
    return e;
}

void color_correction_interface::destroy_cc(const entry& e)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(e);
}

bool color_correction_interface::has_cc(const entry& e) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(e) != 0;
}

std::size_t color_correction_interface::entry_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void color_correction_interface::expose_parameter(std::shared_ptr<auto_parameter> p)
{
    if (!p)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : exposed_)
        if (e->id == p->id) {
            e = std::move(p);
            return;
        }
    exposed_.push_back(std::move(p));
}

void color_correction_interface::clear_exposed_parameters()
{
    std::lock_guard<std::mutex> lock(mutex_);
    exposed_.clear();
}

std::vector<std::shared_ptr<auto_parameter>> color_correction_interface::exposed_parameters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return exposed_;
}

std::shared_ptr<auto_parameter> color_correction_interface::exposed_parameter_by_id(std::int32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : exposed_)
        if (id >= p->id && static_cast<std::int64_t>(id) < static_cast<std::int64_t>(p->id) + p->component_count())
            return p;
    return nullptr;
}

bool color_correction_interface::read_look_parameter(const color_correction_data* look, std::int32_t id,
                                                     double& value) const
{
    auto p = exposed_parameter_by_id(id);
    if (!look || !p)
        return false;
    const auto& c = p->components[static_cast<std::size_t>(id - p->id)];
    if (!c.read)
        return false;
    value = c.read(*look);
    return true;
}

bool color_correction_interface::apply_look_parameter(color_correction_data* look, std::int32_t id,
                                                      double value) const
{
    auto p = exposed_parameter_by_id(id);
    if (!look || !p)
        return false;
    const auto& c = p->components[static_cast<std::size_t>(id - p->id)];
    if (!c.write)
        return false;
    c.write(*look, value);
    return true;
}

color_correction_interface::~color_correction_interface() = default;

void color_correction_interface::set_preview_texture(const gl::texture& t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (preview_)
        preview_->assign(t);
    else
        preview_ = t.clone();
}

void color_correction_interface::set_target(std::int32_t slot, const entry& record,
                                            const std::vector<std::int32_t>& look_ids, const std::string& label)
{
    std::lock_guard<std::mutex> lock(mutex_);
    targets_[slot] = {record, look_ids, label};
}

color_correction_interface::target color_correction_interface::get_target(std::int32_t slot) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = targets_.find(slot);
    return it != targets_.end() ? it->second : target{};
}

} // namespace kesa
