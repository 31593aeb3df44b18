// Writes the project's default skin into the folder given as the argument.
#include <cstdio>
#include <set>
#include <string_view>

#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/gl/ui/kglui/skin_generator.h"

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
    return 0;
}
