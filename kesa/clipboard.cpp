// The process-wide clipboard and its system side on SDL's text clipboard.
#include "kesa/clipboard.h"

#include <atomic>

#include <SDL.h>

#include "kesa/windows_1252.h"
#include "kesa/xml_stream.h"

namespace kesa {

namespace {

std::atomic<std::int32_t> g_next_item_id{0};

class sdl_clipboard final : public system_clipboard {
public:
    bool is_available() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

    void set_text(const std::string& text) override { SDL_SetClipboardText(windows_1252_to_utf8(text).c_str()); }

    std::optional<std::string> get_text() override
    {
        if (!SDL_HasClipboardText())
            return std::nullopt;
        char* utf8 = SDL_GetClipboardText();
        if (!utf8)
            return std::nullopt;
        std::string text = utf8_to_windows_1252(utf8);
        SDL_free(utf8);
        return text;
    }
};

} // namespace

clipboard_item::clipboard_item(std::string type) : id_(g_next_item_id++), type_(std::move(type)) {}

clipboard_item clipboard_item::make_text(const std::string& text)
{
    clipboard_item item(text_type);
    item.data_ = xml_stream::make_shared(text_value_tag, text);
    return item;
}

std::string clipboard_item::get_text() const
{
    if (type_ != text_type || !data_ || data_->tag() != text_value_tag)
        return {};
    return data_->value();
}

std::unique_ptr<system_clipboard> make_sdl_clipboard()
{
    return std::make_unique<sdl_clipboard>();
}

// SDL's clipboard knows no formats of the program's own, so none is
// registered: the number stays 0.
clipboard::clipboard() : clipboard_item(std::string()), system_(make_sdl_clipboard()) {}

clipboard::~clipboard() = default;

void clipboard::set(const clipboard_item& value)
{
    static_cast<clipboard_item&>(*this) = value;
    if (!system_ || !system_->is_available())
        return;
    // A structured value empties the system clipboard so that an older text
    // there does not take precedence over it on the next paste.
    const std::string text = get_text();
    system_->set_text(text);
}

clipboard& clipboard::get()
{
    if (!system_ || !system_->is_available())
        return *this;
    if (std::optional<std::string> text = system_->get_text())
        static_cast<clipboard_item&>(*this) = make_text(*text);
    return *this;
}

void clipboard::set_system_clipboard(std::unique_ptr<system_clipboard> system)
{
    system_ = std::move(system);
}

} // namespace kesa
