// The records of recorded control data: a shadow (one recording, with its
// folder named after its creation time) and the sessions it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/timing/date_time.h"

namespace kesa::shadow {

/// One recorded session of a shadow.
struct shadow_session {
    shadow_session(const std::string& name, const std::string& source, std::int32_t first_number,
                   std::int32_t second_number);

    /// The session's set-up: its name, then its source and name.
    void set_name(const std::string& session_name);
    void set_source(const std::string& session_source, const std::string& session_name);

    std::string first_text;
    std::string name;
    std::int32_t first_number = 0;
    std::int32_t second_number = 0;
    std::string second_text;
    std::string description = "Description";
    std::string source;
};

/// One recording of control data.
struct shadow {
    shadow(std::int32_t id, const std::string& name);

    std::int32_t id = 0;
    std::string name;
    /// `name`, "_", the creation date and time without separators, and a
    /// trailing separator: show_20250710_140509/.
    std::string folder;
    std::string text;
    std::string extension = ".sdw";
    std::vector<shadow_session> sessions;
    std::int32_t count = 0;
};

/// The folder of a shadow named `name` created at `when` (local time).
std::string shadow_folder_name(const std::string& name, timing::date_time when);

} // namespace kesa::shadow
