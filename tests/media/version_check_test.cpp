// The media version check as one table of library states and names.
#include "kesa/media/media_library.h"

#include <string>

#include <gtest/gtest.h>

using kesa::media::media_library;

TEST(media_version_check, version_number_and_family)
{
    EXPECT_EQ(media_library::version_number("clip_v12", "_v"), 12);
    EXPECT_EQ(media_library::version_number("clip_v2_v3", "_v"), 3);
    EXPECT_EQ(media_library::version_number("clip_v", "_v"), -1);
    EXPECT_EQ(media_library::version_number("clip_vx1", "_v"), -1);
    EXPECT_EQ(media_library::version_number("clip", "_v"), -1);
    EXPECT_EQ(media_library::version_number("clip_v99999999999999999999", "_v"), -1);
    EXPECT_EQ(media_library::family_name("clip_v2_v3", "_v"), "clip_v2");
    EXPECT_EQ(media_library::family_name("clip", "_v"), "clip");
}

TEST(media_version_check, cases)
{
    struct row {
        const char* what;
        bool check;
        bool compare;
        bool pin;         // list 15 pins "show_v2.vci" for the family "show"
        const char* name;
        bool vci_only;
        bool fallback;
        bool expected;
    };
    const row rows[] = {
        {"disabled gives the fallback", false, true, false, "show_v1.vci", false, true, true},
        {"disabled gives the fallback (false)", false, true, false, "show_v1.vci", false, false, false},
        {"no marker", true, true, false, "show.vci", false, true, true},
        {"marker without digits", true, true, false, "show_v.vci", false, false, false},
        {"vci only refuses mp4", true, true, false, "show_v3.mp4", true, true, false},
        {"vci only takes vci", true, true, false, "show_v3.vci", true, false, true},
        {"newer than newest", true, true, false, "show_v3.vci", false, false, true},
        {"equal to newest", true, true, false, "SHOW_V2.vci", false, false, true},
        {"older than newest", true, true, false, "show_v1.vci", false, true, false},
        {"family without newest", true, true, false, "other_v1.vci", false, false, true},
        {"no compare gives the fallback", true, false, false, "show_v1.vci", false, true, true},
        {"pinned version passes", true, true, true, "show_v2.vci", false, false, true},
        {"pin beats newer", true, true, true, "show_v3.vci", false, true, false},
        {"pin beats older", true, true, true, "show_v1.vci", false, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        media_library library;
        library.set_version_check(r.check);
        library.set_version_compare(r.compare);
        library.set_newest_version("show", "show_v2.vci");
        if (r.pin) {
            library.list(media_library::pinned_versions_list).add("show");
            library.list(media_library::pinned_versions_list).add("show_v2.vci");
        }
        else
            library.list(3).add("show");
        EXPECT_EQ(library.is_version_check_enabled(), r.check);
        EXPECT_EQ(library.is_current_version(r.name, r.vci_only, r.fallback), r.expected);
    }
}
