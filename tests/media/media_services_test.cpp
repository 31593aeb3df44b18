// The media services other subsystems call: the playlist-name test, the kind
// icons, the media views' requests and the file chooser, through a real
// toolkit interface.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/media/media_file_chooser.h"
#include "kesa/media/media_system.h"
#include "kesa/media/media_system_module.h"
#include "kesa/media/media_view.h"
#include "kesa/picture.h"

namespace kg = kesa::kglui;

namespace {

std::vector<kg::event>& seen()
{
    static std::vector<kg::event> events;
    return events;
}

class media_services : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen().clear();
        kg::kglui_interface::instance().event_callback = [](const kg::event& e) { seen().push_back(e); };
        toggle27_ = kesa::config_singleton::get_toggle(kesa::menu_cs_use_new_file_dialog);
    }
    void TearDown() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_use_new_file_dialog, toggle27_);
        kg::kglui_interface::destroy_instance();
    }
    bool toggle27_ = false;
};

} // namespace

TEST_F(media_services, playlist_names_are_compared_exactly)
{
    kesa::media::media_system system;
    kesa::media::media_system_module module;
    EXPECT_FALSE(module.playlist_name_taken("New Playlist")) << "no media system";
    module.set_media_system(&system);
    EXPECT_FALSE(module.playlist_name_taken("New Playlist")) << "empty table";
    system.set_playlist(4, "New Playlist (2)");
    system.set_playlist(1, "New Playlist");
    const struct {
        const char* name;
        bool taken;
    } rows[] = {{"New Playlist", true},   {"New Playlist (2)", true}, {"New Playlist (3)", false},
                {"new playlist", false},  {"New Playlist ", false},   {"", false}};
    for (const auto& r : rows)
        EXPECT_EQ(module.playlist_name_taken(r.name), r.taken) << r.name;
}

TEST_F(media_services, kind_icons_are_copied_and_replaced)
{
    kesa::media::media_system system;
    kesa::picture<std::uint8_t, 3> icon(4, 2);
    for (int i = 0; i < 24; ++i)
        icon.data()[i] = static_cast<std::uint8_t>(i);
    system.set_kind_icon(0, icon);
    icon.data()[0] = 99; // the table holds its own copy
    kesa::picture<std::uint8_t, 3> got = system.get_kind_icon(0);
    ASSERT_EQ(got.width(), 4);
    ASSERT_EQ(got.height(), 2);
    EXPECT_EQ(got.data()[0], 0);
    EXPECT_EQ(got.data()[23], 23);

    kesa::picture<std::uint8_t, 3> other(64, 64);
    std::fill(other.data(), other.data() + 64 * 64 * 3, std::uint8_t{7});
    system.set_kind_icon(0, other);
    EXPECT_EQ(system.get_kind_icon(0).width(), 64);
    system.set_kind_icon(0, {});
    EXPECT_EQ(system.get_kind_icon(0).data(), nullptr) << "an empty icon leaves no pixels";
    EXPECT_EQ(system.get_kind_icon(5).width(), 0);
    system.set_kind_text(8, "VC4");
    EXPECT_EQ(system.get_kind_text(8), "VC4");
}

TEST_F(media_services, media_views_post_text_and_data_events_to_their_widget)
{
    kesa::media::media_view view;
    view.post_text_event("All Media");
    EXPECT_TRUE(seen().empty()) << "a view without a widget sends nothing";
    view.set_widget_id(4711);
    view.post_text_event("All Media");
    view.post_data_event("clip.vci", true);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].type, 13);
    EXPECT_EQ(seen()[0].id, 4711);
    EXPECT_EQ(seen()[0].s_value, "All Media");
    EXPECT_EQ(seen()[1].type, 13);
    EXPECT_EQ(seen()[1].s_data, "clip.vci");
    EXPECT_TRUE(seen()[1].b_value);
}

TEST_F(media_services, the_file_chooser_picks_its_dialog_and_sends_the_chosen_files)
{
    using kesa::media::chosen_files;
    using kesa::media::in_gl_file_request;
    const std::string filter("Video\0*.vci;*.mov\0Pictures\0*.png\0", 33);
    EXPECT_EQ(kesa::media::parse_file_filters(filter),
              (std::vector<std::pair<std::string, std::vector<std::string>>>{{"Video", {"*.vci", "*.mov"}},
                                                                            {"Pictures", {"*.png"}}}));
    EXPECT_TRUE(kesa::media::parse_file_filters("*.vci").empty());

    kesa::media::media_file_chooser chooser;
    std::vector<in_gl_file_request> opened;
    int desktop_calls = 0;
    std::optional<chosen_files> answer;
    chooser.set_in_gl_dialog([&](const in_gl_file_request& r) { opened.push_back(r); });
    chooser.set_desktop_dialog([&](const std::string&, const std::string&, const std::string&) {
        ++desktop_calls;
        return answer;
    });
    kg::event context(0, 1000);

    chooser.choose_files(context, "", 2, "Import files(s)", "");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(desktop_calls, 0);

    // Toggle 27: always the toolkit dialog, with its own title.
    kesa::config_singleton::set_toggle(kesa::menu_cs_use_new_file_dialog, true);
    chooser.choose_files(context, filter, 42, "Select source file :", "/media");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, "Import file(s)");
    EXPECT_EQ(opened[0].button, "Open");
    EXPECT_EQ(opened[0].event_id, 1042);
    EXPECT_EQ(opened[0].folder, "/media");
    EXPECT_TRUE(opened[0].several);
    EXPECT_EQ(opened[0].filters.size(), 2u);
    chooser.choose_files(context, filter, 2, "Import files(s)", "");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].folder.empty()) << "the working folder";

    // The desktop dialog: a cancel sends nothing, chosen files one event.
    kesa::config_singleton::set_toggle(kesa::menu_cs_use_new_file_dialog, false);
    // Full screen: no dialog now, the request is queued again for later.
    kg::fullscreen().active = true;
    const std::size_t pending = kg::kglui_interface::instance().deferred_event_count();
    chooser.choose_files(context, filter, 2, "Import files(s)", "");
    EXPECT_EQ(desktop_calls, 0);
    EXPECT_EQ(kg::kglui_interface::instance().deferred_event_count(), pending + 1);
    EXPECT_FALSE(kg::kglui_interface::instance().is_fullscreen());
    chooser.choose_files(context, filter, 2, "Import files(s)", "");
    EXPECT_EQ(desktop_calls, 1);
    EXPECT_TRUE(seen().empty());
    answer = chosen_files{"/shows/a", {"one.vci"}};
    chooser.choose_files(context, filter, 2, "Import files(s)", "");
    answer = chosen_files{"/shows/a", {"one.vci", "two.mov"}};
    chooser.choose_files(context, filter, 2, "Import files(s)", "");
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].id, 1002);
    EXPECT_EQ(seen()[0].s_value, "/shows/a|one.vci");
    EXPECT_EQ(seen()[1].s_value, "/shows/a|one.vci|two.mov");
}
