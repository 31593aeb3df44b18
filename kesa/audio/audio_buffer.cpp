#include "kesa/audio/audio_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kesa/kesa_utils.h"

namespace kesa::audio {

namespace {

struct queue_list {
    std::recursive_mutex mutex;
    std::vector<audio_buffer_queue*> queues;
};

/// Lives until the process ends, so that queues destroyed late still find it.
queue_list& audio_buffer_queue_list()
{
    static auto* list = new queue_list;
    return *list;
}

} // namespace

audio_buffer::audio_buffer(std::uint32_t frames, std::uint32_t bytes_per_sample, std::uint32_t channels,
                           std::uint32_t source_frames)
    : frames_(frames), bytes_per_sample_(bytes_per_sample), channels_(channels),
      source_frames_(source_frames == 0 ? frames : source_frames)
{
    const std::uint64_t size = buffer_size();
    if (size == 0)
        return;
    if (size > 0xFFFFFFFFu) {
        KESA_ASSERT(size <= 0xFFFFFFFFu, "audio block too large");
        return;
    }
    data_ = static_cast<std::uint8_t*>(kesa_malloc(static_cast<std::uint32_t>(size)));
    if (data_)
        std::memset(data_, 0, static_cast<std::size_t>(size));
}

audio_buffer::~audio_buffer() { std::free(data_); }

std::uint64_t audio_buffer::buffer_size() const
{
    return static_cast<std::uint64_t>(frames_) * bytes_per_sample_ * channels_;
}

audio_buffer_queue::audio_buffer_queue()
{
    auto& list = audio_buffer_queue_list();
    std::lock_guard lock(list.mutex);
    if (std::find(list.queues.begin(), list.queues.end(), this) == list.queues.end())
        list.queues.push_back(this);
}

audio_buffer_queue::~audio_buffer_queue()
{
    clear();
    auto& list = audio_buffer_queue_list();
    std::lock_guard lock(list.mutex);
    auto it = std::find(list.queues.begin(), list.queues.end(), this);
    if (it != list.queues.end())
        list.queues.erase(it);
}

void audio_buffer_queue::push(std::shared_ptr<audio_buffer> buffer)
{
    std::lock_guard lock(mutex_);
    buffers_.push_back(std::move(buffer));
}

void audio_buffer_queue::clear()
{
    std::lock_guard lock(mutex_);
    buffers_.clear();
    consumed_frames_ = 0;
}

std::size_t audio_buffer_queue::size() const
{
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

std::uint32_t audio_buffer_queue::get_consumed_frames() const
{
    std::lock_guard lock(mutex_);
    return consumed_frames_;
}

void audio_buffer_queue::reset_consumed_frames()
{
    std::lock_guard lock(mutex_);
    consumed_frames_ = 0;
}

std::uint32_t audio_buffer_queue::take_consumed_frames()
{
    std::lock_guard lock(mutex_);
    const std::uint32_t c = consumed_frames_;
    consumed_frames_ = 0;
    return c;
}

channel_map audio_buffer_queue::get_channel_map() const
{
    std::lock_guard lock(mutex_);
    return channel_map_;
}

void audio_buffer_queue::set_channel_map(const channel_map& map)
{
    std::lock_guard lock(mutex_);
    channel_map_ = map;
}

gain_map audio_buffer_queue::get_channel_gains() const
{
    std::lock_guard lock(mutex_);
    return gain_map_;
}

void audio_buffer_queue::set_channel_gains(const gain_map& gains)
{
    std::lock_guard lock(mutex_);
    gain_map_ = gains;
}

bool audio_buffer_queue::mix_channel(std::int32_t channel, const std::shared_ptr<audio_buffer>& out)
{
    if (!out)
        return false;
    auto& list = audio_buffer_queue_list();
    std::lock_guard list_lock(list.mutex);
    bool any = false;
    for (audio_buffer_queue* q : list.queues) {
        std::lock_guard lock(q->mutex_);
        if (q->buffers_.empty())
            continue;
        const std::shared_ptr<audio_buffer>& front = q->buffers_.front();
        const channel_map map = q->channel_map_;
        const gain_map gains = q->gain_map_;
        std::int32_t source = -1;
        if (map.count(-1))
            source = channel;
        else if (auto it = map.find(channel); it != map.end())
            source = it->second;
        const auto g_it = gains.find(channel);
        const float g = g_it == gains.end() ? 1.0f : g_it->second;
        if (front && source >= 0 && static_cast<std::uint32_t>(source) < front->channels_ &&
            KESA_ASSERT(front->bytes_per_sample_ == out->bytes_per_sample_ && front->bytes_per_sample_ == sizeof(float),
                        "buffer->bytes_per_sample_ == channel_buffer->bytes_per_sample_ && buffer->bytes_per_sample_ == sizeof( float )") &&
            front->frames_ == out->frames_ && front->data_ && out->data_) {
            const float* in = front->float_data() + static_cast<std::size_t>(source) * front->frames_;
            float* o = out->float_data();
            for (std::uint32_t j = 0; j < out->frames_; ++j)
                o[j] = o[j] + g * in[j];
        }
        any = true;
    }
    return any;
}

void audio_buffer_queue::pop_all()
{
    auto& list = audio_buffer_queue_list();
    std::lock_guard list_lock(list.mutex);
    for (audio_buffer_queue* q : list.queues) {
        std::lock_guard lock(q->mutex_);
        if (q->buffers_.empty())
            continue;
        if (q->buffers_.front())
            q->consumed_frames_ += q->buffers_.front()->source_frames_;
        q->buffers_.pop_front();
    }
}

audio_device_manager& audio_device_manager::instance()
{
    static audio_device_manager manager;
    return manager;
}

void audio_device_manager::set_device(std::int32_t slot, std::shared_ptr<audio_device> device)
{
    std::lock_guard lock(mutex_);
    if (device)
        slots_[slot] = std::move(device);
    else
        slots_.erase(slot);
}

std::shared_ptr<audio_device> audio_device_manager::first_playing() const
{
    std::lock_guard lock(mutex_);
    for (const auto& [slot, device] : slots_)
        if (device && device->is_playback())
            return device;
    return nullptr;
}

bool audio_device_manager::has_active_device() const { return first_playing() != nullptr; }

std::int32_t audio_device_manager::get_sample_rate() const
{
    auto d = first_playing();
    return d ? d->get_sample_rate() : 0;
}

std::int32_t audio_device_manager::get_sampling_size() const
{
    auto d = first_playing();
    return d ? d->get_sampling_size() : 0;
}

} // namespace kesa::audio
