// The control-data recorder's state as the project holds it: the recorded
// DMX, sensor, keyboard and tracking sessions. The model saves it to its own
// file beside the project; the recording subsystem fills it in.
#pragma once

#include <string>

namespace kesa {

class recorder {
public:
    /// The file the model writes when it is given no other name.
    static constexpr const char* default_file_name = "save.shadow";
};

} // namespace kesa
