// Where file dialogs open: the first one centred on the screen, each later
// one where the last was closed.
#include "kesa/gl/ui/kglui/file_dialog.h"

namespace kesa::kglui {

std::pair<int, int>& file_dialog::remembered_position()
{
    static std::pair<int, int> position{-1, -1};
    return position;
}

std::pair<int, int> file_dialog::place(int width, int height, int screen_width, int screen_height)
{
    auto& remembered = remembered_position();
    if (remembered == std::pair<int, int>{-1, -1})
        remembered = {screen_width / 2 - width / 2, screen_height / 2 - height / 2};
    return remembered;
}

} // namespace kesa::kglui
