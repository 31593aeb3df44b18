#include "kesa/monitoring/view/profiler_view.h"

#include <algorithm>
#include <fstream>

#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/repository_version.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/plot_set.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/timing/clock.h"
#include "kesa/xml_utils.h"

namespace kesa::monitoring::view {

profiler_view::profiler_view(std::shared_ptr<profiler_network_manager> manager, repository_version* store)
    : network_manager_(std::move(manager)), store_(store), recorder_(std::make_shared<profiler_recorder>()),
      plot_set_(std::make_shared<plot_set>(4, 100.0, 0.0, 10, 2, 0x1))
{
    plot_feed_ = plot_set_;
    hierarchy_panel_.recorder_ = recorder_;
    hierarchy_connection_ = network_manager_->hierarchy_signal_.connect(
        [this](const profiler_network_manager::message_ptr& message) {
            std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
            const bool local = message->host == network_manager_->get_mesh().get_own_name();
            on_hierarchy_message(hierarchy_panel_, data_, *message, local, timing::get_monotonic_ms());
        });
    frame_connection_ = network_manager_->frame_signal_.connect(
        [this](const profiler_network_manager::message_ptr& message) { on_frame_message(*message); });
    servers_connection_ = network_manager_->get_mesh().changed.connect([this] { servers_changed_.store(true); });
}

profiler_view::~profiler_view()
{
    servers_connection_.reset();
    hierarchy_connection_.reset();
    frame_connection_.reset();
}

void profiler_view::set_hierarchy_list(std::shared_ptr<hierarchy_list> list)
{
    std::lock_guard<std::mutex> lock(panels_mutex_);
    list_ = std::move(list);
}

void profiler_view::set_plot_feed(std::shared_ptr<plot_feed> feed)
{
    std::lock_guard<std::mutex> lock(panels_mutex_);
    plot_feed_ = std::move(feed);
}

std::shared_ptr<plot_feed> profiler_view::get_plot_feed() const
{
    std::lock_guard<std::mutex> lock(panels_mutex_);
    return plot_feed_;
}

void profiler_view::update_list()
{
    std::shared_ptr<hierarchy_list> list;
    {
        std::lock_guard<std::mutex> lock(panels_mutex_);
        list = list_;
    }
    if (!list || hierarchy_panel_.get_flags() == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    const frame_records* recorded = nullptr;
    if (playback_frame_ && playback_table_ && *playback_frame_ >= 0 &&
        static_cast<std::size_t>(*playback_frame_) < playback_table_->size())
        recorded = &(*playback_table_)[static_cast<std::size_t>(*playback_frame_)];
    hierarchy_panel_.update(data_, *list, recorded);
}

void profiler_view::set_profiling_enabled(bool enabled)
{
    if (store_)
        store_->set_enabled(enabled);
    if (!enabled && recorder_->is_recording())
        recorder_->stop();
}

void profiler_view::on_frame_message(const server_message& message)
{
    const std::shared_ptr<plot_feed> plots = get_plot_feed();
    const std::int64_t now = timing::get_monotonic_ms();
    bool expired;
    {
        std::lock_guard<std::recursive_mutex> lock(data_.data_mutex_);
        data_.latest_frames_[message.host] = message.frame_profilers;
        data_.last_heard_ms_[message.host] = now;
        const auto items = data_.hierarchy_items_.find(message.host);
        if (plots && items != data_.hierarchy_items_.end()) {
            for (const auto& record : message.frame_profilers) {
                const auto item = items->second.find(record->get_id());
                if (item != items->second.end() && item->second->state_ == is_shown)
                    plots->update_source(record->get_id(), *record);
            }
        }
        expired = data_.expire_hosts(now, message.host);
    }
    std::uint32_t bits = expired ? std::uint32_t{hierarchy_panel::rebuild} : 0u;
    if (message.host == network_manager_->get_mesh().get_own_name())
        bits |= hierarchy_panel::live_values;
    if (bits)
        hierarchy_panel_.set_flags(bits);
    if (plots)
        plots->set_flags(0x4);
}

bool profiler_view::is_playing_back() const
{
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    return playback_frame_ != nullptr;
}

void profiler_view::step_playback(std::int32_t target, bool step_command)
{
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    if (!playback_frame_ || !playback_header_)
        return;
    const std::int64_t last = playback_header_->frame_count_ - 1;
    *playback_frame_ = static_cast<std::int32_t>(std::min<std::int64_t>(last, std::max<std::int64_t>(0, target)));
    if (step_command)
        flags_.fetch_or(playback_controls);
    show_recorded_frame();
}

void profiler_view::leave_playback()
{
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    playback_header_.reset();
    playback_table_.reset();
    playback_frame_.reset();
    const std::shared_ptr<plot_feed> plots = get_plot_feed();
    if (plots)
        plots->clear_sources();
    {
        std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
        data_.hierarchy_items_.clear();
    }
    flags_.fetch_or(resume_entry | playback_controls);
    hierarchy_panel_.set_flags(hierarchy_panel::reset);
    if (plots)
        plots->set_flags(0x8);
}

void profiler_view::show_recorded_frame()
{
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    if (!playback_frame_ || !playback_table_)
        return;
    const std::shared_ptr<plot_feed> plots = get_plot_feed();
    const std::int32_t index = *playback_frame_;
    if (plots && index >= 0 && static_cast<std::size_t>(index) < playback_table_->size()) {
        const frame_records& frame = (*playback_table_)[static_cast<std::size_t>(index)];
        const profiler empty;
        for (const auto& [host, items] : data_.hierarchy_items_)
            for (const auto& [id, item] : items) {
                const auto found = frame.find(id);
                plots->set_source_record(id, found != frame.end() ? *found->second : empty);
            }
        plots->set_cursor_frame(static_cast<float>(index));
    }
    hierarchy_panel_.set_flags(hierarchy_panel::recorded_values);
    if (plots)
        plots->set_flags(0x4);
}

void profiler_view::apply_search(const std::string& text)
{
    std::shared_ptr<hierarchy_list> list;
    {
        std::lock_guard<std::mutex> lock(panels_mutex_);
        list = list_;
    }
    if (!list)
        return;
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    hierarchy_panel_.apply_search(data_, text, *list, playback_frame_ != nullptr);
}

bool save_network_settings(profiler_view& view, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(view.get_playback_mutex());
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return false;
    file << xml_utils::get_open_tag("profiler_network_manager") << '\n'
         << xml_utils::get_open_tag("network") << '\n';
    view.get_network_manager()->get_mesh().write_xml(file);
    file << '\n'
         << xml_utils::get_close_tag("network") << '\n'
         << xml_utils::get_close_tag("profiler_network_manager") << '\n';
    file.flush();
    return file.good();
}

bool load_network_settings(profiler_view& view, const std::string& path)
{
    std::ifstream file(path);
    if (!file.is_open())
        return false;
    xml_utils::xml_reader reader(file);
    // The mesh restarts inside; its receiver thread takes the view's locks,
    // so none of them is held here.
    return reader.read_element("profiler_network_manager", [&] {
        reader.on("network", [&] { view.get_network_manager()->get_mesh().read_xml(reader.stream()); });
    });
}

} // namespace kesa::monitoring::view
