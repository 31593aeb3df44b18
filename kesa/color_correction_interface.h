// The colour-correction service: the registry of colour-correction entries
// (clip and look corrections) and the callbacks of the show it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kesa/color/color_correction_data.h"
#include "kesa/noncopyable.h"
#include "kesa/owned_callback.h"
#include "kesa/singleton.h"

namespace kesa {

class auto_parameter;
struct exposable_callback_event;
namespace gl {
class texture;
}

namespace show::type {
struct show_update_event;
}

/// The process-wide colour-correction service. It outlives the show, which
/// removes its callbacks when it is destroyed.
class color_correction_interface : public singleton<color_correction_interface>, public noncopyable {
public:
    using entry = std::shared_ptr<color_correction_data>;

    /// A new clip entry registered with the service.
    entry new_cc();
    /// A new registered entry copied from `source` (a new clip entry when null).
    entry create_cc(const entry& source);
    /// Removes an entry from the service (nothing for an unknown one).
    void destroy_cc(const entry& e);
    /// Whether the service holds the entry.
    bool has_cc(const entry& e) const;
    std::size_t entry_count() const;

    /// Called for exposed-parameter events of the clip editor.
    owned_callback<void(auto_parameter*, const exposable_callback_event&)> exposed_parameter_callback;
    /// Called with show updates that the correction panels make.
    owned_callback<void(show::type::show_update_event&)> show_update_callback;

    /// Exposes a parameter for animation (replaces one with the same id).
    void expose_parameter(std::shared_ptr<auto_parameter> p);
    void clear_exposed_parameters();
    /// The exposed parameters in the order they were exposed.
    std::vector<std::shared_ptr<auto_parameter>> exposed_parameters() const;
    /// The exposed parameter whose ids [id, id + components) hold `id`, or null.
    std::shared_ptr<auto_parameter> exposed_parameter_by_id(std::int32_t id) const;
    /// The look's current value of an exposed parameter id; false when the
    /// look or parameter does not exist or the value cannot be read.
    bool read_look_parameter(const color_correction_data* look, std::int32_t id, double& value) const;
    /// Sets that parameter of the look; false when it cannot.
    bool apply_look_parameter(color_correction_data* look, std::int32_t id, double value) const;

    /// What the module corrects: 0 the selected clips, 1 the current screen.
    std::int32_t target_mode() const { return target_mode_; }
    void set_target_mode(std::int32_t mode) { target_mode_ = mode; }
    /// The picture the module previews (shared with the show's texture).
    void set_preview_texture(const gl::texture& t);
    const gl::texture* preview_texture() const { return preview_.get(); }
    /// The record a target slot edits, the look ids of the selection and its label.
    void set_target(std::int32_t slot, const entry& record, const std::vector<std::int32_t>& look_ids,
                    const std::string& label);
    struct target {
        entry record;
        std::vector<std::int32_t> look_ids;
        std::string label;
    };
    /// The target of a slot (empty when never set).
    target get_target(std::int32_t slot) const;

    /// Hands the GPU resources of the correction back (nothing is held here).
    void release_cuda_resources() {}

private:
    friend class singleton<color_correction_interface>;
    color_correction_interface() = default;
    ~color_correction_interface();

    mutable std::mutex mutex_;
    std::set<entry> entries_;
    std::vector<std::shared_ptr<auto_parameter>> exposed_;
    std::int32_t target_mode_ = 0;
    std::shared_ptr<gl::texture> preview_;
    std::map<std::int32_t, target> targets_;
};

} // namespace kesa
