#include "app/startup_splash.h"

#include "kesa/build_info.h"
#include "kesa/system/path.h"
#include "kesa/win32/splash_screen.h"

namespace kesa {

void open_startup_splash(const std::string& assets_folder, bool show)
{
    auto& splash = win32::splash_screen::instance();
    splash.set_image(system::join_path(assets_folder, "splash", ".png"));
    constexpr std::uint32_t bold = 1, underline = 4;
    splash.add_label("version_label", 1, 1, 1, "Arial", 21, 170, 358, 100, 21, 0, 2, false, bold | underline);
    splash.add_label("build_type", 1, 1, 1, "Arial", 20, 170, 384, 250, 20, 0, 2, false, bold);
    splash.add_label("version", 1, 1, 1, "Arial", 20, 170, 404, 250, 40, 0, 2, true, bold);
    splash.add_label("progress", 1, 1, 1, "Arial", 16, 170, 576, 250, 32, 0, 1, false, bold);
    splash.set_label_text("version_label", "Version");
    splash.set_label_text("build_type", "SHOW");
    splash.set_label_text("version", std::to_string(build::version_major) + "." + std::to_string(build::version_minor) +
                                         "\n" + build::build_text);
    splash.set_label_text("progress", "Initializing...");
    if (show)
        splash.show();
}

void set_startup_progress(const std::string& text)
{
    if (win32::splash_screen::has_instance())
        win32::splash_screen::instance().set_label_text("progress", text);
}

void close_startup_splash()
{
    if (!win32::splash_screen::has_instance())
        return;
    win32::splash_screen::instance().close();
    win32::splash_screen::destroy_instance();
}

} // namespace kesa
