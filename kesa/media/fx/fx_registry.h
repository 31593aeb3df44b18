// The effect registry: effect type names with their display names,
// categories and (for user effects) their ".vfx" files. Start-up fills it;
// the media effects issue adds the built-in effects and their creators.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kesa/singleton.h"

namespace kesa::media::fx {

class light_fx;
class stack_fx;

/// One registered effect kind.
struct fx_entry {
    std::string display_name;
    std::int32_t category = 16;
    /// The ".vfx" file of a user effect; empty for a built-in one.
    std::string file_path;
};

class fx_registry : public singleton<fx_registry> {
public:
    void set_base_path(const std::string& path) { base_path_ = path; }
    const std::string& get_base_path() const { return base_path_; }

    /// Start-up registration: the user effects of `fx_folder` whose name is
    /// in `allowed_names` (all of them when the set is empty). The plug-ins
    /// folder is not used.
    void register_builtin_fx(const std::string& fx_folder, const std::set<std::string>& allowed_names,
                             const std::string& plugins_folder);
    /// Registers every ".vfx" file below `fx_folder` (any depth) that begins
    /// with `<auto_fx>` and carries an allowed, non-blank `<fx_name>`:
    /// type name = the file name without extension.
    void load_vfx_effects(const std::string& fx_folder, const std::set<std::string>& allowed_names);
    /// Inserts or replaces one entry.
    void register_vfx_effect(const std::string& type_name, const std::string& display_name, std::int32_t category,
                             const std::string& file_path);

    /// The entry of a type name, or null.
    const fx_entry* find(const std::string& type_name) const;
    std::vector<std::string> type_names() const;

    using fx_creator = std::function<std::unique_ptr<light_fx>()>;
    /// Registers how an effect kind is made (replaces an earlier creator).
    void register_creator(const std::string& type_name, fx_creator creator);
    /// A new effect of that kind, or null when no creator is registered.
    std::unique_ptr<light_fx> create_fx(const std::string& type_name) const;

    /// The renderer's frame counter as the editor frame last stored it.
    void set_current_frame(std::int64_t frame) { current_frame_.store(frame, std::memory_order_relaxed); }
    std::int64_t get_current_frame() const { return current_frame_.load(std::memory_order_relaxed); }

    /// The live effects of a type name: stacks enter the list when they are
    /// made and leave it when they are destroyed ("stack_fx" is the only type
    /// tracked). The pointers stay good only while no stack is destroyed:
    /// stacks are made, drawn and destroyed on the render thread.
    void add_live_instance(const std::string& type_name, stack_fx* instance);
    void remove_live_instance(const std::string& type_name, stack_fx* instance);
    std::vector<stack_fx*> get_live_instances(const std::string& type_name) const;

private:
    friend class singleton<fx_registry>;
    fx_registry() = default;
    ~fx_registry() = default;

    std::string base_path_;
    std::map<std::string, fx_entry> entries_;
    std::map<std::string, fx_creator> creators_;
    std::map<std::string, std::vector<stack_fx*>> live_instances_;
    std::atomic<std::int64_t> current_frame_{0};
    mutable std::mutex mutex_;
};

} // namespace kesa::media::fx
