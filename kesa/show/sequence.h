// A sequence: one timeline of the show or one composition, with one
// sub-sequence per screen; and the proxy that mirrors a sequence for rendering.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kesa/serializable.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/time.h"

namespace kesa::sg {
class scene_graph;
}

namespace kesa::show {

class show_data;

/// A timeline or a composition. Owns its sub-sequences.
class sequence : public serializable<sequence> {
public:
    /// A new sequence with one sub-sequence for screen -1 and 1920 x 1080.
    sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene, bool is_compo);
    /// A copy of `source` with new ids everywhere (a new timeline without a source).
    sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene, const sequence* source);
    sequence(const sequence&) = delete;
    sequence& operator=(const sequence&) = delete;
    virtual ~sequence();

    /// A new sub-sequence for the screen (not appended): named after the
    /// scene's object with that id, else "Root" ("Composition" in a composition).
    sub_sequence* add_sub_sequence(std::int32_t screen_id);
    sub_sequence* find_sub_sequence(std::int32_t screen_id) const;
    void clear_sub_sequences();
    /// The single selected clip of the first sub-sequence, or null.
    std::shared_ptr<layer_container> single_selected_container() const;
    /// Refreshes the sequence from the scene's screens.
    void update_data();

    std::string ssd_name;
    std::int32_t ssd_id;
    std::int32_t current_screen_id_ = -1;
    std::uint64_t stamp_ms;
    std::vector<sub_sequence*> sub_sequences_;
    std::map<std::int32_t, std::pair<double, double>> resolutions_;
    show_data* show_data_;
    sg::scene_graph* scene_graph_;
    bool is_compo = false;
    timing::time duration;
    bool auto_loop = false;
    bool root_aspect_ratio_locked = false;
    double master_alpha = 1.0;
    bool master_lock = false;
    bool master_visible = true;
    std::map<std::int32_t, std::int32_t> int_map_;

protected:
    /// Makes this sequence mirror `source` (sub-sequence proxies) unless
    /// their stamps and sub-sequence counts already agree.
    void copy_from(const sequence& source);

private:
    void build_new(bool compo);
};

/// A sequence mirroring another one for rendering, with a clock of its own.
class sequence_proxy : public sequence {
public:
    /// An empty proxy (no name, id -1, no show data, no scene, no sub-sequence).
    sequence_proxy();
    explicit sequence_proxy(const sequence& source);
    ~sequence_proxy() override;

    time_engine clock_;
    timing::time time_;
};

} // namespace kesa::show
