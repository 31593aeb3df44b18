#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "kesa/clipboard.h"
#include "kesa/xml_stream.h"

using kesa::clipboard;
using kesa::clipboard_item;

namespace {

// Stands for the system clipboard and the other applications using it.
struct fake_system : kesa::system_clipboard {
    bool is_available() override { return available; }
    void set_text(const std::string& t) override
    {
        ++writes;
        text = t.empty() ? std::nullopt : std::optional<std::string>(t);
    }
    std::optional<std::string> get_text() override { return text; }

    bool available = true;
    std::optional<std::string> text;
    int writes = 0;
};

class clipboard_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<fake_system>();
        system = owned.get();
        clipboard::instance().set_system_clipboard(std::move(owned));
    }
    void TearDown() override { clipboard::instance().set_system_clipboard(kesa::make_sdl_clipboard()); }
    fake_system* system = nullptr;
};

} // namespace

TEST_F(clipboard_test, values_get_consecutive_ids_and_share_their_data)
{
    clipboard_item a("keyframes copy");
    clipboard_item b("keyframes copy");
    EXPECT_EQ(b.get_id(), a.get_id() + 1);
    EXPECT_EQ(a.get_data(), nullptr);

    a.set_data(kesa::xml_stream::make("root"));
    const clipboard_item copy = a;
    EXPECT_EQ(copy.get_id(), a.get_id());
    EXPECT_EQ(copy.get_data(), a.get_data()) << "the tree is shared, not duplicated";

    const clipboard_item text = clipboard_item::make_text("abc");
    EXPECT_EQ(text.get_type(), "text_type");
    EXPECT_EQ(text.get_data()->tag(), "text_value");
    EXPECT_EQ(text.get_text(), "abc");
    EXPECT_EQ(a.get_text(), "") << "only plain text values have a text";
}

TEST_F(clipboard_test, text_goes_out_and_comes_back_from_other_applications)
{
    auto& board = clipboard::instance();
    board.set(clipboard_item::make_text("abc"));
    EXPECT_EQ(system->text, "abc") << "other applications see the copied text";

    system->text = "xyz"; // another application copies
    const clipboard_item& current = board.get();
    EXPECT_EQ(current.get_type(), "text_type");
    EXPECT_EQ(current.get_text(), "xyz");

    board.set(clipboard_item::make_text(""));
    EXPECT_EQ(board.get_type(), "text_type");
    EXPECT_FALSE(system->text.has_value()) << "an empty text leaves the system clipboard empty";
}

TEST_F(clipboard_test, structured_values_stay_in_the_process)
{
    auto& board = clipboard::instance();
    system->text = "older text";
    clipboard_item clips("timeline containers");
    clips.set_data(kesa::xml_stream::make("root"));
    board.set(clips);
    EXPECT_FALSE(system->text.has_value()) << "copying a structured value empties the system clipboard";

    board.get();
    EXPECT_EQ(board.get_type(), "timeline containers");
    EXPECT_EQ(board.get_id(), clips.get_id());
    EXPECT_EQ(board.get_data(), clips.get_data());

    // Without a reachable system clipboard everything stays inside.
    system->available = false;
    system->text = "unseen";
    board.set(clipboard_item::make_text("inside"));
    EXPECT_EQ(system->text, "unseen");
    EXPECT_EQ(board.get().get_text(), "inside");
}

TEST(clipboard_sdl, text_is_utf8_on_the_system_side)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0); // as the window back end: no bus autolaunch
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display for SDL's clipboard";
    auto& board = clipboard::instance();
    board.set(clipboard_item::make_text("caf\xE9 \x80"));
    char* seen = SDL_GetClipboardText();
    EXPECT_STREQ(seen, "caf\xC3\xA9 \xE2\x82\xAC");
    SDL_free(seen);

    SDL_SetClipboardText("na\xC3\xAFve");
    EXPECT_EQ(board.get().get_text(), "na\xEFve");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    board.set(clipboard_item::make_text("after")); // no video: stays inside
    EXPECT_EQ(board.get().get_text(), "after");
}
