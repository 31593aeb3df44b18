// The desktop layer on SDL2: cursor and pointer through SDL's video
// subsystem (nothing happens while it is not up), simulated input as SDL
// events queued to the program's own windows, URLs through xdg-open started
// with an argument vector. Taskbar, composition and desktop colour have no
// counterpart and leave everything as it is (nothing is written anywhere).
#include "kesa/system/desktop.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/platform/sdl_input.h"
#include "kesa/log_stream.h"

extern char** environ;

namespace kesa::system {

namespace {

bool video_up()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

struct cursor_state {
    std::mutex mutex;
    std::uint32_t current = cursor_arrow;
    std::unordered_map<int, SDL_Cursor*> loaded; // never freed: SDL may still show one
};

cursor_state& cursors()
{
    static auto* s = new cursor_state();
    return *s;
}

// The SDL shape of a standard cursor; the nearest one where SDL has no
// exact match (up arrow, help), the arrow for the program's own cursors,
// whose pictures are not part of this build.
SDL_SystemCursor system_cursor_of(std::uint32_t id)
{
    switch (id) {
    case cursor_ibeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case cursor_wait: return SDL_SYSTEM_CURSOR_WAIT;
    case cursor_cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case cursor_size_nwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case cursor_size_nesw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case cursor_size_we: return SDL_SYSTEM_CURSOR_SIZEWE;
    case cursor_size_ns: return SDL_SYSTEM_CURSOR_SIZENS;
    case cursor_size_all: return SDL_SYSTEM_CURSOR_SIZEALL;
    case cursor_no: return SDL_SYSTEM_CURSOR_NO;
    case cursor_hand: return SDL_SYSTEM_CURSOR_HAND;
    case cursor_app_starting: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

bool push_button(Uint32 type, Uint8 button)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return false;
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    if (SDL_Window* focus = SDL_GetMouseFocus())
        e.button.windowID = SDL_GetWindowID(focus);
    SDL_GetMouseState(&e.button.x, &e.button.y);
    return SDL_PushEvent(&e) == 1;
}

// Sends the button event that one set of flags stands for.
void send_mouse_flags(std::uint32_t flags)
{
    struct flag_event {
        std::uint32_t flag;
        Uint32 type;
        Uint8 button;
    };
    static const flag_event table[] = {
        {mouse_left_down, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT},
        {mouse_left_up, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT},
        {mouse_right_down, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT},
        {mouse_right_up, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT},
        {mouse_middle_down, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE},
        {mouse_middle_up, SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE},
    };
    for (const auto& f : table)
        if (flags & f.flag)
            push_button(f.type, f.button);
}

struct dialog_state {
    std::mutex mutex;
    files_dialog_handler handler;
};

dialog_state& dialog()
{
    static auto* d = new dialog_state();
    return *d;
}

std::vector<std::pair<std::string, std::string>> parse_filter(const std::string& filter)
{
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t end = filter.find('\0', start);
        const std::string text = filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (text.empty())
            break;
        texts.push_back(text);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        pairs.emplace_back(texts[i], texts[i + 1]);
    return pairs;
}

} // namespace

void hide_taskbar() {}

void show_taskbar() {}

bool is_aero_enabled()
{
    return false;
}

int set_aero_enabled(bool)
{
    return 0;
}

bool set_desktop_color(int, int, int)
{
    return true;
}

mouse& get_mouse()
{
    static auto* m = new mouse();
    return *m;
}

void get_cursor_position(mouse&, std::int32_t& x, std::int32_t& y)
{
    int sx = 0;
    int sy = 0;
    if (video_up())
        SDL_GetGlobalMouseState(&sx, &sy);
    x = sx;
    y = sy;
}

bool set_cursor_position(mouse&, std::int32_t x, std::int32_t y)
{
    return video_up() && SDL_WarpMouseGlobal(x, y) == 0;
}

void set_cursor_position_in_window(mouse&, std::int32_t x, std::int32_t y, gl::platform::native_window* window)
{
    if (window)
        window->warp_pointer(x, y);
}

void hide_cursor(mouse&)
{
    if (video_up())
        SDL_ShowCursor(SDL_DISABLE);
}

void show_cursor(mouse&)
{
    if (video_up())
        SDL_ShowCursor(SDL_ENABLE);
}

bool is_system_cursor(std::uint32_t id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32651 && id != 32647);
}

std::uint32_t set_cursor(mouse&, std::uint32_t id)
{
    auto& s = cursors();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::uint32_t previous = s.current;
    s.current = id;
    if (!video_up())
        return previous;
    const SDL_SystemCursor shape = system_cursor_of(id);
    SDL_Cursor*& cursor = s.loaded[shape];
    if (!cursor)
        cursor = SDL_CreateSystemCursor(shape);
    if (cursor)
        SDL_SetCursor(cursor);
    return previous;
}

void click_mouse(input_record& record, int button)
{
    static const std::pair<std::uint32_t, std::uint32_t> flags[] = {
        {mouse_left_down, mouse_left_up},
        {mouse_middle_down, mouse_middle_up},
        {mouse_right_down, mouse_right_up},
    };
    if (button >= 0 && button <= 2) {
        record.mouse_flags = flags[button].first;
        send_mouse_flags(record.mouse_flags);
        record.mouse_flags = flags[button].second;
        send_mouse_flags(record.mouse_flags);
        return;
    }
    send_mouse_flags(record.mouse_flags);
    send_mouse_flags(record.mouse_flags);
}

std::uint32_t send_key(std::uint16_t virtual_key, std::int32_t action)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return 0;
    const SDL_Keycode key = gl::platform::sdl_keycode_of(virtual_key);
    if (key == 0)
        return 0;
    SDL_Event e{};
    e.type = action == 3 ? SDL_KEYUP : SDL_KEYDOWN;
    e.key.type = e.type;
    e.key.state = action == 3 ? SDL_RELEASED : SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    if (SDL_Window* focus = SDL_GetKeyboardFocus())
        e.key.windowID = SDL_GetWindowID(focus);
    return SDL_PushEvent(&e) == 1 ? 1u : 0u;
}

bool set_modifier_keys(bool control, bool shift, bool alt)
{
    const int other = SDL_GetModState() & ~(KMOD_CTRL | KMOD_SHIFT | KMOD_ALT);
    SDL_SetModState(static_cast<SDL_Keymod>(other | (control ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0) |
                                            (alt ? KMOD_LALT : 0)));
    return true;
}

modifier_keys get_modifier_keys()
{
    const SDL_Keymod mods = SDL_GetModState();
    modifier_keys keys;
    keys.control = (mods & KMOD_CTRL) != 0;
    keys.alt = (mods & KMOD_ALT) != 0;
    keys.shift = (mods & KMOD_SHIFT) != 0;
    return keys;
}

bool open_url(const std::string& url)
{
    if (url.empty()) {
        log_error() << "Empty URL in system::open_url().";
        return false;
    }
    // One argument to the desktop's opener: no shell ever sees the text.
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The opener may hand over to a long-running program: reap it aside.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void set_files_dialog_handler(files_dialog_handler handler)
{
    auto& d = dialog();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.handler = std::move(handler);
}

namespace {

// Shows the installed dialog, keeping the working directory and handing the
// owner window the front and the mouse afterwards.
std::vector<std::string> run_files_dialog(const files_dialog_request& request, gl::platform::native_window* owner)
{
    std::error_code ec;
    const std::filesystem::path working_directory = std::filesystem::current_path(ec);

    files_dialog_handler handler;
    {
        auto& d = dialog();
        std::lock_guard<std::mutex> lock(d.mutex);
        handler = d.handler;
    }
    std::vector<std::string> result;
    std::string folder;
    std::vector<std::string> names;
    if (handler && handler(request, folder, names)) {
        for (const auto& name : names)
            if (name.size() > 3)
                result.push_back(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name);
    }

    if (!working_directory.empty())
        std::filesystem::current_path(working_directory, ec);
    if (owner) {
        owner->bring_to_front();
        owner->capture_mouse(true);
    }
    return result;
}

std::string run_file_dialog(const std::vector<std::pair<std::string, std::string>>& filters,
                            const std::string& initial_folder, gl::platform::native_window* owner, bool save)
{
    files_dialog_request request{filters, initial_folder, save ? "Save" : "Open", save};
    const std::vector<std::string> paths = run_files_dialog(request, owner);
    return paths.empty() ? std::string() : paths.front();
}

} // namespace

std::vector<std::string> open_files_dialog(const std::string& filter, const std::string& initial_folder,
                                           gl::platform::native_window* owner, const std::string& title)
{
    return run_files_dialog({parse_filter(filter), initial_folder, title}, owner);
}

std::string open_file_dialog(const std::vector<std::pair<std::string, std::string>>& filters,
                             const std::string& initial_folder, gl::platform::native_window* owner)
{
    return run_file_dialog(filters, initial_folder, owner, false);
}

std::string save_file_dialog(const std::vector<std::pair<std::string, std::string>>& filters,
                             const std::string& initial_folder, gl::platform::native_window* owner)
{
    return run_file_dialog(filters, initial_folder, owner, true);
}

} // namespace kesa::system
