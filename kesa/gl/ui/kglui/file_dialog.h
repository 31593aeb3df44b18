// The toolkit's file browser. Here: the process-wide bookmark list that the
// project's UI state block saves and restores; the browser's panels and
// operations come with the file dialog.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kesa::kglui {

/// One bookmark of the file browser's side pane.
struct file_bookmark {
    std::string name;
    std::string path;
    int kind = 0;
};

class file_dialog {
public:
    /// The bookmarks, shared by every file dialog for the life of the process.
    static std::vector<file_bookmark>& bookmarks();
    /// Where the last file dialog was closed; (-1, -1) until one was placed.
    static std::pair<int, int>& remembered_position();
    /// A dialog's position: the remembered one, else centred on the screen
    /// (which is then remembered).
    static std::pair<int, int> place(int width, int height, int screen_width, int screen_height);
};

} // namespace kesa::kglui
