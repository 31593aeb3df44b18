#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/system/file_sequence.h"
#include "tests/support/test_support.h"

namespace ks = kesa::system;
using ks::sequence_info;

namespace {

std::vector<std::string> numbered(const std::string& pattern_start, int first, int last, int digits,
                                  const std::string& ext)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        std::string n = std::to_string(i);
        if (static_cast<int>(n.size()) < digits)
            n.insert(0, digits - n.size(), '0');
        out.push_back(pattern_start + n + ext);
    }
    return out;
}

std::vector<std::string> join(std::vector<std::vector<std::string>> lists)
{
    std::vector<std::string> out;
    for (auto& l : lists)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

struct expected {
    const char* base;
    const char* ext;
    std::uint64_t start;
    std::uint64_t length;
    std::uint64_t digits;
};

void expect_records(const std::vector<sequence_info>& found, const std::vector<expected>& want)
{
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].base_name(), want[i].base);
        EXPECT_EQ(found[i].extension(), want[i].ext);
        EXPECT_EQ(found[i].sequence_start(), want[i].start);
        EXPECT_EQ(found[i].sequence_length(), want[i].length);
        EXPECT_EQ(found[i].num_digits(), want[i].digits);
        EXPECT_TRUE(found[i].is_valid());
    }
}

} // namespace

TEST(file_sequence, one_run_of_frames_becomes_one_record)
{
    std::vector<std::string> paths = numbered("/show/shot_", 1, 100, 4, ".png");
    paths.push_back("/show/notes.txt");
    const auto found = ks::find_sequences(paths);
    expect_records(found, {{"shot_", ".png", 1, 100, 4}});
    EXPECT_EQ(found[0].directory(), "/show");
    EXPECT_EQ(found[0].sequence_name(), "shot");
    EXPECT_EQ(found[0].seq_file_name(), "shot.seq");
    EXPECT_EQ(found[0].frame_path(99), "/show/shot_0100.png");
    EXPECT_EQ(paths, std::vector<std::string>{"/show/notes.txt"});
}

TEST(file_sequence, grouping_rules)
{
    struct row {
        const char* what;
        std::vector<std::string> paths;
        std::vector<expected> records;
        std::vector<std::string> left;
    };
    const std::vector<row> rows = {
        {"a gap splits a pattern",
         join({numbered("d/shot_", 1, 10, 4, ".png"), numbered("d/shot_", 20, 30, 4, ".png")}),
         {{"shot_", ".png", 1, 10, 4}, {"shot_", ".png", 20, 11, 4}},
         {}},
        {"numbers without zeros split at each width", numbered("d/img_", 1, 12, 1, ".png"),
         {{"img_", ".png", 1, 9, 1}, {"img_", ".png", 10, 3, 2}},
         {}},
        {"names of digits only, single frames and other files form nothing",
         join({numbered("d/", 1, 10, 4, ".png"), {"d/a.png", "d/take_7.png", "d/clip_0001.mov", "d/clip_0002.mov"}}),
         {},
         join({numbered("d/", 1, 10, 4, ".png"), {"d/a.png", "d/clip_0001.mov", "d/clip_0002.mov", "d/take_7.png"}})},
        {"extensions group as written, in byte order",
         join({numbered("d/s_", 1, 2, 4, ".png"), numbered("d/s_", 1, 2, 4, ".PNG"), numbered("d/s_", 5, 6, 4, ".tga")}),
         {{"s_", ".PNG", 1, 2, 4}, {"s_", ".png", 1, 2, 4}, {"s_", ".tga", 5, 2, 4}},
         {}},
        {"files sorting between two frames stay with the caller",
         join({numbered("d/shot_", 1, 3, 4, ".png"), {"d/shot_0001_matte.png", "d/shot_0002.png.bak"}}),
         {{"shot_", ".png", 1, 3, 4}},
         {"d/shot_0001_matte.png", "d/shot_0002.png.bak"}},
        {"folders in byte order", join({numbered("b/x", 1, 2, 1, ".jpg"), numbered("a/y", 3, 4, 1, ".exr")}),
         {{"y", ".exr", 3, 2, 1}, {"x", ".jpg", 1, 2, 1}},
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> paths = r.paths;
        expect_records(ks::find_sequences(paths), r.records);
        EXPECT_EQ(paths, r.left);
    }
    std::vector<std::string> none;
    EXPECT_TRUE(ks::find_sequences(none).empty());
}

TEST(file_sequence, merging_joins_one_pattern_only)
{
    std::vector<std::string> paths = join({numbered("d/shot_", 1, 10, 4, ".png"), numbered("d/shot_", 20, 30, 4, ".png"),
                                           numbered("d/img_", 1, 12, 1, ".png")});
    const auto merged = ks::merge_sequences(ks::find_sequences(paths));
    expect_records(merged, {{"img_", ".png", 1, 9, 1}, {"img_", ".png", 10, 3, 2}, {"shot_", ".png", 1, 30, 4}});
}

TEST(file_sequence, frame_names_and_comparisons)
{
    const sequence_info wide("d", "shot_", ".png", 10, 9998, 4);
    EXPECT_EQ(wide.frame_file_name(3), "shot_10001.png");
    EXPECT_EQ(wide.end(), 10008u);
    const sequence_info no_folder("", "shot_", ".png", 10, 1, 4);
    EXPECT_FALSE(no_folder.is_valid());
    EXPECT_EQ(no_folder.frame_path(0), "");
    EXPECT_FALSE(sequence_info().is_valid());
    EXPECT_EQ(sequence_info().num_digits(), 4u);

    const sequence_info a("d", "shot_", ".png", 10, 1, 4);
    const sequence_info later("d", "shot_", ".png", 10, 20, 4);
    const sequence_info other_base("d", "shot-", ".png", 10, 1, 4); // same sequence name "shot"
    EXPECT_TRUE(a < later);
    EXPECT_FALSE(later < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == other_base) << "the base name counts only through the sequence name";
    EXPECT_TRUE(a.can_merge(later));
    EXPECT_FALSE(a.can_merge(sequence_info("d", "shot_", ".png", 10, 1, 3)));
}

TEST(file_sequence, a_real_folder)
{
    const std::string dir = kesa::test::make_temp_subdir("sequences");
    std::vector<std::string> files = join({numbered("shot_", 1, 5, 4, ".png"), numbered("shot_", 7, 9, 4, ".png"),
                                           numbered("img_", 1, 12, 1, ".jpg"), {"notes.txt", "shot_0001_matte.png"}});
    for (const std::string& f : files)
        std::ofstream(dir + "/" + f) << "x";
    std::filesystem::create_directories(dir + "/sub_0001");
    std::ofstream(dir + "/sub_0001/shot_0006.png") << "x";

    kesa::test::log_capture log;
    expect_records(ks::find_sequences_in_folder(dir), {{"img_", ".jpg", 1, 9, 1},
                                                       {"img_", ".jpg", 10, 3, 2},
                                                       {"shot_", ".png", 1, 5, 4},
                                                       {"shot_", ".png", 7, 3, 4}});
    EXPECT_EQ(ks::find_sequences_in_folder(dir)[2].directory(), dir);
    EXPECT_TRUE(log.containing("Assertion").empty());
    EXPECT_TRUE(ks::find_sequences_in_folder(dir + "/missing").empty());
    EXPECT_TRUE(ks::find_sequences_in_folder(dir + "/notes.txt").empty());
}

TEST(file_sequence, xml_element_round_trip)
{
    const sequence_info record("C:\\show\\<clips>", "shot & take_", ".png", 100, 1, 4);
    std::stringstream ss;
    ks::write_sequence_info(record, ss);
    EXPECT_EQ(ss.str(), "<sequence_info>\n<sequence_length_>\n100\n</sequence_length_>\n"
                        "<sequence_start_>\n1\n</sequence_start_>\n<num_digits_>\n4\n</num_digits_>\n"
                        "<directory_>\nC:\\show\\&lt;clips>\n</directory_>\n<base_name_>\nshot &amp; take_\n</base_name_>\n"
                        "<sequence_name_>\nshot &amp; take\n</sequence_name_>\n<extension_>\n.png\n</extension_>\n"
                        "</sequence_info>\n");
    sequence_info back;
    ASSERT_TRUE(ks::read_sequence_info(back, ss));
    EXPECT_TRUE(back == record);
    EXPECT_EQ(back.base_name(), record.base_name());
    EXPECT_TRUE(back.is_valid());

    std::stringstream no_start;
    ks::write_sequence_info(sequence_info(), no_start);
    EXPECT_NE(no_start.str().find("\n18446744073709551615\n"), std::string::npos);
    ASSERT_TRUE(ks::read_sequence_info(back, no_start));
    EXPECT_EQ(back.sequence_start(), sequence_info::no_start);
    EXPECT_FALSE(back.is_valid());

    std::stringstream other("<time>\n<usec>\n0\n</usec>\n</time>\n");
    EXPECT_FALSE(ks::read_sequence_info(back, other));
    EXPECT_EQ(other.tellg(), 0);
}

TEST(file_sequence, a_digit_count_from_a_file_is_bounded)
{
    kesa::test::log_capture log;
    std::stringstream ss("<sequence_info>\n<sequence_length_>\n5\n</sequence_length_>\n<sequence_start_>\n1\n"
                         "</sequence_start_>\n<num_digits_>\n1000000000000\n</num_digits_>\n<directory_>\nd\n"
                         "</directory_>\n<base_name_>\nx_\n</base_name_>\n<extension_>\n.png\n</extension_>\n"
                         "</sequence_info>\n");
    sequence_info record;
    ASSERT_TRUE(ks::read_sequence_info(record, ss));
    EXPECT_FALSE(record.is_valid());
    EXPECT_EQ(record.frame_file_name(0), "") << "no name a trillion characters long";
    EXPECT_EQ(log.containing("1000000000000 digits is out of range").size(), 1u);
}
