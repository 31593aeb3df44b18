// A layer: one row of a sub-sequence's time line with its clips, its lock,
// visibility and alpha, the media players it plays its clips through, the
// textures it is composited through, and its preload container.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/show/layer_container.h"
#include "kesa/threading/thread.h"

namespace kesa::gl {
class framebuffer;
class texture_rectangle;
} // namespace kesa::gl
namespace kesa::media {
class player;
}

namespace kesa::show {

class show_data;

/// A thread object that keeps a clip for preloading. No operation starts
/// its thread, so it is never busy and waiting on it returns at once.
class preload_container : public threading::thread {
public:
    preload_container();
    ~preload_container() override;

    void on_start() override {}
    /// The thread body: marks the container idle.
    void run(void* argument) override;
    /// Polls the busy flag every 10 ms until it is clear.
    void wait_until_idle();
    bool is_busy();

    std::recursive_mutex mutex_;
    bool busy_ = false;
    layer_container container_;
};

/// A layer of a sub-sequence. Owned by the sub-sequence; shares its clips.
class layer : public noncopyable {
public:
    explicit layer(show_data* data);
    layer(std::string name, show_data* data);
    /// Same name, id and clip ids; unlocked; new players, textures and preload container.
    layer(const layer& source);
    virtual ~layer();

    /// Frees the first texture's image, releases the other three, marks the textures unloaded.
    void release_textures();
    /// Appends the clip and keeps the clips in start order.
    void add_container(std::shared_ptr<layer_container> clip);
    /// Adds a copy of a clip (same id).
    std::shared_ptr<layer_container> add_container_copy(const layer_container& clip);
    std::shared_ptr<layer_container> find_container(std::int32_t id) const;
    /// Removes the first clip with that id; false when none has it.
    bool remove_container(std::int32_t id);
    /// Holds exactly one clip and that clip is of kind 14.
    bool is_master() const;

    std::vector<std::shared_ptr<layer_container>> containers_;
    std::string name = "no name";
    std::int32_t id = -1;
    std::int32_t current_container_id = -1;
    std::int32_t previous_container_id = -1;
    std::int32_t current_container_index = -1;
    bool lock = false;
    bool visible = true;
    bool or_ = false;
    std::unique_ptr<media::player> player_;
    std::array<std::unique_ptr<gl::texture_rectangle>, 4> textures_;
    double alpha = 1.0;
    std::unique_ptr<media::player> second_player_;
    std::unique_ptr<media::player> third_player_;
    preload_container preload_;
    double created_ms_ = 0.0;
    bool textures_loaded_ = false;
    bool flag_a_ = true;
    bool flag_b_ = true;
    show_data* show_data_ = nullptr;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::array<std::array<double, 2>, 4> corners_{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};
    /// Processed this frame (set by the per-frame update and source marking).
    bool active = false;

private:
    void construct_members();
};

} // namespace kesa::show
