// The Host Keeper's command texts and how the Host Keeper is found.
#include <gtest/gtest.h>

#include "kesa/install_paths.h"
#include "kesa/socket/host_keeper_command.h"
#include "kesa/system/registry.h"
#include "tests/support/test_support.h"

using hk = kesa::socket::host_keeper_command;
using kesa::test::log_capture;

namespace {
const std::string marker = hk::marker;
}

TEST(host_keeper_command, writes_the_command_text)
{
    EXPECT_EQ(hk::write(7, "", ""), marker + "\n<command>\n<type>\n7\n</type>\n</command>\n" + marker);
    EXPECT_EQ(hk::write(2, "C:\\tavin\\tavin.exe", std::string("a\0b", 3)),
              marker + "\n<command>\n<type>\n2\n</type>\n<value>\nC:\\tavin\\tavin.exe\n</value>\n<bin>\n3\n" +
                  std::string("a\0b", 3) + "\n</bin>\n</command>\n" + marker);
}

TEST(host_keeper_command, reads_back_values_of_several_lines_and_any_bytes)
{
    const std::string bin("\n\0line\n\0</bin>\n", 15);
    std::uint32_t type = 0;
    std::string value;
    std::string got_bin;
    log_capture log;
    ASSERT_TRUE(hk::read(hk::write(2, "first line\n  second line", bin), type, value, got_bin));
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(value, "first line\n  second line");
    EXPECT_EQ(got_bin, bin);
    EXPECT_TRUE(log.records().empty());

    std::uint32_t untouched_type = 99;
    std::string untouched = "kept";
    EXPECT_TRUE(hk::read(hk::write(1, "", ""), untouched_type, untouched));
    EXPECT_EQ(untouched_type, 1u);
    EXPECT_EQ(untouched, "kept") << "an absent value keeps the caller's";
}

TEST(host_keeper_command, texts_that_are_not_commands)
{
    std::uint32_t type = 99;
    std::string value = "kept";
    EXPECT_FALSE(hk::read("", type, value));
    EXPECT_FALSE(hk::read("hello " + hk::write(1, "x", ""), type, value)) << "the marker must come first";
    EXPECT_FALSE(hk::read(marker + "\n<command>\n</command>\n" + marker, type, value)) << "no type";
    EXPECT_EQ(type, 99u);
    EXPECT_EQ(value, "kept");

    log_capture log;
    EXPECT_TRUE(hk::read(marker + "\n<command>\n<type>\n1\n", type, value)) << "a type was read";
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(log.containing("Assertion: token == std::string( \"C7318562-0230-40D6-A61C-B1985D36F382\" )").size(),
              1u);
}

TEST(host_keeper_command, broken_commands_are_reported_once_per_sender_and_fault)
{
    const std::string no_end = marker + "\n<command>\n<type>\n1\n</type>\n</command>\n";
    const std::string bad_type = marker + "\n<command>\n<type>\n1\nx\n</command>\n" + marker;
    std::uint32_t type = 0;
    std::string value;
    log_capture log;
    for (int i = 0; i < 50; ++i) {
        hk::read(no_end, type, value, "127.0.0.1:40001");
        hk::read(bad_type, type, value, "127.0.0.1:40001");
    }
    hk::read(no_end, type, value, "127.0.0.1:40002");
    EXPECT_EQ(log.containing("Assertion: token == std::string(").size(), 2u) << "one per sender";
    EXPECT_EQ(log.containing("Assertion: get_close_tag( \"type\" ) == token").size(), 1u);
}

TEST(host_keeper_command, a_bin_length_past_the_text_allocates_only_what_is_there)
{
    const std::string text = marker + "\n<command>\n<type>\n3\n</type>\n<bin>\n18446744073709551615\nabc\n</bin>\n";
    std::uint32_t type = 0;
    std::string value;
    std::string bin;
    log_capture log;
    EXPECT_TRUE(hk::read(text + "</command>\n" + marker, type, value, bin));
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(bin.rfind("abc\n</bin>\n</command>\n", 0), 0u) << "the bytes that were there";
    EXPECT_EQ(log.containing("Assertion: get_close_tag( \"bin\" ) == token").size(), 1u);
}

TEST(host_keeper_command, not_installed_is_found_as_an_empty_path)
{
    EXPECT_EQ(hk::get_application_name(), "Ostrel Host Keeper");
    EXPECT_EQ(hk::get_executable_path(), "");
    EXPECT_FALSE(hk::start()) << "nothing to start";

    const std::string key = kesa::get_registry_key("Ostrel Host Keeper");
    EXPECT_EQ(key, "Software\\Ostrel\\software\\Ostrel Host Keeper");
    ASSERT_TRUE(kesa::system::create_registry_key(key, kesa::system::hklm));
    ASSERT_TRUE(kesa::system::set_registry_value(key, "InstallDir", "/opt/ostrel/host keeper//", kesa::system::hklm));
    EXPECT_EQ(hk::get_executable_path(), "/opt/ostrel/host keeper/Ostrel Host Keeper.exe");
}
