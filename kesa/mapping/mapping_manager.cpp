#include "kesa/mapping/mapping_manager.h"

#include <istream>
#include <limits>
#include <ostream>

#include "kesa/mapping/mapping_xml.h"
#include "kesa/xml_token_stream.h"

namespace kesa::mapping {

namespace {

constexpr const char* source = "kesa/mapping/mapping_manager_impl";

const std::string& target_path(const mapping_data& m)
{
    return m.local_event.string_id;
}

void begin_fragment(std::ostream& os)
{
    os << "<mappings>\n";
}

/// The id after `id`, kept at the largest id rather than overflow.
std::int32_t one_past(std::int32_t id)
{
    return id == std::numeric_limits<std::int32_t>::max() ? id : id + 1;
}

void end_fragment(std::ostream& os)
{
    os << "\n</mappings>\n";
}

} // namespace

mapping_manager::mapping_manager()
{
    reset_persisted_fields();
}

mapping_manager& mapping_manager::instance()
{
    static mapping_manager manager;
    return manager;
}

void mapping_manager::reset_persisted_fields()
{
    global_ = mapping_preset("Global Mappings", 0, {});
    presets_.clear();
    current_preset_id_ = 0;
    next_generate_preset_id_ = 1;
    mapping_widget_size_ = {1004, 150};
}

mapping_preset* mapping_manager::current()
{
    if (current_preset_id_ == 0)
        return nullptr;
    for (mapping_preset& p : presets_)
        if (p.id == current_preset_id_)
            return &p;
    return nullptr;
}

void mapping_manager::add_mapping(const mapping_data& m)
{
    std::lock_guard lock(mutex_);
    mapping_data added = m;
    if (added.id < 0)
        added.id = global_.take_mapping_id();
    else if (added.id >= global_.next_generate_mapping_data_id)
        global_.next_generate_mapping_data_id = one_past(added.id);
    global_.mappings[added.external_device_type].push_back(std::move(added));
}

void mapping_manager::add_preset(const mapping_preset& p)
{
    std::lock_guard lock(mutex_);
    presets_.push_back(p);
    if (p.id >= next_generate_preset_id_)
        next_generate_preset_id_ = one_past(p.id);
}

std::vector<mapping_preset> mapping_manager::presets() const
{
    std::lock_guard lock(mutex_);
    return presets_;
}

mapping_preset mapping_manager::global_preset() const
{
    std::lock_guard lock(mutex_);
    return global_;
}

void mapping_manager::set_current_preset_id(std::int32_t id)
{
    std::lock_guard lock(mutex_);
    current_preset_id_ = id;
}

std::int32_t mapping_manager::current_preset_id() const
{
    std::lock_guard lock(mutex_);
    return current_preset_id_;
}

std::int32_t mapping_manager::next_generate_preset_id() const
{
    std::lock_guard lock(mutex_);
    return next_generate_preset_id_;
}

std::array<std::int32_t, 2> mapping_manager::mapping_widget_size() const
{
    std::lock_guard lock(mutex_);
    return mapping_widget_size_;
}

std::vector<mapping_data> mapping_manager::mappings() const
{
    std::lock_guard lock(mutex_);
    std::vector<mapping_data> all;
    for (const auto& [type, list] : global_.mappings)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

void mapping_manager::clear()
{
    std::lock_guard lock(mutex_);
    reset_persisted_fields();
    reset_ = true;
}

std::ostream& mapping_manager::write_xml(std::ostream& os) const
{
    std::lock_guard lock(mutex_);
    os << "<mapping_manager>\n";
    os << "\n<current_preset_id>\n" << current_preset_id_ << "\n</current_preset_id>\n";
    os << "\n<next_generate_preset_id>\n" << next_generate_preset_id_ << "\n</next_generate_preset_id>\n";
    os << "\n<global_preset>\n" << global_ << "\n</global_preset>\n";
    os << "\n<mapping_widget_size>\n"
       << mapping_widget_size_[0] << ' ' << mapping_widget_size_[1] << "\n</mapping_widget_size>\n";
    for (const mapping_preset& p : presets_)
        os << "\n<preset_iter>\n" << p << "\n</preset_iter>\n";
    return os << "</mapping_manager>\n";
}

void mapping_manager::read_xml(std::istream& is)
{
    xml_utils::token_reader r(is, source);
    const int root = r.open("<mapping_manager>", "<mappable_io_module_manager>");
    if (root == 0)
        return;
    const std::string_view close = root == 1 ? "</mapping_manager>" : "</mappable_io_module_manager>";
    {
        std::lock_guard lock(mutex_);
        presets_.clear();
        while (r.next(close)) {
            const std::string& t = r.token();
            if (t == "<current_preset_id>")
                r.value(current_preset_id_, "</current_preset_id>", __LINE__);
            else if (t == "<next_generate_preset_id>")
                r.value(next_generate_preset_id_, "</next_generate_preset_id>", __LINE__);
            else if (t == "<global_preset>") {
                is >> global_;
                r.expect("</global_preset>", __LINE__);
            } else if (t == "<mapping_widget_size>")
                r.value(mapping_widget_size_, "</mapping_widget_size>", __LINE__);
            else if (t == "<preset_iter>") {
                mapping_preset p;
                is >> p;
                r.expect("</preset_iter>", __LINE__);
                if (p.id != -1)
                    presets_.push_back(std::move(p));
            }
        }
        r.check(close, __LINE__);
        refresh_requested_ = true;
    }
    notify_changed();
    std::lock_guard lock(mutex_);
    sync_requested_ = true;
    changed_ = true;
    legacy_check_pending_ = true;
}

void mapping_manager::set_mappings_active(const std::string& text, bool state)
{
    std::lock_guard lock(mutex_);
    for (auto& [type, list] : global_.mappings)
        for (mapping_data& m : list)
            if (m.active != state && target_path(m).find(text) != std::string::npos)
                m.active = state;
}

void mapping_manager::set_dynamic_mappings_state(const std::string& key, std::int32_t state)
{
    if (key.empty())
        return;
    std::lock_guard lock(mutex_);
    const bool on = state != 0;
    const auto apply = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map)
            for (mapping_data& m : list)
                if (m.dynamic && m.active != on && target_path(m).find(key) != std::string::npos) {
                    m.active = on;
                    changed_ = true;
                }
    };
    apply(global_.mappings);
    if (mapping_preset* p = current())
        apply(p->mappings);
}

void mapping_manager::write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to)
{
    std::lock_guard lock(mutex_);
    begin_fragment(os);
    bool added = false;
    const auto copy_in = [&](mapping_preset& preset) {
        for (auto& [type, list] : preset.mappings) {
            // The copies go to the end of the list they were taken from and are not copied again.
            const std::size_t n = list.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto at = target_path(list[i]).find(from);
                if (at == std::string::npos)
                    continue;
                mapping_data copy = list[i];
                copy.id = preset.take_mapping_id();
                copy.local_event.string_id.replace(at, from.size(), to);
                if (copy.dynamic)
                    copy.active = false;
                os << copy;
                list.push_back(std::move(copy));
                added = true;
            }
        }
    };
    if (!from.empty() && !to.empty()) {
        copy_in(global_);
        for (mapping_preset& p : presets_)
            copy_in(p);
    }
    if (added)
        refresh_requested_ = true;
    end_fragment(os);
}

void mapping_manager::write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t item_id)
{
    std::lock_guard lock(mutex_);
    begin_fragment(os);
    bool removed = false;
    const auto cut_from = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map)
            for (auto m = list.begin(); m != list.end();) {
                if (target_path(*m).find(path) == std::string::npos ||
                    (item_id != -1 && m->local_event.id != item_id)) {
                    ++m;
                    continue;
                }
                os << *m;
                m = list.erase(m);
                removed = true;
            }
    };
    // An empty path would match every mapping: nothing is cut for it.
    if (!path.empty()) {
        cut_from(global_.mappings);
        for (mapping_preset& p : presets_)
            cut_from(p.mappings);
    }
    if (removed)
        refresh_requested_ = true;
    end_fragment(os);
}

bool mapping_manager::mappings_were_reset() const
{
    std::lock_guard lock(mutex_);
    return reset_;
}

void mapping_manager::acknowledge_reset()
{
    std::lock_guard lock(mutex_);
    reset_ = false;
}

bool mapping_manager::mappings_changed() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

void mapping_manager::acknowledge_change()
{
    std::lock_guard lock(mutex_);
    changed_ = false;
}

} // namespace kesa::mapping

namespace kesa::mapping {

bool mapping_manager::refresh_requested() const
{
    std::lock_guard lock(mutex_);
    return refresh_requested_;
}

bool mapping_manager::sync_requested() const
{
    std::lock_guard lock(mutex_);
    return sync_requested_;
}

bool mapping_manager::legacy_check_pending() const
{
    std::lock_guard lock(mutex_);
    return legacy_check_pending_;
}

} // namespace kesa::mapping
