// The media system module of a project: the front end that turns user
// actions into queued media tasks. The media system issue fills in the
// library, tasks and views; the project data holds one.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/media/media_system_preferences.h"

namespace kesa::media {

class media_system;

class media_system_module {
public:
    /// The media system whose tables the module reads (not owned; none at first).
    void set_media_system(media_system* system) { system_ = system; }
    /// The unique-name test for new playlists: true when a playlist of the
    /// media system already has exactly this name; false without a media system.
    bool playlist_name_taken(const std::string& name) const;

    /// Cancels every import task so peer-to-peer transfers start afresh.
    void reset_p2p();

    /// Queues an import of `path` (the media system issue runs them).
    void add_import_task(const std::string& path);
    std::size_t import_task_count() const;

    /// Copies in and out under the module's lock.
    media_system_preferences get_preferences() const;
    void set_preferences(const media_system_preferences& preferences);
    media_system_configuration get_configuration() const;
    void set_configuration(const media_system_configuration& configuration);

private:
    mutable std::mutex mutex_;
    media_system_preferences preferences_;
    media_system_configuration configuration_;
    std::vector<std::string> import_tasks_;
    media_system* system_ = nullptr;
};

} // namespace kesa::media
