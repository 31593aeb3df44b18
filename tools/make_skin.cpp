// Writes the project's default skin into the folder given as the argument.
#include <cstdio>
#include <set>
#include <string_view>

#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kesa/picture/png_file.h"
#include "kesa/system/path.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin FOLDER\n");
        return 2;
    }
    std::set<std::string_view> files;
    for (const auto& row : kesa::kglui::skin_table())
        files.insert(row.file);
    const int written = kesa::kglui::write_default_skin(argv[1]);
    if (written != static_cast<int>(files.size())) {
        std::fprintf(stderr, "make_skin: %d of %zu pictures written to %s\n", written, files.size(), argv[1]);
        return 1;
    }
    // The watermark the main view shows in the canvas's bottom-right corner:
    // a white bar with a darker frame, opaque.
    kesa::picture_rgba8 mark(192, 48);
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) {
            const bool frame = x < 4 || y < 4 || x >= mark.width() - 4 || y >= mark.height() - 4;
            const std::uint8_t v = frame ? 160 : 255;
            mark.set_pixel(x, y, {v, v, v, 255});
        }
    if (!kesa::save_png_rgba(kesa::system::join_path(argv[1], "background_tavin", ".png"), mark)) {
        std::fprintf(stderr, "make_skin: cannot write the watermark to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
