#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kesa/product_version_info.h"
#include "tests/support/test_support.h"

using kesa::product_version_info;
using kesa::version_number;
using kesa::test::log_capture;
using kesa::timing::date_time;

namespace {

product_version_info make(const std::string& name, int major, int minor, int build, std::uint32_t flags = 0,
                          const std::string& info = {}, date_time date = date_time::unset_date())
{
    return product_version_info(name, version_number(major, minor, build), flags, date, info);
}

} // namespace

TEST(application_version, set_once_and_named)
{
    log_capture log;
    EXPECT_EQ(kesa::get_application_name(), ""); // not set yet: reported
    EXPECT_EQ(log.containing("Msg: get_application_name( ) was called before the application version was set!").size(),
              1u);

    kesa::set_application_version("Tavin", 11, 5, "13437", 134, date_time(2025, 7, 10));
    kesa::set_application_version("Other", 12, 6, "1M", 128, date_time(2026, 1, 1)); // ignored

    const auto& v = kesa::get_application_version();
    EXPECT_EQ(v.get_product_name(), "tavin");
    EXPECT_EQ(kesa::get_application_name(), "tavin");
    EXPECT_EQ(v.get_flags(), 0u);
    EXPECT_EQ(v.get_version(), version_number(11, 5, 13437));
    EXPECT_EQ(v.get_build_date(), date_time(2025, 7, 10));
    EXPECT_EQ(v.get_build_info(), "");
    EXPECT_EQ(v.get_installer_name(), "tavin_installer_v_11_5_13437_show.exe");
    EXPECT_EQ(v.get_version_tag(), "tavin_v_11_5_13437_show");
    EXPECT_EQ(log.containing("get_application_name").size(), 1u);
}

TEST(product_version_info, build_text_and_kind)
{
    struct build_case {
        const char* text;
        int kind;
        int build;
        std::uint32_t flags;
        const char* installer;
    };
    const std::vector<build_case> cases = {
        {"13437M", 134, 13437, 2, "x_installer_v_11_5_13437M_show.exe"},
        {"M13437", 134, 0, 0, "x_installer_v_11_5_0_show.exe"},
        {"13437MM", 134, 13437, 0, "x_installer_v_11_5_13437_show.exe"},
        {"13437", 128, 13437, 1, "x_installer_v_11_5_13437_lab.exe"},
        {"", 134, 0, 0, "x_installer_v_11_5_0_show.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = product_version_info::from_build("X", 11, 5, c.text, c.kind, date_time(2025, 7, 10));
        EXPECT_EQ(v.get_version().build, c.build);
        EXPECT_EQ(v.get_flags(), c.flags);
        EXPECT_EQ(v.get_installer_name(), c.installer);
    }
}

TEST(product_version_info, installer_names_and_tags)
{
    struct name_case {
        product_version_info info;
        const char* installer;
        const char* tag;
    };
    const std::vector<name_case> cases = {
        {make("Tavin", 11, 5, 13437), "tavin_installer_v_11_5_13437_show.exe", "tavin_v_11_5_13437_show"},
        {make("tavin", 11, 4, 13000, 3, "rc2"), "tavin_beta_installer_v_11_4_13000M_rc2_lab.exe",
         "tavin_beta_v_11_4_13000M_rc2_lab"},
        {make("My Tool", 2, 1, 7, 1), "my tool_installer_v_2_1_7_lab.exe", "my tool_v_2_1_7_lab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.info.get_installer_name(), c.installer);
        EXPECT_EQ(c.info.get_version_tag(), c.tag);
    }
}

TEST(product_version_info, parse_names_back)
{
    struct parse_case {
        const char* name;
        bool ok;
        const char* product;
        version_number version;
        std::uint32_t flags;
        const char* info;
    };
    const std::vector<parse_case> cases = {
        {"tavin_v_11_5_13437_show", true, "tavin", {11, 5, 13437}, 0, ""},
        {"tavin_beta_installer_v_11_4_13000M_rc2_lab.exe", true, "tavin", {11, 4, 13000}, 3, "rc2"},
        {"tavin_beta_v_11_4_13000_show", true, "tavin", {11, 4, 13000}, 0, ""},
        {"TAVIN_installer_v_11_5_1_lab.exe", true, "tavin", {11, 5, 1}, 1, ""},
        {"abc_1_2_3_v_4_5_6", true, "", {1, 2, 3}, 0, ""},
        {"tavin_v_11_5", false, "", {}, 0, ""},
        {"readme.txt", false, "", {}, 0, ""},
        {"", false, "", {}, 0, ""},
        {"tavin_v_11_5_99999999999_show", false, "", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        product_version_info info = make("kept", 1, 1, 1, 0, "x");
        ASSERT_EQ(product_version_info::parse_name(info, c.name), c.ok);
        if (!c.ok) {
            EXPECT_EQ(info.get_product_name(), "kept"); // untouched on failure
            continue;
        }
        EXPECT_EQ(info.get_product_name(), c.product);
        EXPECT_EQ(info.get_version(), c.version);
        EXPECT_EQ(info.get_flags(), c.flags);
        EXPECT_EQ(info.get_build_info(), c.info);
        EXPECT_EQ(info.get_build_date(), date_time::unset_date());
    }

    // A beta's installer name parses back to the same name, without "_beta".
    const auto beta = make("tavin", 11, 4, 12000, 2);
    product_version_info back;
    ASSERT_TRUE(product_version_info::parse_name(back, beta.get_installer_name()));
    EXPECT_EQ(back.get_product_name(), "tavin");
    EXPECT_FALSE(back.less(beta) || beta.less(back));
}

TEST(product_version_info, lines_and_ordering)
{
    EXPECT_FALSE(make("tavin", 11, 5, 1).is_same_line(make("tavin", 12, 5, 1))); // odd minor: majors differ
    EXPECT_TRUE(make("tavin", 11, 4, 1).is_same_line(make("tavin", 12, 6, 1)));
    EXPECT_FALSE(make("tavin", 11, 4, 1).is_same_line(make("tavin", 11, 4, 1, 1))); // show vs lab
    EXPECT_FALSE(make("tavin", 11, 4, 1).is_same_line(make("other", 11, 4, 1)));

    // Each pair: first strictly less than second.
    const std::vector<std::pair<product_version_info, product_version_info>> ordered = {
        {make("a", 20, 0, 0), make("b", 1, 0, 0)},
        {make("tavin", 11, 5, 13437), make("tavin", 12, 1, 0)},
        {make("tavin", 11, 5, 13437), make("tavin", 11, 7, 0)},
        {make("tavin", 11, 5, 13437), make("tavin", 11, 5, 13438)},
        {make("tavin", 11, 5, 1, 0, "", date_time(2025, 7, 9)), make("tavin", 11, 5, 1, 0, "", date_time(2025, 7, 10))},
        {make("tavin", 11, 5, 13437), make("tavin", 11, 5, 13437, 2)},
        {make("tavin", 11, 5, 13437, 0), make("tavin", 11, 5, 13437, 1)},
        {make("tavin", 11, 5, 13437, 0, "a"), make("tavin", 11, 5, 13437, 0, "b")},
    };
    for (const auto& [lo, hi] : ordered) {
        SCOPED_TRACE(hi.get_installer_name());
        EXPECT_TRUE(lo.less(hi));
        EXPECT_FALSE(hi.less(lo));
        EXPECT_FALSE(lo.less(lo));
    }
    EXPECT_TRUE(make("tavin", 11, 5, 13500).is_newer_in_line(make("tavin", 11, 5, 13437)));
    EXPECT_FALSE(make("tavin", 11, 5, 13437).is_newer_in_line(make("tavin", 11, 5, 13437)));
    EXPECT_FALSE(make("tavin", 12, 5, 1).is_newer_in_line(make("tavin", 11, 5, 13437)));
}

TEST(product_version_info, json_forms)
{
    nlohmann::json j;
    product_version_info().to_json(j);
    EXPECT_EQ(j, nlohmann::json::parse(R"({"product_name":"","flags":0,"version":{"major":0,"minor":0,"build":0}})"));

    const auto full = make("Tavin", 11, 5, 13437, 2, "rc1", date_time(2025, 7, 10));
    nlohmann::json k;
    full.to_json(k);
    EXPECT_EQ(k["build_info"], "rc1");
    EXPECT_EQ(k["build_date"]["year"], 2025);
    product_version_info back;
    back.from_json(k);
    EXPECT_FALSE(back.less(full) || full.less(back));

    // The library's conversion goes through from_json; the name is read as stored.
    k["product_name"] = "Tavin";
    EXPECT_EQ(k.get<product_version_info>().get_product_name(), "Tavin");
    EXPECT_EQ(k["version"].get<version_number>(), version_number(11, 5, 13437));

    log_capture log;
    nlohmann::json partial = {{"product_name", "x"}, {"version", {{"major", 3}, {"minor", "five"}}}};
    product_version_info p;
    p.from_json(partial);
    EXPECT_EQ(p.get_version(), version_number(3, 0, 0));
    EXPECT_EQ(p.get_build_date(), date_time::unset_date());
    EXPECT_EQ(log.containing("Exception caught while getting value for key 'minor'").size(), 1u);
    p.from_json(nlohmann::json::object());
    EXPECT_EQ(p.get_version(), version_number());
    EXPECT_EQ(log.records().size(), 1u); // missing keys are silent
}
