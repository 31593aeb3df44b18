// The media file manager's settings as far as the application model sets
// them: the folder imports start from, the preferred import folder of each
// media type and the folder for temporary files.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kesa::media {

struct media_system_preferences {
    std::string import_base_directory;
    /// Media type (1 image, 2 video, 3 audio, 4 file sequence, 5 3D model,
    /// 7 plug-in, 9 data) to the folder its imports go to.
    std::map<std::int32_t, std::string> prefered_import_directory;
    std::string tmp_directory;

    void set_import_base_directory(const std::string& folder) { import_base_directory = folder; }
    void set_prefered_import_directory(std::int32_t media_type, const std::string& folder)
    {
        prefered_import_directory[media_type] = folder;
    }
    void set_tmp_directory(const std::string& folder) { tmp_directory = folder; }
};

/// The media system's configuration: the computer's role in the cluster's
/// media tasks (1 Controller, 2 Dravel, 0 any other).
struct media_system_configuration {
    std::int32_t role = 0;
};

} // namespace kesa::media
