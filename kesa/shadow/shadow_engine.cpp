#include "kesa/shadow/shadow_engine.h"

#include <fstream>
#include <sstream>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/file_stream.h"
#include "kesa/threading/async.h"
#include "kesa/timing/clock.h"

namespace kesa::shadow {

namespace {

void load_lines(shadow_engine& engine, const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return;
    engine.begin_load();
    std::string line;
    for (std::int64_t n = 0; engine.keep_loading() && std::getline(in, line); ++n)
        engine.add_event(n, line);
    engine.end_load();
}

std::mutex loader_mutex;

// The generation of the load the calling loader thread runs.
thread_local std::uint64_t load_generation = ~std::uint64_t{0};
shadow_engine::file_loader& current_loader()
{
    static auto* loader = new shadow_engine::file_loader(load_lines);
    return *loader;
}

} // namespace

shadow_engine::shadow_engine() : output_(std::make_unique<system::ofile_stream>()) {}

shadow_engine::~shadow_engine()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (output_->is_open())
            output_->close();
    }
    std::lock_guard<std::mutex> starting(load_mutex_);
    stop_loader();
}

timing::time shadow_engine::get_time() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return time_;
}

void shadow_engine::set_file_loader(file_loader loader)
{
    std::lock_guard<std::mutex> lock(loader_mutex);
    current_loader() = loader ? std::move(loader) : file_loader(load_lines);
}

void shadow_engine::stop_loader()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loading_ = false;
        ++generation_;
    }
    // Joined without the engine's mutex: the loader needs it to see the stop.
    loader_.reset();
}

void shadow_engine::reset()
{
    std::lock_guard<std::mutex> starting(load_mutex_);
    stop_loader();
    // Only now that no loader fills the map can it be emptied for good.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data_.clear();
    loading_ = false;
    load_start_ms_ = 0;
    file_path_.clear();
    if (output_->is_open())
        output_->close();
}

void shadow_engine::load_async(const std::string& path)
{
    std::lock_guard<std::mutex> starting(load_mutex_);
    stop_loader();
    file_loader loader;
    {
        std::lock_guard<std::mutex> lock(loader_mutex);
        loader = current_loader();
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        data_.clear();
        loading_ = false;
        file_path_ = path;
        // Only read: a load must not create the toolkit where none runs.
        load_value_pair_ = kglui::kglui_interface::has_instance() ? kglui::kglui_interface::instance().value_pair()
                                                                  : std::array<std::int32_t, 2>{0, 0};
        load_start_ms_ = timing::get_monotonic_ms();
        generation = generation_;
    }
    loader_ = std::make_unique<async>([this, loader, path, generation] {
        load_generation = generation;
        loader(*this, path);
    });
    loader_->set_busy(true);
    loader_->start();
}

bool shadow_engine::is_loading() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loading_;
}

std::string shadow_engine::file_path() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return file_path_;
}

std::int64_t shadow_engine::load_start_ms() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return load_start_ms_;
}

std::array<std::int32_t, 2> shadow_engine::load_value_pair() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return load_value_pair_;
}

void shadow_engine::begin_load()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A load stopped before it opened its file stays stopped.
    if (load_generation == generation_)
        loading_ = true;
}

bool shadow_engine::keep_loading() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loading_ && load_generation == generation_;
}

void shadow_engine::add_event(std::int64_t time, std::string text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data_[time] = std::move(text);
}

void shadow_engine::end_load()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (load_generation == generation_)
        loading_ = false;
}

std::map<std::int64_t, std::string> shadow_engine::data() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return data_;
}

void shadow_engine::apply_mask(std::uint32_t& mask, std::uint32_t value, bool add, bool replace)
{
    const std::uint32_t base = replace ? 0u : mask;
    mask = add ? (base | value) : (base & ~value);
}

void shadow_engine::update_pt(std::uint32_t value, bool add, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    apply_mask(play_mask_, value, add, replace);
}

void shadow_engine::update_rt(std::uint32_t value, bool add, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    apply_mask(record_mask_, value, add, replace);
}

void shadow_engine::set_pio(std::int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pio_ = value;
}

void shadow_engine::set_dmx_address_filter(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dmx_address_filter_ = text;
    ranges_.clear();
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.empty())
            continue;
        const auto dash = part.find('-');
        if (dash == std::string::npos)
            ranges_.emplace_back(part, part);
        else
            ranges_.emplace_back(part.substr(0, dash), part.substr(dash + 1));
    }
}

std::uint32_t shadow_engine::play_mask() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return play_mask_;
}

std::uint32_t shadow_engine::record_mask() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return record_mask_;
}

std::int32_t shadow_engine::pio() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return pio_;
}

std::string shadow_engine::dmx_address_filter() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return dmx_address_filter_;
}

std::vector<std::pair<std::string, std::string>> shadow_engine::dmx_address_ranges() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ranges_;
}

void shadow_engine::clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data_.clear();
}

std::size_t shadow_engine::data_size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return data_.size();
}

} // namespace kesa::shadow
