// The playback and record engine of recorded control data, as a clip of kind
// "Shadow Session" holds it: its masks, option and DMX address filter.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kesa::shadow {

/// A playback and record engine.
class shadow_engine {
public:
    shadow_engine() = default;
    shadow_engine(const shadow_engine&) = delete;
    shadow_engine& operator=(const shadow_engine&) = delete;

    /// The word starts from 0 with `replace`, else from its value; `add`
    /// sets the bits of `value` in it, otherwise they are cleared. So
    /// (m, on, replace) stores m and (m, off, replace) stores 0.
    void update_pt(std::uint32_t value, bool add, bool replace);
    void update_rt(std::uint32_t value, bool add, bool replace);
    void set_pio(std::int32_t value);
    /// Stores the text ("1,3.22-5.12,8") and parses its parts into ranges.
    void set_dmx_address_filter(const std::string& text);

    std::uint32_t play_mask() const;
    std::uint32_t record_mask() const;
    std::int32_t pio() const;
    std::string dmx_address_filter() const;
    std::vector<std::pair<std::string, std::string>> dmx_address_ranges() const;

    /// Empties the engine's recorded data.
    void clear();
    std::size_t data_size() const;

private:
    static void apply_mask(std::uint32_t& mask, std::uint32_t value, bool add, bool replace);

    mutable std::recursive_mutex mutex_;
    std::map<std::int64_t, std::string> data_;
    std::uint32_t play_mask_ = 6;
    std::uint32_t record_mask_ = 6;
    std::int32_t pio_ = 0;
    std::string dmx_address_filter_;
    std::vector<std::pair<std::string, std::string>> ranges_;
    double gain_ = 1.0;
    double rate_ = 1.0;
};

} // namespace kesa::shadow
