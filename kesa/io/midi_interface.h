// The MIDI inputs as the show's time code sources read them: the last MIDI
// time code of each input. The MIDI device layer feeds it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace kesa::io {

class midi_interface {
public:
    static midi_interface& instance();

    /// The last packed HHMMSSFF time code of the input; 0 when there is none.
    std::int64_t current_time_code(std::int32_t input) const;
    void set_time_code(std::int32_t input, std::int64_t packed);
    /// Forgets an input that went away.
    void remove_input(std::int32_t input);

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::int64_t> time_codes_;
};

} // namespace kesa::io
