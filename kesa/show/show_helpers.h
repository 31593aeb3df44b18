// Small operations of the show engine that other subsystems call: the
// registry of DMX control-type categories and the ids of the time line's
// strip.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kesa::kglui {
class timeline_widget;
}

namespace kesa::show {

/// The fixture control types' categories by hashed id.
class control_type_collection {
public:
    /// Stores the name under the one-at-a-time hash of its bytes (replacing
    /// a name stored there) and returns the id.
    std::int32_t add_category(const std::string& name);
    /// The one-at-a-time hash, bytes taken as signed.
    static std::int32_t category_id(const std::string& name);

    std::map<std::int32_t, std::string> names;
};

/// Appends a non-negative id to the strip's ids (nothing without a strip).
void add_timeline_id(kglui::timeline_widget* strip, std::int32_t id);

} // namespace kesa::show
