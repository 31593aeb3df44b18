// The "What's New?" viewer: whether the release notes are offered at
// start-up (once per new version, unless the user stopped it), and the
// panel's visibility. The auxiliary panels issue builds the panel itself.
#pragma once

#include <string>

namespace kesa {

/// One per application model.
class release_notes_viewer {
public:
    /// `folder`: where the release notes are (the doc folder's
    /// "release_notes"); `application_name` names the registry key.
    release_notes_viewer(std::string folder, std::string application_name);

    /// True when the notes are to be shown at start-up: the folder holds
    /// something, the running version is newer than "WhatsNewLastVersion"
    /// (which is then updated) and "WhatsNewShow" is missing or above 0.
    bool should_show_at_start();

    void show() { visible_ = true; }
    void hide() { visible_ = false; }
    bool is_visible() const { return visible_; }

private:
    std::string folder_;
    std::string registry_key_;
    bool visible_ = false;
};

} // namespace kesa
