#include "kesa/font/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include "kesa/system/path.h"

namespace kesa::font {

namespace {

constexpr const char* dejavu_sans_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_sans_bold_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool fontconfig_ready()
{
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

} // namespace

std::string find_system_font_file(const std::string& file_name)
{
    if (file_name.empty() || !fontconfig_ready())
        return {};
    std::string found;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        const std::string path(reinterpret_cast<const char*>(file));
        if (system::get_file_name(path, true) == file_name)
            found = path;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return found;
}

std::string fallback_font_path(bool bold)
{
    std::string path = bold ? dejavu_sans_bold_path : dejavu_sans_path;
    if (!fontconfig_ready())
        return path;
    const char* name = bold ? "DejaVu Sans:style=Bold" : "DejaVu Sans:style=Book";
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name))) {
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return path;
}

} // namespace kesa::font
