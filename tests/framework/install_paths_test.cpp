#include <string>

#include <gtest/gtest.h>

#include "kesa/install_paths.h"
#include "kesa/system/registry.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace sys = kesa::system;

TEST(install_paths, registry_key_rule)
{
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Tavin", "Software\\Ostrel\\software\\tavin"},
        {"TAVIN", "Software\\Ostrel\\software\\tavin"},
        {"My Product", "Software\\Ostrel\\software\\my_product"},
        {"Ostrel Host Keeper", "Software\\Ostrel\\software\\Ostrel Host Keeper"},
        {"OSTREL HOST KEEPER", "Software\\Ostrel\\software\\OSTREL HOST KEEPER"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kesa::get_registry_key(c.name), c.key) << c.name;
}

TEST(install_paths, read_from_the_current_user_else_the_local_machine)
{
    const std::string key = kesa::get_registry_key("Machine Only");
    ASSERT_TRUE(sys::create_registry_key(key, sys::hklm));
    ASSERT_TRUE(sys::set_registry_value(key, "ProjectsDir", "/srv/projects", sys::hklm));
    EXPECT_EQ(kesa::get_projects_root("Machine Only"), "/srv/projects");

    // Written to both hives; the current user's value wins, also when the
    // machine's is changed afterwards.
    kesa::set_projects_root("Tavin", "/home/show/projects");
    kesa::set_current_project("Tavin", "/home/show/projects/opening night");
    std::string machine;
    EXPECT_TRUE(sys::get_registry_value(kesa::get_registry_key("Tavin"), "ProjectsDir", machine, sys::hklm));
    EXPECT_EQ(machine, "/home/show/projects");
    ASSERT_TRUE(sys::set_registry_value(kesa::get_registry_key("Tavin"), "ProjectsDir", "/elsewhere", sys::hklm));
    EXPECT_EQ(kesa::get_projects_root("TAVIN"), "/home/show/projects");
    EXPECT_EQ(kesa::get_current_project("Tavin"), "/home/show/projects/opening night");
}

TEST(install_paths, missing_or_empty_values_are_logged)
{
    log_capture log;
    EXPECT_EQ(kesa::get_projects_root("Nothing Here"), "");
    kesa::set_current_project("Empty", "");
    EXPECT_EQ(kesa::get_current_project("Empty"), "");
    const auto r = log.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].message, "Failed to retrieve projects root for Nothing Here");
    EXPECT_EQ(r[1].message, "Failed to retrieve current project for Empty");
    EXPECT_EQ(r[0].level, kesa::log_level_error);
    EXPECT_EQ(r[0].module, "global");
}
