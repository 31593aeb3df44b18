#include "kesa/show/layer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/media/player.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {
/// The decoder setting every layer gives its three players.
constexpr std::int32_t layer_decoder_option = 8;
} // namespace

preload_container::preload_container() : threading::thread("preload_container") {}

preload_container::~preload_container()
{
    wait_until_idle();
}

void preload_container::run(void*)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    busy_ = false;
}

bool preload_container::is_busy()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return busy_;
}

void preload_container::wait_until_idle()
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    while (busy_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.lock();
    }
}

layer::layer(show_data* data) : show_data_(data)
{
    construct_members();
}

layer::layer(std::string name, show_data* data) : name(std::move(name)), show_data_(data)
{
    construct_members();
}

layer::layer(const layer& source)
    : noncopyable(), name(source.name), id(source.id), visible(source.visible), or_(source.or_), alpha(source.alpha),
      show_data_(source.show_data_)
{
    construct_members();
    containers_.reserve(source.containers_.size());
    for (const auto& clip : source.containers_)
        add_container_copy(*clip);
}

void layer::construct_members()
{
    // The players carry their own textures (flag true) and open no file;
    // each keeps the layer's decoder setting for the files it opens later.
    player_ = std::make_unique<media::player>(true);
    for (auto& t : textures_)
        t = std::make_unique<gl::texture_rectangle>(true);
    second_player_ = std::make_unique<media::player>(true);
    third_player_ = std::make_unique<media::player>(true);
    framebuffer_ = std::make_unique<gl::framebuffer>();
    for (media::player* p : {player_.get(), second_player_.get(), third_player_.get()})
        p->decoder_option(layer_decoder_option);
    created_ms_ = timing::get_performance_time_ms();
}

layer::~layer()
{
    release_textures();
    player_.reset();
    second_player_.reset();
    preload_.wait_until_idle();
    third_player_.reset();
    containers_.clear();
    framebuffer_.reset();
}

void layer::release_textures()
{
    for (auto& t : textures_)
        if (t)
            t->reset();
    textures_loaded_ = false;
}

void layer::add_container(std::shared_ptr<layer_container> clip)
{
    if (!clip)
        return;
    containers_.push_back(std::move(clip));
    // Clips arrive in order almost always (copies, readers): sort only when not.
    if (containers_.size() < 2 || !(containers_.back()->ti < containers_[containers_.size() - 2]->ti))
        return;
    std::stable_sort(containers_.begin(), containers_.end(),
                     [](const auto& a, const auto& b) { return a->ti < b->ti; });
}

std::shared_ptr<layer_container> layer::add_container_copy(const layer_container& clip)
{
    auto copy = std::make_shared<layer_container>(clip);
    add_container(copy);
    return copy;
}

std::shared_ptr<layer_container> layer::find_container(std::int32_t clip_id) const
{
    for (const auto& c : containers_)
        if (c->id == clip_id)
            return c;
    return nullptr;
}

bool layer::remove_container(std::int32_t clip_id)
{
    auto it = std::find_if(containers_.begin(), containers_.end(), [&](const auto& c) { return c->id == clip_id; });
    if (it == containers_.end())
        return false;
    containers_.erase(it);
    return true;
}

bool layer::is_master() const
{
    return containers_.size() == 1 && containers_.front()->media_mode() == clip_kind::master;
}

} // namespace kesa::show
