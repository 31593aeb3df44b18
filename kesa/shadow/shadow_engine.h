// The playback and record engine of recorded control data, as a clip of kind
// "Shadow Session" holds it: its masks, option and DMX address filter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa {
class async;
}

namespace kesa::system {
class ofile_stream;
}

namespace kesa::shadow {

/// A playback and record engine.
class shadow_engine {
public:
    shadow_engine();
    /// Stops a running load and waits for its thread.
    ~shadow_engine();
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
    /// The recorded data, by time.
    std::map<std::int64_t, std::string> data() const;

    /// Stops a running load (waiting for its thread), then empties the data,
    /// the file path and the load state.
    void reset();
    /// Loads a recording on a thread of its own, from a reset engine; a load
    /// still running is stopped first.
    void load_async(const std::string& path);
    bool is_loading() const;
    std::string file_path() const;
    std::int64_t load_start_ms() const;
    /// The toolkit interface's value pair when the last load started ({0, 0}
    /// without an interface), kept for its loader.
    std::array<std::int32_t, 2> load_value_pair() const;
    /// The stream a recording is written to; closed until a recording opens
    /// it, and closed again by `reset`.
    system::ofile_stream& output_stream() { return *output_; }
    /// The engine's play time.
    timing::time get_time() const;

    // What a file loader does with the engine, from its own thread.
    /// Marks the load as running once the file is open.
    void begin_load();
    /// False once the load was stopped; tested before each token.
    bool keep_loading() const;
    void add_event(std::int64_t time, std::string text);
    void end_load();

    /// The reader of a recording file (`path`) into the engine; the default
    /// one stores each line as an event numbered from 0. An empty function
    /// restores it.
    using file_loader = std::function<void(shadow_engine&, const std::string& path)>;
    static void set_file_loader(file_loader loader);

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

    std::string file_path_;
    std::int64_t load_start_ms_ = 0;
    std::array<std::int32_t, 2> load_value_pair_{0, 0};
    bool loading_ = false;
    // A loader keeps going only while the generation it started in is
    // current: a stop requested before it opened its file still counts.
    std::uint64_t generation_ = 0;
    // Serialises starting and stopping loads; the loader never takes it, so
    // a caller may wait for the loader's thread while holding it.
    std::mutex load_mutex_;
    std::unique_ptr<async> loader_;
    std::unique_ptr<system::ofile_stream> output_;
    timing::time time_;
    void stop_loader();
};

} // namespace kesa::shadow
