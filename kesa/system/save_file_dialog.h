// The desktop's save-file dialog: one path chosen for a file to write. The
// desktop has no dialog of its own here; the application (or a test) installs
// the one that answers, and without one the dialog counts as cancelled.
#pragma once

#include <functional>
#include <string>

#include "kesa/system/desktop.h"

namespace kesa::system {

/// Shows a save dialog: the chosen full path, empty when cancelled.
using save_file_dialog_handler = std::function<std::string(const files_dialog_request&)>;

void set_save_file_dialog_handler(save_file_dialog_handler handler);

/// Asks for a path to save to; empty when cancelled or when no dialog is
/// installed. The working directory is kept.
std::string save_file_dialog(const files_dialog_request& request);

} // namespace kesa::system
