#include "kesa/media/media_folder_kinds.h"

#include "kesa/system/directory_manager.h"

namespace kesa::media {

std::int32_t folder_of_a_folder_kind(std::int32_t kind)
{
    // The layout every project gets: pictures, videos, sequences and sounds
    // in the content folder, models and scenes in the models folder, look-up
    // tables beside the plugins, edit lists in the data folder.
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
        return dir_content;
    case 5:
        return dir_models;
    case 7:
        return dir_plugins;
    case 9:
        return dir_data;
    default:
        return -1;
    }
}

} // namespace kesa::media
